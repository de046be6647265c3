"""The .deb, unpacked into a scratch folder (never installed), gives a program that runs, and
what it depends on is what this system has. LUNVAR_DEB names one package or several, separated
by ':' (on Debian 13 with the backported engine, also the package built on Debian 13's own)."""

import os
import shutil
import pathlib
import re
import subprocess
import xml.etree.ElementTree as ET

import pytest

from harness import Lunvar, wait_until

DEBS = [d for d in os.environ.get("LUNVAR_DEB", "").split(os.pathsep) if d]


def package_id(deb):
    return pathlib.Path(deb).parent.parent.name or deb


@pytest.fixture(params=DEBS or [None], ids=[package_id(d) for d in DEBS] or ["none"])
def deb(request):
    if not request.param:
        pytest.skip("LUNVAR_DEB names no package (scripts/test.sh builds one)")
    return request.param


@pytest.fixture
def unpacked(deb, tmp_path):
    root = tmp_path / "root"
    subprocess.run(["dpkg", "-x", deb, str(root)], check=True)
    return root


def installed_version(package):
    got = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status} ${Version}\n", package],
                         capture_output=True, text=True)
    for line in got.stdout.splitlines():
        status, _, version = line.partition(" ")
        if status == "installed":
            return version
    return None


def satisfied(alternative):
    """One alternative of a Depends entry, such as 'libqt6core6 (>= 6.4.0)'."""
    found = re.fullmatch(r"([^\s(]+)(?::any)?\s*(?:\(\s*(<<|<=|=|>=|>>)\s*([^\s)]+)\s*\))?",
                         alternative.strip())
    assert found, alternative
    name, op, wanted = found.groups()
    version = installed_version(name)
    if version is None:
        return False
    ops = {"<<": "lt", "<=": "le", "=": "eq", ">=": "ge", ">>": "gt"}
    return op is None or subprocess.run(
        ["dpkg", "--compare-versions", version, ops[op], wanted]).returncode == 0


def test_what_the_package_depends_on_is_installed_here(deb):
    # The packages this system runs the tests with: the same package must install on it.
    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True,
                             check=True).stdout
    entries = [e for e in depends.replace("\n", " ").split(",") if e.strip()]
    assert entries, depends
    unmet = [e.strip() for e in entries if not any(satisfied(a) for a in e.split("|"))]
    assert not unmet, unmet


def test_the_package_holds_the_program_its_launcher_entry_and_its_icon(unpacked):
    assert os.access(unpacked / "usr/bin/lunvar", os.X_OK)
    entry = (unpacked / "usr/share/applications/lunvar.desktop").read_text(encoding="utf-8")
    assert "Name=Lunvar信息音视频V1.0" in entry.splitlines()
    assert "Exec=lunvar %u" in entry.splitlines()
    assert "Icon=lunvar" in entry.splitlines()
    icon = unpacked / "usr/share/icons/hicolor/256x256/apps/lunvar.png"
    assert icon.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def fields(deb):
    out = subprocess.run(["dpkg-deb", "-f", deb, "Depends", "Recommends", "Suggests"],
                         capture_output=True, text=True, check=True).stdout
    return {k: [item.strip() for item in v.split(",")]
            for k, v in (line.split(": ", 1) for line in out.splitlines())}


def test_the_package_brings_a_cjk_font_and_names_the_desktops_helpers(deb):
    declared = fields(deb)
    assert "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei" in declared["Depends"], \
        declared
    assert "qt6-wayland" in declared["Recommends"], declared
    assert "qt6-translations-l10n" in declared["Recommends"], declared
    assert "fcitx5-frontend-qt6" in declared["Suggests"], declared


