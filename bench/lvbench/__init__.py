"""Benchmarks of lunvar against Debian's chromium --app and a minimal Qt WebEngine window.

Run through bench/run.sh, which puts this inside a network namespace that has only loopback.
Python standard library (and Debian's matplotlib for the soak chart) only. Every program run
gets fresh temporary folders; nothing outside them is written except bench/results.md and
bench/soak.png.
"""
