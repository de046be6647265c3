"""The page bridge: every frame gets closeSelf, which ends the program for the address key only."""

import json
import os
import re
import signal
import time

import pytest

from harness import PAGES, wait_until

# The program's helpers must be gone this soon after it ends.
HELPERS_GONE_S = 2
# Lets the program handle a call the page made before it reported, before the test looks.
SETTLE_S = 0.5
QUIT_12345 = [["number", "12345", True]]
LONG_KEY = "".join(str((i * 7 + i // 10) % 10) for i in range(5000))


def serve_room(server, script, room="bridge", headers=None, page_path=None):
    """Serves /room/<room>/... as bridge_room.html, whose case.js is `script`."""
    server.rooms[room] = "bridge_room.html"
    server.add_page("/room/%s/case.js" % room, script, "text/javascript")
    if headers:
        server.add_page(page_path, (PAGES / "bridge_room.html").read_bytes(), headers=headers)


def room_url(server, tail, room="bridge"):
    return server.url("/room/%s/%s" % (room, tail))


def describe(app, server):
    with server.lock:
        reports = list(server.reports)
    return "reports: %s\nrequests: %s\noutput:\n%s" % (
        reports, server.requested("/"), app.output())


def values(server, kind):
    return [json.loads(r["value"]) for r in server.find(kind)]


def wait_value(server, kind, timeout=30):
    found = server.wait_report(kind, timeout=timeout)
    return json.loads(found["value"]) if found else None


def helpers_gone(app):
    return wait_until(lambda: not app.helpers(), HELPERS_GONE_S)


def assert_ended_by_close_self(app, server):
    """The program ended at once with 0: no orderly close (quitRTC) and no helper left."""
    assert app.wait_exit(30) == 0, describe(app, server)
    assert helpers_gone(app), "helpers left: %s" % app.helpers()
    assert server.find("quitRTC") == [], describe(app, server)


def assert_runs_on_and_closes_in_order(app, server, quit=QUIT_12345):
    """Still running; a close still runs quitRTC and ends with 0."""
    time.sleep(SETTLE_S)
    assert app.alive(), describe(app, server)
    assert app.windows("Lunvar"), describe(app, server)
    app.signal(signal.SIGTERM)
    assert app.wait_exit(30) == 0, describe(app, server)
    assert values(server, "quitRTC") == quit, describe(app, server)
    assert helpers_gone(app), "helpers left: %s" % app.helpers()


# (address tail after /room/bridge/, the call in the main frame)
ENDING_CALLS = {
    "the key": ("12345?u=1", 'closeSelf("12345")'),
    "the key in blanks": ("12345?u=1", 'closeSelf(" 12345 ")'),
    "the key in control characters": ("12345?u=1", 'closeSelf("\\t\\r\\n\\u000012345\\u001f ")'),
    "the key and a further argument": ("12345?u=1", 'closeSelf("12345", "other")'),
    "ascii letters in another case": ("room7?u=1", 'closeSelf("Room7")'),
    "a non-ascii key as it is": ("äbc?u=1", 'closeSelf("äbc")'),
    "a 5000-digit key": (LONG_KEY + "?u=1", 'closeSelf("%s")' % LONG_KEY),
    "the key in 100 000 blanks": (
        "12345?u=1", 'closeSelf(" ".repeat(50000) + "12345" + "\\n".repeat(50000))'),
}


@pytest.mark.parametrize("tail,call", ENDING_CALLS.values(), ids=ENDING_CALLS.keys())
def test_close_self_naming_the_address_key_ends_the_program_at_once(lunvar, server, tail, call):
    serve_room(server, call + ";")
    app = lunvar(room_url(server, tail))
    assert_ended_by_close_self(app, server)


# Calls that must not end the program, by address (tail after /room/bridge/); the quitRTC
# that an orderly close then runs.
RUNNING_CALLS = {
    "key 12345": ("12345?u=1", [
        'closeSelf("12346")',
        'closeSelf("1234")',
        'closeSelf("123456")',
        "closeSelf()",
        "closeSelf(12345)",
        'closeSelf(12345, "12345")',
        'closeSelf("")',
        "closeSelf(null)",
        'closeSelf("\\u00a012345")',
        'closeSelf("12\\u0000345")',
        # 100 000 characters with quotes, backslashes, line ends, NUL and non-ASCII.
        'closeSelf(("\'\\"\\\\\\n\\r\\u2028\\u0000äÄß中😀 12345 ").repeat(5000).slice(0, 100000))',
    ], QUIT_12345),
    "non-ascii key äbc": ("äbc?u=1", ['closeSelf("Äbc")', 'closeSelf("ÄBC")', 'closeSelf("abc")'],
                          [["string", "äbc", True]]),
    "address without ?": ("12345", ['closeSelf("12345")', 'closeSelf("")'], []),
    "address with / after ?": ("12345?u=/x", ['closeSelf("x")', 'closeSelf("12345")'], []),
}


@pytest.mark.parametrize("tail,calls,quit", RUNNING_CALLS.values(), ids=RUNNING_CALLS.keys())
def test_close_self_not_naming_the_address_key_returns_my_value_and_the_program_runs_on(
        lunvar, server, tail, calls, quit):
    # One page makes every call in turn; the last report before an end names the culprit.
    script = "".join("reportNow('call', JSON.stringify([%s, outcome(() => %s)]));\n"
                     % (json.dumps(call), call) for call in calls)
    serve_room(server, script)
    app = lunvar(room_url(server, tail))
    assert wait_until(lambda: len(server.find("call")) == len(calls), 30), describe(app, server)
    seen = values(server, "call")
    print("closeSelf answers:", seen)
    assert seen == [[call, {"type": "string", "value": "My Value!"}] for call in calls]
    assert_runs_on_and_closes_in_order(app, server, quit)


FRAME = "/bridge_frame.html?name=%s"
# How the main page makes the frame and gets it to call; the frames that must report closeSelf,
# with their origins.
FRAMES = [
    pytest.param(
        "addFrame(other + '%s&call=12345');" % (FRAME % "cross"),
        {"cross": "localhost"}, id="cross-origin"),
    pytest.param(
        "addFrame(other + '%s&nest=' + encodeURIComponent(location.origin + '%s&call=12345'));"
        % (FRAME % "outer", FRAME % "inner"),
        {"outer": "localhost", "inner": "127.0.0.1"}, id="two levels down"),
    pytest.param(
        "addFrame('%s&call=12345');" % (FRAME % "same"),
        {"same": "127.0.0.1"}, id="same-origin"),
    pytest.param(
        """const f = document.createElement('iframe');
        f.onload = () => {
          const w = f.contentWindow;
          if (w.location.href !== 'about:srcdoc') return;
          reportNow('frame', JSON.stringify(['srcdoc', typeof w.closeSelf, w.location.href]));
          w.closeSelf('12345');
        };
        f.srcdoc = '<p>srcdoc</p>';
        document.body.appendChild(f);""",
        {"srcdoc": "about:srcdoc"}, id="srcdoc"),
    pytest.param(
        """const f = document.createElement('iframe');
        document.body.appendChild(f);
        const w = f.contentWindow;
        reportNow('frame', JSON.stringify(['blank', typeof w.closeSelf, w.location.href]));
        w.closeSelf('12345');""",
        {"blank": "about:blank"}, id="about:blank made by script"),
    pytest.param(
        """const f = document.createElement('iframe');
        f.onload = () => {
          const w = f.contentWindow;
          reportNow('frame', JSON.stringify(['blank', typeof w.closeSelf, w.location.href]));
          w.closeSelf('12345');
        };
        f.src = 'about:blank';
        document.body.appendChild(f);""",
        {"blank": "about:blank"}, id="about:blank by src, at its load"),
]


@pytest.mark.parametrize("script,frames", FRAMES)
def test_every_frame_has_close_self_and_the_key_from_a_frame_ends_the_program(
        lunvar, server, script, frames):
    serve_room(server, "const other = 'http://localhost:' + location.port;\n" + script)
    app = lunvar(room_url(server, "12345?u=1"))
    assert wait_until(lambda: len(server.find("frame")) >= len(frames), 30), describe(app, server)
    seen = {name: (kind, origin) for name, kind, origin in values(server, "frame")}
    print("typeof closeSelf in frames:", seen)
    for name, host in frames.items():
        kind, origin = seen[name]
        assert kind == "function", (name, describe(app, server))
        assert host in origin, (name, origin)
    assert_ended_by_close_self(app, server)


STRICT_POLICIES = {
    "self only": "default-src 'self'; script-src 'self'",
    "nothing but own scripts and reports, trusted types": (
        "default-src 'none'; script-src 'self'; connect-src 'self'; "
        "require-trusted-types-for 'script'; trusted-types 'none'"),
}


@pytest.mark.parametrize("policy", STRICT_POLICIES.values(), ids=STRICT_POLICIES.keys())
def test_a_page_under_a_strict_content_security_policy_has_close_self_and_the_key_ends_it(
        lunvar, server, policy):
    # eval is refused under the policy: proof that it applies to the page.
    serve_room(server, """
        reportNow('csp', JSON.stringify([typeof closeSelf, outcome(() => eval('1')).error ? 'refused' : 'ran']));
        closeSelf('12345');""", room="csp", headers={"Content-Security-Policy": policy},
               page_path="/room/csp/12345")
    app = lunvar(room_url(server, "12345?u=1", room="csp"))
    assert wait_value(server, "csp") == ["function", "refused"], describe(app, server)
    assert_ended_by_close_self(app, server)


def test_close_self_is_a_plain_property_gone_when_deleted_until_the_page_navigates(lunvar, server):
    serve_room(server, """
        const d = Object.getOwnPropertyDescriptor(window, 'closeSelf');
        reportNow('descriptor', JSON.stringify({writable: d.writable, enumerable: d.enumerable,
            configurable: d.configurable, value: typeof d.value, get: typeof d.get}));
        delete window.closeSelf;
        reportNow('deleted', JSON.stringify([typeof window.closeSelf, 'closeSelf' in window]));
        window.addEventListener('load', () => setTimeout(() => {
          location.hash = '#later';
          reportNow('later', JSON.stringify(typeof window.closeSelf));
          location.href = '/room/next/12345?u=1';
        }, 200));""")
    serve_room(server, "reportNow('next', JSON.stringify(typeof closeSelf)); closeSelf('12345');",
               room="next")
    app = lunvar(room_url(server, "12345?u=1"))
    assert wait_value(server, "next") == "function", describe(app, server)
    assert values(server, "descriptor") == [{"writable": True, "enumerable": True,
                                             "configurable": True, "value": "function",
                                             "get": "undefined"}]
    assert values(server, "deleted") == [["undefined", False]]
    assert values(server, "later") == ["undefined"]
    assert_ended_by_close_self(app, server)


REPLACED_IN = [
    pytest.param("window", id="main frame"),
    pytest.param("madeFrame().contentWindow", id="about:blank frame made by script"),
]


@pytest.mark.parametrize("target", REPLACED_IN)
def test_a_page_that_replaces_close_self_keeps_its_own(lunvar, server, target):
    # A second, untouched frame shows when the program has bound frames made like the first.
    serve_room(server, """
        const madeFrame = () => document.body.appendChild(document.createElement('iframe'));
        const w = %s;
        function mine() { return 'mine'; }
        w.closeSelf = mine;
        const control = madeFrame().contentWindow;
        const check = () => {
          if (typeof control.closeSelf !== 'function') return setTimeout(check, 20);
          setTimeout(() => {
            reportNow('replaced', JSON.stringify(w.closeSelf === mine));
            reportNow('answer', JSON.stringify(w.closeSelf('12345')));
          }, 100);
        };
        window.addEventListener('load', check);""" % target)
    app = lunvar(room_url(server, "12345?u=1"))
    assert wait_value(server, "replaced") is True, describe(app, server)
    assert wait_value(server, "answer") == "mine", describe(app, server)
    assert_runs_on_and_closes_in_order(app, server)


def test_nothing_but_close_self_is_visible_to_the_page(lunvar, server):
    # The frame has no script of its own: every non-native global there comes from the program.
    serve_room(server, r"""
        const suspicious = (w) => Object.getOwnPropertyNames(w).filter(
            (n) => /^(qt|lunvar|lv)|webchannel|cef/i.test(n));
        const scripted = (w) => Object.getOwnPropertyNames(w).filter((n) => {
          const d = Object.getOwnPropertyDescriptor(w, n);
          return d && 'value' in d && typeof d.value === 'function' &&
              !/\[native code\]\s*}$/.test(Function.prototype.toString.call(d.value));
        });
        const primitives = (w) => Object.getOwnPropertyNames(w).filter((n) => {
          const d = Object.getOwnPropertyDescriptor(w, n);
          return d && 'value' in d && Object(d.value) !== d.value &&
              !['Infinity', 'NaN', 'undefined'].includes(n);
        });
        const f = addFrame('/bridge_empty.html');
        f.onload = () => {
          const w = f.contentWindow;
          reportNow('globals', JSON.stringify({
            top: suspicious(window), frame: suspicious(w), frameScripted: scripted(w),
            framePrimitives: primitives(w), source: Function.prototype.toString.call(closeSelf),
            frameSource: Function.prototype.toString.call(w.closeSelf), name: closeSelf.name}));
        };""")
    app = lunvar(room_url(server, "12345?u=1"))
    seen = wait_value(server, "globals")
    assert seen, describe(app, server)
    print("closeSelf.toString():", seen["source"])
    assert seen["top"] == [] and seen["frame"] == [], seen
    assert seen["frameScripted"] == ["closeSelf"], seen
    assert seen["framePrimitives"] == [], seen
    for source in (seen["source"], seen["frameSource"]):
        assert not re.search("[0-9a-fA-F]{32}", source), source
    assert_runs_on_and_closes_in_order(app, server)


def test_console_text_that_looks_like_a_close_message_does_not_end_the_program(lunvar, server):
    serve_room(server, r"""
        const hex = (n) => Array.from({length: n}, () => '0123456789abcdef'[Math.random() * 16 | 0]).join('');
        const bodies = ['lv_vido_close_message', '12345', '21:lv_vido_close_message1:5:12345'];
        const texts = bodies.concat(
            ['lv' + hex(32) + ':', 'lv' + '0'.repeat(32) + ':', 'lv:', ''].map((t) => t + bodies[2]));
        let logged = 0;
        for (const level of ['log', 'debug', 'info', 'warn', 'error']) {
          for (const t of texts) {
            console[level](t);
            console[level]('%s', t);
            logged += 2;
          }
        }
        reportNow('logged', logged);""")
    app = lunvar(room_url(server, "12345?u=1"))
    assert server.wait_report("logged", "70", 30), describe(app, server)
    assert_runs_on_and_closes_in_order(app, server)


def test_a_page_flooding_wrong_keys_stays_responsive_and_the_key_still_ends_it(lunvar, server):
    serve_room(server, """
        let answered = 0;
        for (let i = 0; i < 10000; i++) if (closeSelf(String(20000 + i)) === 'My Value!') answered++;
        reportNow('flooded', answered);
        whenGo('final', () => { reportNow('final', 'going'); closeSelf('12345'); });""")
    app = lunvar(room_url(server, "12345?u=1"))
    assert server.wait_report("flooded", "10000", 60), describe(app, server)
    time.sleep(SETTLE_S)
    assert app.alive() and app.windows("Lunvar"), describe(app, server)
    server.add_page("/bridge_go/final", "go")
    assert server.wait_report("final", "going", 30), describe(app, server)
    assert_ended_by_close_self(app, server)


# Fault: the engine gives the profile's scripts to a renderer only once, and the page's reload
# after a crash lands in a new renderer of the same host, which never gets them.
def test_after_its_renderer_is_killed_the_page_loads_again_and_close_self_works(lunvar, server):
    serve_room(server, "reportNow('loaded', typeof closeSelf);")
    app = lunvar(room_url(server, "12345?u=1"))
    assert server.wait_report("loaded", "function", 30), describe(app, server)
    serve_room(server, "reportNow('reloaded', typeof closeSelf); closeSelf('12345');")
    killed = app.renderers()
    assert killed, app.helpers()
    for pid in killed:
        os.kill(pid, signal.SIGKILL)
    assert wait_until(lambda: len(server.requested("/room/bridge/12345")) >= 2, 60), \
        describe(app, server)
    reloaded = server.wait_report("reloaded", timeout=30)
    assert reloaded and reloaded["value"] == "function", describe(app, server)
    assert_ended_by_close_self(app, server)
