// Page side of the engine layer, run at the creation of every script context (every frame, every
// navigation). Makes the bindings the program asked for and carries their process messages to
// the browser process as console messages marked with a per-run secret tag.
//
// Everything a call needs is captured here, before any page script runs, so that a page that
// replaces globals or prototypes can neither read the tag nor forge a message. The tag lives
// only in this closure: a binding's toString shows its own body, not this scope.
(function () {
  'use strict';
  const tag = "%TAG%";
  const post = console.debug.bind(console);
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const call = Function.prototype.call.bind(Function.prototype.call);
  const hasOwnProperty = Object.prototype.hasOwnProperty;
  const hasOwn = (o, k) => call(hasOwnProperty, o, k);
  const getter = (proto, key) => Object.getOwnPropertyDescriptor(proto, key).get;
  const iframeWindow = getter(HTMLIFrameElement.prototype, 'contentWindow');
  const frameWindow = getter(HTMLFrameElement.prototype, 'contentWindow');
  const isFrame = (n) => n instanceof HTMLIFrameElement || n instanceof HTMLFrameElement;
  const contentWindow = (n) => call(n instanceof HTMLIFrameElement ? iframeWindow : frameWindow, n);
  const querySelectorAllOf = Element.prototype.querySelectorAll;
  const querySelectorAll = (node, selector) => call(querySelectorAllOf, node, selector);
  const addEventListenerOf = EventTarget.prototype.addEventListener;
  const addListener = (target, type, fn, capture) => call(addEventListenerOf, target, type, fn, capture);

  const field = (s) => s.length + ':' + s;
  const text = (v) => (typeof v === 'string' ? v : '');
  // defineProperty, not assignment: a setter on Array.prototype must not see the value.
  const setOwn = (array, index, value) =>
    defineProperty(array, index, { value: value, writable: true, enumerable: true });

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
      if (target !== 0) return;
      let out = tag + field(message.name) + message.count + ':';
      for (let i = 0; i < message.count; i++) out += field(message.args[i]);
      post(out);
    },
  });

  const bindings = [];
  function install(target, key, name, execute) {
    const fn = function () {
      let result;
      try {
        result = execute(name, this, arguments);
      } catch (e) {
        return undefined;
      }
      return result.retval;
    };
    defineProperty(fn, 'name', { value: name });
    target[key] = fn;
  }
  function bind(key, name, execute) {
    bindings.push([key, name, execute]);
    // A late run (see below) must not undo what the frame's creator or the page did first.
    if (!hasOwn(globalThis, key)) install(globalThis, key, name, execute);
  }

/* %BINDINGS% */

  // A frame whose document is made by script or is about:blank gets this script only after it
  // has loaded; until then its creator binds it: when the frame enters the document and when it
  // loads. Plain loops and captured functions, so that no page script runs in the middle.
  const watched = new WeakSet();
  const bindFrame = (frame) => {
    try {
      const w = contentWindow(frame);
      if (!w) return;
      for (let i = 0; i < bindings.length; i++) {
        const binding = bindings[i];
        if (!hasOwn(w, binding[0])) install(w, binding[0], binding[1], binding[2]);
      }
      watch(w.document);
    } catch (e) {
      // Not ours to reach: another origin, or sandboxed.
    }
  };
  function watch(doc) {
    if (watched.has(doc)) return;
    watched.add(doc);
    addListener(doc, 'DOMNodeInserted', (event) => {
      const node = event.target;
      if (isFrame(node)) bindFrame(node);
      if (!(node instanceof Element)) return;
      const inner = querySelectorAll(node, 'iframe,frame');
      for (let i = 0; i < inner.length; i++) bindFrame(inner[i]);
    }, true);
    addListener(doc, 'load', (event) => {
      if (isFrame(event.target)) bindFrame(event.target);
    }, true);
  }
  watch(document);
})();
