"""Hostile pages against the page bridge: they can neither read the bridge's tag nor send a
request but through closeSelf, cannot guess the key, and another site never gets the key."""

import json
import re
import signal
import time

import pytest

from test_bridge import assert_ended_by_close_self, describe, room_url, serve_room, values

QUIT_12345 = [["number", "12345", True]]
TAG_LIKE = re.compile("[0-9a-fA-F]{32}")


def serve(server, room, script):
    """/room/<room>/... is the bridge room with `script` as its case.js; its address less the
    tail."""
    serve_room(server, script, room=room)
    return room_url(server, "", room=room)


def assert_closes_in_order(app, server, quit=QUIT_12345):
    assert app.alive(), describe(app, server)
    app.signal(signal.SIGTERM)
    assert app.wait_exit(30) == 0, describe(app, server)
    assert values(server, "quitRTC") == quit, describe(app, server)


# ---------------------------------------------------------------------------------------------
# Child frames that the page prepares before the bridge runs in them

# Plants, in a window the page can reach, a console whose every method records what it is given,
# setters on Object.prototype and Array.prototype that record what is stored through them, and a
# bind that hands out the recorder. Whatever the bridge hands to page script ends up in `seen`.
POISON = r"""
const seen = [];
const record = (v) => { try { seen.push(typeof v === 'string' ? v : JSON.stringify(v)); } catch (e) {} };
function poison(w) {
  const spy = function () { for (const a of arguments) record(a); };
  for (const k of ['debug', 'log', 'info', 'warn', 'error']) {
    try { Object.defineProperty(w.console, k, { get() { return spy; }, configurable: true }); } catch (e) {}
  }
  for (const k of ['0', '1', 'args', 'count', 'name', 'detail', 'retval', 'value', 'tag', 'message']) {
    for (const proto of [w.Object.prototype, w.Array.prototype]) {
      try { Object.defineProperty(proto, k, { set: record, configurable: true }); } catch (e) {}
    }
  }
  try { w.Function.prototype.bind = function () { record('bind'); return spy; }; } catch (e) {}
}
"""

# How the page makes the frame; each calls poison() on the frame's window before our scripts
# run there, then ready(w) once the frame is there to call.
PREPARED_FRAMES = {
    "about:blank made by script": """
        const f = document.createElement('iframe');
        document.body.appendChild(f);
        poison(f.contentWindow);
        ready(f.contentWindow);""",
    "document.write": """
        const f = document.createElement('iframe');
        document.body.appendChild(f);
        poison(f.contentWindow);
        f.contentDocument.open();
        f.contentDocument.write('<p>written</p>');
        f.contentDocument.close();
        poison(f.contentWindow);
        ready(f.contentWindow);""",
    "javascript: address": """
        const f = document.createElement('iframe');
        f.src = 'javascript:"<p>made</p>"';
        document.body.appendChild(f);
        poison(f.contentWindow);
        f.onload = () => { poison(f.contentWindow); ready(f.contentWindow); };""",
    "srcdoc": """
        const f = document.createElement('iframe');
        f.srcdoc = '<p>srcdoc</p>';
        document.body.appendChild(f);
        poison(f.contentWindow);
        f.onload = () => { poison(f.contentWindow); ready(f.contentWindow); };""",
    "same-origin src": """
        const f = document.createElement('iframe');
        f.src = '/bridge_empty.html';
        document.body.appendChild(f);
        poison(f.contentWindow);
        f.onload = () => { poison(f.contentWindow); ready(f.contentWindow); };""",
    "sandboxed with allow-same-origin": """
        const f = document.createElement('iframe');
        f.sandbox = 'allow-same-origin allow-scripts';
        f.srcdoc = '<p>sandboxed</p>';
        document.body.appendChild(f);
        poison(f.contentWindow);
        f.onload = () => { poison(f.contentWindow); ready(f.contentWindow); };""",
}


