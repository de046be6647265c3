"""Downloads: the user says where. A download opens a save dialog in the download folder with
the suggested name; Save saves there and tells the user, Cancel or a close saves nothing, and
the dialog holds up neither the page nor a close."""

import signal

import pytest

from features import describe, click, ends_in_order, press, start
from harness import wait_until

DIALOG = "Save file"
ATTACHMENT = b"id,name\n1,\xe7\x8e\x8b\n"


def folders(tmp_path, user_dirs):
    """The download folder as the user has it, and the program's temporary folder."""
    home = tmp_path / "home"
    env = {"TMPDIR": str(tmp_path / "tmp")}
    (tmp_path / "tmp").mkdir()
    if user_dirs:
        downloads = home / "下载"
        (home / ".config").mkdir(parents=True)
        (home / ".config" / "user-dirs.dirs").write_text(
            'XDG_DOWNLOAD_DIR="$HOME/下载"\n', encoding="utf-8")
        env["XDG_CONFIG_HOME"] = str(home / ".config")
    else:
        downloads = home / "Downloads"
    downloads.mkdir(parents=True)
    return downloads, env


def begin(lunvar, server, tmp_path, what, user_dirs=False, lang=None, dialog=DIALOG):
    server.add_page("/attachment", ATTACHMENT, "text/csv",
                    {"Content-Disposition": 'attachment; filename="../report.csv"'})
    downloads, env = folders(tmp_path, user_dirs)
    if lang:
        env.update(LANGUAGE=None, LC_ALL=None, LC_MESSAGES=None, LANG=lang)
    app, window = start(lunvar, server, what, env=env)
    click(app, window, server)
    found = wait_until(lambda: titled(app, dialog), 30, 0.1)
    assert found, describe(app, server)
    # The call goes on meanwhile: the page still answers.
    assert server.wait_report("downloading"), describe(app, server)
    return app, window, found[0], downloads


def titled(app, title):
    """The program's windows of that caption (xdotool's own search matches no UTF-8 text in
    the C locale)."""
    return [w for w in app.windows() if app.display.run(
        "xdotool", "getwindowname", str(w)).stdout.rstrip("\n") == title]


def left(folder):
    return sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*"))


def in_progress(tmp_path):
    """What the program keeps of downloads that the user has not yet answered."""
    return sorted(p.name for p in (tmp_path / "tmp").glob("lunvar-download-*"))


SAVES = [
    pytest.param("download-blob", "notes.txt", b"blob contents", False, id="blob"),
    pytest.param("download-attachment", "report.csv", ATTACHMENT, False, id="attachment"),
    pytest.param("download-blob", "notes.txt", b"blob contents", True, id="XDG_DOWNLOAD_DIR"),
]


@pytest.mark.parametrize("what,name,contents,user_dirs", SAVES)
def test_save_saves_the_download_where_the_dialog_says_and_tells_the_user(
        lunvar, server, display, tmp_path, what, name, contents, user_dirs):
    mark = display.bus.mark()
    app, window, box, downloads = begin(lunvar, server, tmp_path, what, user_dirs)
    press(app, box, "Return")
    saved = downloads / name
    assert wait_until(lambda: saved.exists() and saved.read_bytes() == contents, 30), (
        left(tmp_path), describe(app, server))
    assert left(downloads) == [name]
    if display.bus.service:
        told = wait_until(lambda: display.bus.notifications("Notify", mark), 20)
        assert told and told[0]["summary"] == "Download finished", display.bus.notifications()
        assert name in told[0]["body"], told
    app.close_window(window)
    ends_in_order(app, server)
    assert in_progress(tmp_path) == []


def test_in_chinese_the_dialog_and_the_notification_say_it_in_chinese(
        lunvar, server, display, tmp_path):
    mark = display.bus.mark()
    app, window, box, downloads = begin(lunvar, server, tmp_path, "download-blob",
                                        lang="zh_CN.UTF-8", dialog="保存文件")
    press(app, box, "Return")
    assert wait_until(lambda: (downloads / "notes.txt").exists(), 30), describe(app, server)
    if display.bus.service:
        told = wait_until(lambda: display.bus.notifications("Notify", mark), 20)
        assert told and told[0]["summary"] == "下载完成", display.bus.notifications()
        assert told[0]["body"] == "notes.txt 已保存到 %s。" % downloads, told
    app.close_window(window)
    ends_in_order(app, server)


def test_cancel_saves_nothing(lunvar, server, tmp_path):
    app, window, box, downloads = begin(lunvar, server, tmp_path, "download-attachment")
    press(app, box, "Escape")
    assert wait_until(lambda: not titled(app, DIALOG), 20), describe(app, server)
    assert wait_until(lambda: in_progress(tmp_path) == [], 20), in_progress(tmp_path)
    app.close_window(window)
    ends_in_order(app, server)
    assert left(downloads) == [] and in_progress(tmp_path) == []


@pytest.mark.parametrize("how", [pytest.param(None, id="window manager"),
                                 pytest.param(signal.SIGTERM, id="SIGTERM")])
def test_a_close_with_the_save_dialog_open_saves_nothing_and_ends_in_order(
        lunvar, server, tmp_path, how):
    app, window, box, downloads = begin(lunvar, server, tmp_path, "download-blob")
    if how is None:
        app.close_window(window)
    else:
        app.signal(how)
    ends_in_order(app, server)
    assert left(downloads) == [] and in_progress(tmp_path) == [], left(tmp_path / "tmp")


def test_a_file_of_the_chosen_name_is_never_replaced(lunvar, server, tmp_path):
    app, window, box, downloads = begin(lunvar, server, tmp_path, "download-blob")
    (downloads / "notes.txt").write_bytes(b"the user's own")
    press(app, box, "Return")
    saved = downloads / "notes (1).txt"
    assert wait_until(lambda: saved.exists() and saved.read_bytes() == b"blob contents", 30), (
        left(downloads), describe(app, server))
    assert (downloads / "notes.txt").read_bytes() == b"the user's own"
    app.close_window(window)
    ends_in_order(app, server)
