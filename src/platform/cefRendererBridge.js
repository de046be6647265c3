// Bridge side of the engine layer, in a script world of the engine's own, apart from the page's:
// run at the creation of every script context, like cefRendererPage.js. It answers the calls that
// the page's bindings hand over, runs the handlers, and carries their process messages to the
// browser process as console messages marked with a per-run secret tag, each with the frame that
// called: its document's origin and whether it is the main frame, as this world sees them.
//
// Page script cannot reach this world: not its globals, not its prototypes, not this closure.
// So the tag, and whatever sends a message, stay out of the page's hands at every moment, and
// the only way for a page to make a message is a call of a binding.
(function () {
  'use strict';
  const tag = "%TAG%";
  const callType = "%CALL%";
  const replyType = "%REPLY%";
  const post = console.debug.bind(console);
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;

  const field = (s) => s.length + ':' + s;
  const text = (v) => (typeof v === 'string' ? v : '');
  const setOwn = (array, index, value) =>
    defineProperty(array, index, { value: value, writable: true, enumerable: true });

  // The frame whose call runs now: the window the call was made on, not the one listening.
  let sender = null;
  const frameOf = (w) => {
    let origin = '';
    try {
      origin = text(w.location.origin);
    } catch (e) {
      // Gone from its frame: nothing to name.
    }
    return { origin: origin, main: w === w.top };
  };

  const cef = freeze({
    PID_BROWSER: 0,
    Handled: (retval) => freeze({ handled: true, retval: retval }),
    NotHandled: freeze({ handled: false, retval: undefined }),
    NewProcessMessage: (name) => ({ name: text(name), args: [], count: 0 }),
    SetString(message, index, value) {
      // Lower entries are filled too, so that every entry below count is an own property.
      for (let i = message.count; i < index; i++) setOwn(message.args, i, '');
      setOwn(message.args, index, text(value));
      if (index >= message.count) message.count = index + 1;
    },
    SendProcessMessage(target, message) {
      if (target !== 0 || !sender) return;
      let out = tag + field(sender.origin) + (sender.main ? '1' : '0') + field(message.name) +
          message.count + ':';
      for (let i = 0; i < message.count; i++) out += field(message.args[i]);
      post(out);
    },
  });

  const bindings = [];
  function bind(key, name, execute) {
    bindings.push({ name: name, execute: execute });
  }

/* %BINDINGS% */

  // The page's half encodes a call as <index>:<count>:<arg>..., a string as s<length>:<text>,
  // anything else as n. Nothing else is a call.
  const number = (s, at) => {
    let end = at;
    while (end < s.length && end - at < 9 && s[end] >= '0' && s[end] <= '9') end++;
    if (end === at || s[end] !== ':') return null;
    return { value: parseInt(s.slice(at, end), 10), next: end + 1 };
  };
  const decode = (s) => {
    if (typeof s !== 'string') return null;
    const index = number(s, 0);
    if (!index) return null;
    const count = number(s, index.next);
    if (!count) return null;
    const args = [];
    let at = count.next;
    for (let i = 0; i < count.value; i++) {
      if (s[at] === 'n') {
        args.push(null);
        at += 1;
        continue;
      }
      if (s[at] !== 's') return null;
      const length = number(s, at + 1);
      if (!length || length.next + length.value > s.length) return null;
      args.push(s.slice(length.next, length.next + length.value));
      at = length.next + length.value;
    }
    if (at !== s.length) return null;
    return { index: index.value, args: freeze(args) };
  };

  const answer = (target, event) => {
    // One answer a call: a frame that its creator watched also has a listener of its own.
    event.stopImmediatePropagation();
    const request = decode(event.detail);
    const binding = request && bindings[request.index];
    if (!binding) return;
    let result;
    sender = frameOf(target);
    try {
      result = binding.execute(binding.name, undefined, request.args);
    } catch (e) {
      return;
    } finally {
      sender = null;
    }
    if (result && result.handled) {
      target.dispatchEvent(new CustomEvent(replyType, { detail: result.retval }));
    }
  };
  // Each window's listener is kept on it, in this world only, so that every run of this script
  // that reaches the window adds the same function, which the DOM then holds once.
  const listening = "lunvar bridge listener";
  const listen = (w) => {
    let listener = Object.prototype.hasOwnProperty.call(w, listening) ? w[listening] : null;
    if (!listener) {
      listener = (event) => answer(w, event);
      defineProperty(w, listening, { value: listener });
    }
    w.addEventListener(callType, listener, true);
  };

  // A frame whose document is made by script or is about:blank gets this script only after it
  // has loaded; until then its creator listens on it: when it enters the document and loads.
  // document.open() drops every listener of a document and its window: a change of the
  // document's children shows it, and everything is added again.
  const listenFrame = (node) => {
    if (!(node instanceof HTMLIFrameElement || node instanceof HTMLFrameElement)) return;
    try {
      const w = node.contentWindow;
      if (!w) return;
      listen(w);
      watch(w.document);
    } catch (e) {
      // Not ours to reach: another origin, or sandboxed.
    }
  };
  const onInserted = (event) => {
    const node = event.target;
    listenFrame(node);
    if (node instanceof Element) node.querySelectorAll('iframe,frame').forEach(listenFrame);
  };
  const onLoad = (event) => listenFrame(event.target);
  const observed = new WeakSet();
  function watch(doc) {
    doc.addEventListener('DOMNodeInserted', onInserted, true);
    doc.addEventListener('load', onLoad, true);
    if (observed.has(doc)) return;
    observed.add(doc);
    new MutationObserver(() => {
      if (doc.defaultView) listen(doc.defaultView);
      watch(doc);
    }).observe(doc, { childList: true });
  }
  listen(window);
  watch(document);
})();