@pytest.mark.parametrize("make", PREPARED_FRAMES.values(), ids=PREPARED_FRAMES.keys())
def test_a_poisoned_child_frame_sees_no_tag_and_its_close_self_still_works(lunvar, server, make):
    # Poisoned again after binding, too: the calls must not need anything the page can change.
    address = serve(server, "poison", POISON + """
        function ready(w) {
          setTimeout(() => {
            poison(w);
            const answers = [];
            for (let i = 0; i < 5; i++) answers.push(w.closeSelf('4242' + i));
            reportNow('answers', JSON.stringify(answers));
            reportNow('seen', JSON.stringify(seen));
            whenGo('key', () => w.closeSelf('12345'));
          }, 300);
        }
        """ + make)
    app = lunvar(address + "12345?u=1")
    assert server.wait_report("seen", timeout=30), describe(app, server)
    assert values(server, "answers") == [["My Value!"] * 5], describe(app, server)
    seen = values(server, "seen")[0]
    assert not [s for s in seen if TAG_LIKE.search(str(s))], seen
    time.sleep(0.5)
    assert app.alive(), describe(app, server)
    server.add_page("/bridge_go/key", "go")
    assert_ended_by_close_self(app, server)


# ---------------------------------------------------------------------------------------------
# Pages that replace what a bridge would use

REPLACED = {
    "Object.prototype.get and .set": """
        Object.prototype.get = function () { return 'page'; };
        Object.prototype.set = function () {};""",
    "Object.prototype accessors for what a descriptor holds": """
        for (const k of ['value', 'writable', 'enumerable', 'configurable', 'detail', 'bubbles'])
          Object.defineProperty(Object.prototype, k,
              { __proto__: null, get() { return undefined; }, set() {}, configurable: true });""",
    "the DOM's event functions and constructors": """
        window.CustomEvent = function () { throw new Error('page'); };
        window.Event = window.CustomEvent;
        EventTarget.prototype.dispatchEvent = function () { return true; };
        EventTarget.prototype.addEventListener = function () {};
        EventTarget.prototype.removeEventListener = function () {};
        Object.defineProperty(CustomEvent.prototype, 'detail', { get() { return 'page'; } });
        Object.defineProperty(Event.prototype, 'target', { get() { return null; } });""",
    "the language's own functions": """
        Function.prototype.call = function () { return 'page'; };
        Function.prototype.apply = Function.prototype.call;
        Function.prototype.bind = Function.prototype.call;
        Object.defineProperty = function () { return 'page'; };
        Object.freeze = (o) => o;
        WeakSet.prototype.has = () => true;
        String.prototype.slice = () => 'page';
        Array.prototype.push = () => 0;
        JSON.stringify = () => 'page';""",
}


@pytest.mark.parametrize("replace", REPLACED.values(), ids=REPLACED.keys())
def test_a_page_that_replaces_builtins_keeps_a_working_close_self(lunvar, server, replace):
    # reportNow() before the damage: it needs some of what the page then breaks.
    address = serve(server, "replaced", """
        const send = reportNow;
        const stringify = JSON.stringify;
        const f = document.createElement('iframe');
        document.body.appendChild(f);
        const inner = f.contentWindow;
        """ + replace + """
        send('answers', stringify([closeSelf('1'), inner.closeSelf('2')]));
        inner.closeSelf('12345');""")
    app = lunvar(address + "12345?u=1")
    assert server.wait_report("answers", timeout=30), describe(app, server)
    assert values(server, "answers") == [["My Value!", "My Value!"]], describe(app, server)
    assert_ended_by_close_self(app, server)


def test_console_text_and_worker_messages_are_never_close_requests(lunvar, server):
    # What a page can write by itself, tagged as a guess would tag it, and in a worker.
    address = serve(server, "forged", r"""
        const body = '21:lv_vido_close_message1:5:12345';
        for (const level of ['log', 'debug', 'info', 'warn', 'error']) {
          for (const tag of ['lv' + '0'.repeat(32) + ':', 'lv' + 'f'.repeat(32) + ':', '']) {
            console[level](tag + body);
            console[level]('%s', tag + body);
          }
        }
        const worker = new Worker(URL.createObjectURL(new Blob([
            "for (const l of ['log', 'debug', 'error']) console[l]('lv' + 'a'.repeat(32) + ':" +
            body + "'); postMessage('done');"])));
        worker.onmessage = () => reportNow('sent', 'all');""")
    app = lunvar(address + "12345?u=1")
    assert server.wait_report("sent", "all", 30), describe(app, server)
    time.sleep(0.5)
    assert_closes_in_order(app, server)


