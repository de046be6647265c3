// Link side of the engine layer, in a script world of its own: run at the creation of every
// script context, in every frame. It tells the browser process which link the user clicked (or
// activated with a key), in which frame the user last pressed a button or a key, and that the
// frame's page took camera or microphone (once a document), as console messages marked with the
// per-run secret tag. The engine reports a script's navigation as a link
// click, and does not say which frame opens a window; this is how the browser knows. Page script
// cannot make a trusted event, nor reach this world to send a message.
(function () {
  'use strict';
  const tag = "%TAG%";
  const name = "%NAME%";
  const activation = "%ACTIVATION%";
  const capture = "%CAPTURE%";  // the page world's event, and this message
  const post = console.debug.bind(console);
  const field = (s) => s.length + ':' + s;
  // The bridge's envelope: the sending frame's origin and whether it is the main frame.
  const send = (kind, value) => {
    let origin = '';
    try {
      origin = String(location.origin);
    } catch (e) {
      // A document without an origin of its own to tell.
    }
    post(tag + field(origin) + (window === top ? '1' : '0') + field(kind) + '1:' + field(value));
  };
  addEventListener('click', (event) => {
    if (!event.isTrusted || event.button !== 0) return;
    for (const node of event.composedPath()) {
      if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) &&
          node.hasAttribute('href')) {
        send(name, String(node.href));
        return;
      }
    }
  }, true);
  const activated = (event) => {
    if (event.isTrusted) send(activation, String(location.origin));
  };
  let captured = false;
  addEventListener(capture, () => {
    if (captured) return;
    captured = true;
    send(capture, '');
  }, true);
  addEventListener('mousedown', activated, true);
  addEventListener('keydown', activated, true);
})();
