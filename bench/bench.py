#!/usr/bin/python3
"""Benchmarks of lunvar against Debian's chromium --app and a minimal Qt WebEngine window:
the entry point that bench/run.sh runs; everything else is in the lvbench package beside it."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from lvbench.cli import main  # noqa: E402

if __name__ == "__main__":
    main()