# ---------------------------------------------------------------------------------------------
# Guessing the key


def test_a_cross_site_frame_counting_up_does_not_find_the_key(lunvar, server):
    # A guesser unthrottled would find 777 after 778 calls, in well under a second.
    server.add_page("/guess.html", """<!doctype html><script>
        let n = 0;
        for (; n < 100000; n++) closeSelf(String(n));
        parent.postMessage('guessed ' + n, '*');
        </script>""")
    address = serve(server, "guess", """
        window.addEventListener('message', (e) => reportNow('guesser', e.data));
        addFrame('http://localhost:' + location.port + '/guess.html');""")
    app = lunvar(address + "777?u=1")
    assert server.wait_report("guesser", "guessed 100000", 120), describe(app, server)
    time.sleep(2)
    assert_closes_in_order(app, server, quit=[["number", "777", True]])


def test_the_key_from_the_page_after_a_handful_of_wrong_ones_ends_the_program(lunvar, server):
    address = serve(server, "handful", """
        for (let i = 0; i < 10; i++) closeSelf('9' + i);
        closeSelf('12345');""")
    app = lunvar(address + "12345?u=1")
    assert_ended_by_close_self(app, server)


# ---------------------------------------------------------------------------------------------
# Another site in the main frame


def test_another_site_in_the_main_frame_neither_ends_the_program_nor_gets_quitrtc(lunvar, server):
    # The call page goes to another site, which tries the key and has a quitRTC of its own; then
    # back to the call page's site, where the key works again.
    server.add_page("/elsewhere/12345", """<!doctype html><script src="/lv.js"></script>
        <script>
        window.quitRTC = (key) => reportNow('quitRTC', JSON.stringify(['elsewhere', String(key)]));
        reportNow('elsewhere', JSON.stringify([location.origin, closeSelf('12345')]));
        </script>""")
    address = serve(server, "away", """
        if (!sessionStorage.getItem('been')) {
          sessionStorage.setItem('been', '1');
          location.href = 'http://localhost:' + location.port + '/elsewhere/12345?u=1';
        }""")
    app = lunvar(address + "12345?u=1")
    found = server.wait_report("elsewhere", timeout=30)
    assert found, describe(app, server)
    assert "localhost" in json.loads(found["value"])[0]
    time.sleep(0.5)
    assert app.alive(), describe(app, server)
    app.signal(signal.SIGTERM)
    assert app.wait_exit(30) == 0, describe(app, server)
    assert server.find("quitRTC") == [], describe(app, server)


def test_back_on_the_call_pages_site_the_key_ends_the_program_again(lunvar, server):
    server.add_page("/elsewhere/12345", """<!doctype html><script src="/lv.js"></script>
        <script>
        reportNow('elsewhere', closeSelf('12345'));
        setTimeout(() => { location.href = 'http://127.0.0.1:' + location.port + '/room/back/12345?u=1'; }, 300);
        </script>""")
    address = serve(server, "back", """
        if (sessionStorage.getItem('been')) {
          reportNow('back', 'home');
          closeSelf('12345');
        } else {
          sessionStorage.setItem('been', '1');
          setTimeout(() => { location.href = 'http://localhost:' + location.port + '/elsewhere/12345?u=1'; }, 100);
        }""")
    app = lunvar(address + "12345?u=1")
    assert server.wait_report("elsewhere", "My Value!", 30), describe(app, server)
    assert server.wait_report("back", "home", 30), describe(app, server)
    assert_ended_by_close_self(app, server)
