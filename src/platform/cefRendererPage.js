// Page side of the engine layer, in the page's own world: run at the creation of every script
// context (every frame, every navigation), before the page's scripts. Puts the bindings the
// program asked for on the page's global object. A binding holds nothing secret: it only hands
// its string arguments to the bridge's world (cefRendererBridge.js), synchronously, as a DOM
// event on its own window, and returns what the bridge answers.
//
// Everything a call needs is captured here, before any page script runs, and property
// descriptors have no prototype, so that a page that replaces globals or prototypes later
// cannot change what a binding does.
(function () {
  'use strict';
  const callType = "%CALL%";
  const replyType = "%REPLY%";
  const bindings = [/* %BINDINGS% */];

  const defineProperty = Object.defineProperty;
  // Not Function.prototype.bind: a frame's first navigation may keep its window, so this can
  // run in a window its creator has changed already, and from Chromium 127 on (no mutation
  // events) the creator cannot bind the frame before it does.
  const apply = Reflect.apply;
  const call = (fn, self, ...args) => apply(fn, self, args);
  const getter = (proto, key) => Object.getOwnPropertyDescriptor(proto, key).get;
  const NewCustomEvent = CustomEvent;
  const detailOf = getter(CustomEvent.prototype, 'detail');
  const eventTarget = EventTarget.prototype;
  const dispatchEventOf = eventTarget.dispatchEvent;
  const addEventListenerOf = eventTarget.addEventListener;
  const removeEventListenerOf = eventTarget.removeEventListener;
  const addListener = (target, type, fn, capture) =>
    call(addEventListenerOf, target, type, fn, capture);
  const targetOf = getter(Event.prototype, 'target');
  const weakSet = WeakSet.prototype;
  const weakHas = weakSet.has;
  const weakAdd = weakSet.add;
  const NewMutationObserver = MutationObserver;
  const observe = MutationObserver.prototype.observe;
  // Brand checks by the getters themselves: instanceof would ask the page's globals.
  const iframeWindow = getter(HTMLIFrameElement.prototype, 'contentWindow');
  const frameWindow = getter(HTMLFrameElement.prototype, 'contentWindow');
  const windowOf = (node) => {
    try {
      return call(iframeWindow, node);
    } catch (e) {
      return call(frameWindow, node);  // throws for anything but a frame
    }
  };
  const querySelectorAllOf = Element.prototype.querySelectorAll;
  const reflectApply = Reflect.apply;
  const min = Math.min;
  const nowOf = Performance.prototype.now;
  const nodeListLength = getter(NodeList.prototype, 'length');
  const nodeListItem = NodeList.prototype.item;
  const getOwnPropertyDescriptor = Object.getOwnPropertyDescriptor;
  const promiseThen = Promise.prototype.then;
  const NewEvent = Event;

  // <index>:<count>:<arg>... where a string is s<length>:<text> and anything else is n.
  const encode = (index, args) => {
    let out = index + ':' + args.length + ':';
    for (let i = 0; i < args.length; i++) {
      const a = args[i];
      out += typeof a === 'string' ? 's' + a.length + ':' + a : 'n';
    }
    return out;
  };

  function install(target, index) {
    const fn = function () {
      let reply;
      const listener = (event) => {
        reply = call(detailOf, event);
      };
      addListener(target, replyType, listener, true);
      try {
        const event = new NewCustomEvent(callType, { __proto__: null, detail: encode(index, arguments) });
        call(dispatchEventOf, target, event);
      } catch (e) {
        reply = undefined;
      }
      call(removeEventListenerOf, target, replyType, listener, true);
      return reply;
    };
    defineProperty(fn, 'name', { __proto__: null, value: bindings[index][1] });
    // As a plain assignment would make it, but past any setter the page put on a prototype.
    defineProperty(target, bindings[index][0],
                   { __proto__: null, value: fn, writable: true, enumerable: true, configurable: true });
  }
  // A late run (see below) must not undo what the frame's creator or the page did first; it
  // may find the frame's functions replaced, so the test is by the operator alone.
  const bindAll = (target) => {
    for (let i = 0; i < bindings.length; i++) {
      if (!(bindings[i][0] in target)) install(target, i);
    }
  };
  bindAll(globalThis);

  // What a page logs is shown nowhere, but the engine hands every console message to the browser
  // process, which a frame logging in a loop can outpace. So each window's console passes on a
  // burst and then a few hundred messages a second, and drops the rest.
  const consoleBurst = 1000;
  const consolePerSecond = 500;
  const consoleMethods = ['log', 'info', 'warn', 'error', 'debug', 'trace', 'dir', 'dirxml',
                          'table', 'assert', 'count', 'group', 'groupCollapsed', 'timeLog',
                          'timeEnd', 'clear'];
  const quieted = new WeakSet();
  const quiet = (w) => {
    const c = w.console;
    const perf = w.performance;
    if (!c || !perf || call(weakHas, quieted, c)) return;
    call(weakAdd, quieted, c);
    let tokens = consoleBurst;
    let last = call(nowOf, perf);
    const allowed = () => {
      const t = call(nowOf, perf);
      tokens = min(consoleBurst, tokens + (t - last) * consolePerSecond / 1000);
      last = t;
      if (tokens < 1) return false;
      tokens -= 1;
      return true;
    };
    for (let i = 0; i < consoleMethods.length; i++) {
      const original = c[consoleMethods[i]];
      if (typeof original !== 'function') continue;
      defineProperty(c, consoleMethods[i], {
        __proto__: null,
        value: function () {
          if (allowed()) return reflectApply(original, c, arguments);
        },
        writable: true, enumerable: true, configurable: true,
      });
    }
  };
  quiet(globalThis);
  // The engine cannot show a picture-in-picture window here (every request is refused): the
  // page is told so, and hides its button.
  const noPictureInPicture = { __proto__: null, get pictureInPictureEnabled() { return false; } };
  const pictureInPicture = {
    __proto__: null,
    get: Object.getOwnPropertyDescriptor(noPictureInPicture, 'pictureInPictureEnabled').get,
    enumerable: true,
    configurable: true,
  };
  const tellNoPictureInPicture = (w) => {
    try {
      defineProperty(w.Document.prototype, 'pictureInPictureEnabled', pictureInPicture);
    } catch (e) {
      // Not ours to reach, or not a document's window.
    }
  };
  tellNoPictureInPicture(globalThis);

  // An engine may hand camera and microphone to an origin granted ahead without telling the
  // browser when the page takes them (Qt WebEngine 6.10). So once a window's getUserMedia gives
  // the page a stream, the window of this script (the frame's own, or its creator's of the same
  // origin) says so with a DOM event, which the layer's link world passes on. A page that makes
  // the event itself says no more than a request of its own would. The page keeps the engine's
  // promise; only a rejection of it that the page leaves unhandled is no longer reported as such.
  // An engine may also ask for the screen to share before it names the frame that wants it
  // (6.10): so each getDisplayMedia call is told the same way before the engine hears of it.
  const captureType = "%CAPTURE%";
  const shareType = "%SHARE%";
  const self = globalThis;
  const tell = (type) => {
    try {
      call(dispatchEventOf, self, new NewEvent(type));
    } catch (e) {
      // Nothing to tell it to.
    }
  };
  const tellCapture = () => tell(captureType);
  const ignore = () => {};
  // Methods, as the engine's are: no constructor, no prototype.
  const watchers = {
    __proto__: null,
    getUserMedia: (original) => ({
      __proto__: null,
      getUserMedia() {
        const promise = apply(original, this, arguments);
        try {
          call(promiseThen, promise, tellCapture, ignore);
        } catch (e) {
          // Not a promise: nothing was given.
        }
        return promise;
      },
    }.getUserMedia),
    getDisplayMedia: (original) => ({
      __proto__: null,
      getDisplayMedia() {
        tell(shareType);
        return apply(original, this, arguments);
      },
    }.getDisplayMedia),
  };
  const watchedNames = ['getUserMedia', 'getDisplayMedia'];
  const watchedMediaDevices = new WeakSet();
  const watchCapture = (w) => {
    let proto;
    try {
      proto = w.MediaDevices.prototype;
    } catch (e) {
      return;  // no media devices in this context
    }
    if (!proto || call(weakHas, watchedMediaDevices, proto)) return;
    call(weakAdd, watchedMediaDevices, proto);
    for (let i = 0; i < watchedNames.length; i++) {
      const name = watchedNames[i];
      const own = getOwnPropertyDescriptor(proto, name);
      if (!own || typeof own.value !== 'function') continue;
      const original = own.value;
      const method = watchers[name](original);
      defineProperty(method, 'length', { __proto__: null, value: original.length });
      defineProperty(proto, name, {
        __proto__: null, value: method, writable: own.writable, enumerable: own.enumerable,
        configurable: own.configurable,
      });
    }
  };
  watchCapture(globalThis);

  // A frame whose document is made by script or is about:blank gets this script only after it
  // has loaded; until then its creator binds it: when the frame enters the document and when it
  // loads. document.open() drops every listener of a document: a change of the document's
  // children shows it, and the listeners are added again (the same functions, held once).
  // Plain loops and captured functions, so that no page script runs in the middle.
  const bindFrame = (node) => {
    try {
      const w = windowOf(node);
      if (!w) return;
      bindAll(w);
      quiet(w);
      watch(w.document);
      tellNoPictureInPicture(w);
      watchCapture(w);
    } catch (e) {
      // Not a frame, or not ours to reach: another origin, or sandboxed.
    }
  };
  const bindInner = (node) => {
    let inner;
    try {
      inner = call(querySelectorAllOf, node, 'iframe,frame');
    } catch (e) {
      return;  // not an element
    }
    const count = call(nodeListLength, inner);
    for (let i = 0; i < count; i++) bindFrame(call(nodeListItem, inner, i));
  };
  const onInserted = (event) => {
    const node = call(targetOf, event);
    bindFrame(node);
    bindInner(node);
  };
  const onLoad = (event) => bindFrame(call(targetOf, event));
  const observed = new WeakSet();
  function watch(doc) {
    addListener(doc, 'DOMNodeInserted', onInserted, true);
    addListener(doc, 'load', onLoad, true);
    if (call(weakHas, observed, doc)) return;
    call(weakAdd, observed, doc);
    const observer = new NewMutationObserver(() => watch(doc));
    call(observe, observer, doc, { __proto__: null, childList: true });
  }
  watch(document);
})();
