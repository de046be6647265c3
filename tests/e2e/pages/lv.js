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
