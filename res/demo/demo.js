'use strict';

const $ = (id) => document.getElementById(id);
const key = decodeURIComponent(location.pathname.split('/').pop());
let stream = null;
let pc1 = null;
let pc2 = null;

function log(text) {
  const item = document.createElement('li');
  item.textContent = new Date().toLocaleTimeString() + '  ' + text;
  $('log').prepend(item);
}

function setState(text) {
  $('state').textContent = text;
  document.body.dataset.call = text;
}

async function camera() {
  if (stream) return stream;
  stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
  $('local').srcObject = stream;
  log('camera: ' + stream.getTracks().map((t) => t.kind + ' "' + t.label + '"').join(', '));
  return stream;
}

function relay(candidate, to) {
  if (!candidate) return;
  log('ice: ' + candidate.type + ' ' + candidate.protocol + ' ' + candidate.address + ':' + candidate.port);
  to.addIceCandidate(candidate).catch((e) => log('ice failed: ' + e.message));
}

// Two peers in one page: each one's offer, answer and candidates go straight to the other.
async function call() {
  $('call').disabled = true;
  try {
    const media = await camera();
    pc1 = new RTCPeerConnection();
    pc2 = new RTCPeerConnection();
    pc1.onicecandidate = (e) => relay(e.candidate, pc2);
    pc2.onicecandidate = (e) => relay(e.candidate, pc1);
    pc1.onconnectionstatechange = () => setState(pc1 ? pc1.connectionState : 'ended');
    pc2.ontrack = (e) => { $('remote').srcObject = e.streams[0]; };
    media.getTracks().forEach((track) => pc1.addTrack(track, media));

    await pc1.setLocalDescription(await pc1.createOffer());
    await pc2.setRemoteDescription(pc1.localDescription);
    await pc2.setLocalDescription(await pc2.createAnswer());
    await pc1.setRemoteDescription(pc2.localDescription);
    setState('connecting');
    $('hangup').disabled = false;
    log('call: offer and answer exchanged');
  } catch (e) {
    log('call failed: ' + e.name + ': ' + e.message);
    hangUp('failed');
  }
}

function hangUp(why) {
  for (const pc of [pc1, pc2]) if (pc) pc.close();
  pc1 = pc2 = null;
  $('remote').srcObject = null;
  $('hangup').disabled = true;
  $('call').disabled = false;
  setState(why);
}

// The program asks the user what to share, if anything; the call goes on meanwhile.
async function shareScreen() {
  try {
    const shared = await navigator.mediaDevices.getDisplayMedia({ video: true });
    const [track] = shared.getVideoTracks();
    $('screen').srcObject = shared;
    $('screen-pane').hidden = false;
    log('screen: sharing "' + track.label + '"');
    track.onended = () => {
      $('screen-pane').hidden = true;
      $('screen').srcObject = null;
      log('screen: no longer shared');
    };
  } catch (e) {
    log('screen: not shared: ' + e.name);
  }
}

// The program runs this as the window closes, before the page goes away.
window.quitRTC = function (key, leaving) {
  hangUp('ended by quitRTC');
  log('quitRTC(' + JSON.stringify(key) + ', ' + leaving + '): call ended');
  return true;
};

$('key').textContent = key;
$('call').onclick = call;
$('share').onclick = shareScreen;
$('hangup').onclick = () => { hangUp('ended'); log('call: hung up'); };

if (typeof closeSelf !== 'function') {
  $('close-right').disabled = true;
  $('close-wrong').disabled = true;
  $('note').hidden = false;
} else {
  $('close-right').onclick = () => {
    // The program ends here; a return means the key did not match its address.
    const value = closeSelf(key);
    $('result').textContent = 'still running: returned ' + JSON.stringify(value);
  };
  $('close-wrong').onclick = () => {
    const value = closeSelf(key + '-wrong');
    $('result').textContent = 'returned ' + JSON.stringify(value);
  };
}

call();