def test_the_launcher_entry_and_the_appstream_metadata_speak_chinese(unpacked):
    entry = (unpacked / "usr/share/applications/lunvar.desktop").read_text(encoding="utf-8")
    keys = dict(line.split("=", 1) for line in entry.splitlines() if "=" in line)
    assert keys["Name[zh_CN]"] == "Lunvar信息音视频V1.0"
    assert keys["Comment[zh_CN]"] and keys["Comment[zh_CN]"] != keys["Comment"]
    meta = ET.parse(unpacked / "usr/share/metainfo/local.lunvar.lunvar.metainfo.xml").getroot()
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    for tag in ("name", "summary"):
        chinese = [e.text for e in meta.findall(tag) if e.get(lang) == "zh-CN"]
        assert chinese and chinese[0].strip(), tag
    assert [p for p in meta.find("description") if p.get(lang) == "zh-CN"]


@pytest.fixture
def fonts_conf(unpacked, tmp_path):
    """The system's font configuration with the package's preference switched on, as once
    installed."""
    link = unpacked / "etc/fonts/conf.d/66-lunvar-zh-cn.conf"
    assert os.readlink(link) == "/usr/share/fontconfig/conf.avail/66-lunvar-zh-cn.conf"
    if "Noto Sans CJK SC" not in subprocess.run(["fc-list", ":", "family"], capture_output=True,
                                                text=True).stdout:
        pytest.skip("fonts-noto-cjk is not installed")
    config = tmp_path / "fonts.conf"
    config.write_text('<?xml version="1.0"?>\n<fontconfig><include>/etc/fonts/fonts.conf</include>'
                      '<include>%s</include></fontconfig>\n'
                      % (unpacked / "usr/share/fontconfig/conf.avail/66-lunvar-zh-cn.conf"))
    return config


def test_untagged_chinese_text_takes_simplified_chinese_shapes(fonts_conf):
    config = fonts_conf

    def match(pattern):
        return subprocess.run(["fc-match", "-f", "%{family[0]}", pattern],
                              env=dict(os.environ, FONTCONFIG_FILE=str(config)),
                              capture_output=True, text=True, check=True).stdout
    assert match("sans-serif:charset=4e2d") == "Noto Sans CJK SC"
    assert match("serif:charset=4e2d") == "Noto Serif CJK SC"
    assert match(":charset=4e2d") == "Noto Sans CJK SC"
    # Tagged text keeps its own shapes, and Latin text its own fonts.
    assert match("sans-serif:lang=ja:charset=4e2d") == "Noto Sans CJK JP"
    assert match("sans-serif:lang=zh-tw:charset=4e2d") == "Noto Sans CJK TC"
    assert "CJK" not in match("sans-serif")


def boxes(display, window):
    """The page's three 200x100 boxes (untagged, Japanese, Chinese) as grey pixel rows, from a
    picture of the window (ImageMagick's import)."""
    data = subprocess.run(["import", "-window", str(window), "-crop", "600x100+0+0", "-depth",
                           "8", "gray:-"], env=dict(os.environ, DISPLAY=display.name),
                          capture_output=True, timeout=30).stdout
    return [[data[y * 600 + x0:y * 600 + x0 + 200] for y in range(100)] for x0 in (0, 200, 400)]


@pytest.mark.parametrize("preference", [True, False], ids=["with the preference", "without"])
def test_the_engine_draws_untagged_chinese_text_in_simplified_chinese_shapes(
        fonts_conf, display, server, tmp_path, preference):
    if not shutil.which("import"):
        pytest.skip("no ImageMagick here to take the window's picture")
    server.rooms["fonts"] = "fonts_room.html"
    env = {"LANG": "C.UTF-8", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""}
    if preference:
        env["FONTCONFIG_FILE"] = str(fonts_conf)
    app = Lunvar(display, tmp_path / "app", [server.url("/room/fonts/12345?u=1")], env=env)
    try:
        assert server.wait_report("drawn", timeout=40), app.output()
        window = app.wait_window()
        assert window, app.output()
        untagged, japanese, chinese = wait_until(
            lambda: (lambda b: b if b[1] != b[2] else None)(boxes(display, window)), 20)
        # Without it, the first CJK font found draws untagged text: the Japanese variant.
        assert untagged == (chinese if preference else japanese)
        app.signal()
        assert app.wait_exit(30) == 0, app.output()
    finally:
        app.kill()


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
