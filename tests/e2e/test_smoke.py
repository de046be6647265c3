"""The program opens the page at argument 1 and closes in order."""

import json


def test_the_page_at_argument_1_loads_and_a_close_runs_quitrtc_before_exit(lunvar, server):
    app = lunvar(server.url("/room/12345?u=1"))
    window = app.wait_window()
    assert window, app.output()
    assert server.wait_report("loaded", "function"), app.output()
    app.close_window(window)
    assert app.wait_exit(20) == 0, app.output()
    quit = server.find("quitRTC")
    assert [json.loads(q["value"]) for q in quit] == [["number", "12345", True]]
