// Reports to the test server. report() survives the page going away (sendBeacon);
// reportNow() returns only once the server has it (synchronous request).
function report(kind, value) {
  navigator.sendBeacon('/report?kind=' + encodeURIComponent(kind), String(value));
}
function reportNow(kind, value) {
  const x = new XMLHttpRequest();
  x.open('POST', '/report?kind=' + encodeURIComponent(kind), false);
  x.send(String(value));
}
// Returns once a request carries the cookie `pair` (name=value), or false after a while: a
// newer engine answers document.cookie from the page's own copy before its store has the write.
function cookieReached(pair) {
  for (let i = 0; i < 200; i++) {
    const x = new XMLHttpRequest();
    x.open('GET', '/echo-cookie', false);
    x.send();
    if (x.responseText.split('; ').includes(pair)) return true;
  }
  return false;
}
// Reports, as "found", what earlier runs left: every cookie and stored value, under this run's
// name.
function reportFound(name) {
  const stored = {};
  for (let i = 0; i < localStorage.length; i++) {
    const k = localStorage.key(i);
    stored[k] = localStorage.getItem(k);
  }
  reportNow('found', JSON.stringify({
    name: name,
    cookies: document.cookie.split('; ').filter(Boolean).sort(),
    stored: stored,
  }));
}
