// Link side of the engine layer, in a script world of its own: run at the creation of every
// script context, in every frame. It tells the browser process which link the user clicked (or
// activated with a key), in which frame the user last pressed a button or a key, that the
// frame's page took camera or microphone (once a document) and each time it calls
// getDisplayMedia, as console messages marked with the per-run secret tag. The engine reports a
// script's navigation as a link click, and does not say which frame opens a window; this is how
// the browser knows. Page script cannot make a trusted event, nor reach this world to send a
// message; what a page only says (its own capture and share events) names its own frame alone.
(function () {
  'use strict';
  const tag = "%TAG%";
  const name = "%NAME%";
  const activation = "%ACTIVATION%";
  const capture = "%CAPTURE%";  // the page world's event, and this message
  const share = "%SHARE%";  // likewise: a getDisplayMedia call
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
  // Each call, as the engine may not name the frame that asks to share. A page can make the
  // event itself, in a loop: after a burst, at most as many a second as a page's calls could
  // reach the engine, so that the browser keeps up.
  const shareBurst = 100;
  const sharePerSecond = 500;
  let shareTokens = shareBurst;
  let shareAt = performance.now();
  addEventListener(share, () => {
    const now = performance.now();
    shareTokens = Math.min(shareBurst, shareTokens + (now - shareAt) * sharePerSecond / 1000);
    shareAt = now;
    if (shareTokens < 1) return;
    shareTokens -= 1;
    send(share, '');
  }, true);
  addEventListener('mousedown', activated, true);
  addEventListener('keydown', activated, true);
})();
