// Shared by the bridge pages: the page's quitRTC, and helpers that report what a call saw.
window.quitRTC = function (key, leaving) {
  reportNow('quitRTC', JSON.stringify([typeof key, String(key), leaving]));
};

// What calling fn gave: its type and value, or the exception it threw.
function outcome(fn) {
  try {
    const value = fn();
    return { type: typeof value, value: value };
  } catch (e) {
    return { error: String(e) };
  }
}

// Runs fn once the test serves /bridge_go/<name>, so the test decides when a page goes on.
function whenGo(name, fn) {
  const retry = () => setTimeout(poll, 50);
  const poll = () => fetch('/bridge_go/' + name, { cache: 'no-store' })
    .then((r) => (r.ok ? fn() : retry()), retry);
  poll();
}

function addFrame(src) {
  const f = document.createElement('iframe');
  f.src = src;
  document.documentElement.appendChild(f);
  return f;
}
