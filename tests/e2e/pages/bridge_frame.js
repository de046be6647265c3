// A frame that reports whether it has closeSelf, may hold a frame of its own (?nest=URL) and may
// call closeSelf itself (?call=ARG).
(function () {
  const q = new URLSearchParams(location.search);
  reportNow('frame', JSON.stringify([q.get('name'), typeof closeSelf, location.origin]));
  if (q.get('nest')) addFrame(q.get('nest'));
  if (q.has('call')) closeSelf(q.get('call'));
})();
