// What a page finds before it has asked for camera or microphone, and a call of two peer
// connections made before any getUserMedia, as applications make them.
async function permissionStates() {
  const state = async (name) => (await navigator.permissions.query({ name })).state;
  return { origin: location.origin, camera: await state('camera'),
           microphone: await state('microphone') };
}

async function deviceLabels() {
  return (await navigator.mediaDevices.enumerateDevices())
    .filter((d) => d.kind === 'videoinput' || d.kind === 'audioinput')
    .map((d) => d.kind + ':' + d.label);
}

// Two connections of the page with a data channel between them: the addresses of the
// candidates they gathered (a host's address, or an mDNS name) and whether the channel opened.
async function connectPair() {
  const a = new RTCPeerConnection(), b = new RTCPeerConnection();
  const candidates = [];
  const relay = (to) => (e) => {
    if (!e.candidate || !e.candidate.candidate) return;
    const fields = e.candidate.candidate.split(' ');
    candidates.push(fields[4] + ' ' + fields[7]);  // address, type
    to.addIceCandidate(e.candidate);
  };
  a.onicecandidate = relay(b);
  b.onicecandidate = relay(a);
  const channel = a.createDataChannel('probe');
  const opened = new Promise((resolve) => { channel.onopen = () => resolve(true); });
  await a.setLocalDescription(await a.createOffer());
  await b.setRemoteDescription(a.localDescription);
  await b.setLocalDescription(await b.createAnswer());
  await a.setRemoteDescription(b.localDescription);
  const open = await Promise.race(
    [opened, new Promise((resolve) => setTimeout(() => resolve(false), 30000))]);
  const result = { open, state: a.connectionState, candidates };
  a.close();
  b.close();
  return result;
}
