// Link side of the engine layer, in a script world of its own: run at the creation of every
// script context, in every frame. It tells the browser process which link the user clicked (or
// activated with a key), and in which frame the user last pressed a button or a key, as console
// messages marked with the per-run secret tag. The engine reports a script's navigation as a link
// click, and does not say which frame opens a window; this is how the browser knows. Page script
// cannot make a trusted event, nor reach this world to send a message.
(function () {
  'use strict';
  const tag = "%TAG%";
  const name = "%NAME%";
  const activation = "%ACTIVATION%";
  const post = console.debug.bind(console);
  const field = (s) => s.length + ':' + s;
  addEventListener('click', (event) => {
    if (!event.isTrusted || event.button !== 0) return;
    for (const node of event.composedPath()) {
      if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) &&
          node.hasAttribute('href')) {
        post(tag + field(name) + '1:' + field(String(node.href)));
        return;
      }
    }
  }, true);
  const activated = (event) => {
    if (event.isTrusted) post(tag + field(activation) + '1:' + field(String(location.origin)));
  };
  addEventListener('mousedown', activated, true);
  addEventListener('keydown', activated, true);
})();
