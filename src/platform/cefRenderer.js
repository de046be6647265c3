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

  function bind(key, name, execute) {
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
    globalThis[key] = fn;
  }

/* %BINDINGS% */
})();
