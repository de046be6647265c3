"""The .deb, unpacked into a scratch folder (never installed), gives a program that runs."""

import os
import pathlib
import subprocess

import pytest

from harness import Lunvar

DEB = os.environ.get("LUNVAR_DEB")


@pytest.fixture
def unpacked(tmp_path):
    if not DEB:
        pytest.skip("LUNVAR_DEB names no package (scripts/test.sh builds one)")
    root = tmp_path / "root"
    subprocess.run(["dpkg", "-x", DEB, str(root)], check=True)
    return root


def test_the_package_holds_the_program_its_launcher_entry_and_its_icon(unpacked):
    assert os.access(unpacked / "usr/bin/lunvar", os.X_OK)
    entry = (unpacked / "usr/share/applications/lunvar.desktop").read_text(encoding="utf-8")
    assert "Name=Lunvar信息音视频V1.0" in entry.splitlines()
    assert "Exec=lunvar %u" in entry.splitlines()
    assert "Icon=lunvar" in entry.splitlines()
    icon = unpacked / "usr/share/icons/hicolor/256x256/apps/lunvar.png"
    assert icon.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_unpacked_program_starts_loads_a_page_and_closes(unpacked, display, server):
    folder = unpacked / "usr/bin"
    app = Lunvar(display, folder, [server.url("/room/12345?u=1")])
    try:
        assert app.exe == pathlib.Path(folder / "lunvar")
        assert app.wait_window(), app.output()
        assert server.wait_report("loaded", "function"), app.output()
        app.signal()
        assert app.wait_exit(30) == 0, app.output()
    finally:
        app.kill()
