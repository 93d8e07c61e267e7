// The private display: the camera image is hidden at every page load and
// everywhere on the page the user sees only the avatar. The real image is
// shown only after the reveal dialog: the exact phrase typed, the camera
// running under the same start, the page visible, and a click made by a real
// pointer or key (never by a script). Many events hide it again on their own.
// The state is never stored.
import { emit, on } from '../../shell/hooks.js';
import { KEYS, read, write } from '../../shell/storage.js';
import { isStreaming } from '../../shell/stream.js';
import { $, setDecoratedText } from '../../shell/util.js';
import { setText } from '../set-text.js';
import { drawPrivateAvatar } from './avatar-paint.js';
import { cameraGeneration, cameraOn, cameraStream } from '../camera/camera-link.js';
import './display.css';

export const REVEAL_PHRASE = 'OPEN VIEWER';
const PRIVACY_BUTTONS = ['navPrivacy', 'livePrivacy', 'avatarPrivacy'];
const CANVASES = ['livePose', 'poseOverlay'];

export const privacy = {
  avatarOnly: true, // true = private
  revealGeneration: null, // camera generation when the reveal dialog opened; null while closed
};

// The avatar is drawn as a mirror image unless the user turned that off
// (stored; the root class `unmirrored` shows it to the styles).
let mirrored = true;

export const isAvatarOnly = () => privacy.avatarOnly;
export const isMirrored = () => mirrored;

const dialog = () => $('cameraRevealDialog');
const isRevealOpen = () => Boolean(dialog()?.open);

export function cameraReadyForReveal() {
  const stream = cameraStream();
  if (!cameraOn() || !stream || typeof stream.getVideoTracks !== 'function') return false;
  return stream.getVideoTracks().some((track) => track.readyState === 'live');
}

const phraseMatches = () => ($('cameraRevealPhrase')?.value ?? '').trim().toUpperCase() === REVEAL_PHRASE;
const generationMatches = () => privacy.revealGeneration !== null && privacy.revealGeneration === cameraGeneration();

function setRawFlag(id, raw) {
  const node = $(id);
  if (!node) return;
  if (raw) node.dataset.raw = 'true';
  else delete node.dataset.raw;
}

// Binds the camera stream to the live video only while the real camera is
// shown; while private the element has no source at all.
export function syncPreviewStream() {
  const video = $('liveVideo');
  const stream = cameraStream();
  if (video) {
    const wanted = privacy.avatarOnly ? null : stream;
    video.hidden = privacy.avatarOnly;
    if (video.srcObject !== wanted) {
      video.srcObject = wanted;
      if (wanted) video.play()?.catch?.(() => {});
    }
  }
  if (!stream) for (const id of CANVASES) clearCanvas($(id));
}

function clearCanvas(canvas) {
  canvas?.getContext('2d')?.clearRect(0, 0, canvas.width, canvas.height);
}

// The avatar's waiting picture on both display canvases.
export function paintWaiting() {
  for (const id of CANVASES) {
    const canvas = $(id);
    if (canvas) drawPrivateAvatar(canvas.getContext('2d'), null, canvas.width, canvas.height, { mirrored: isMirrored() });
  }
}

export function applyPrivacy(on) {
  const avatarOnly = Boolean(on);
  emit('privacy-changed', { avatarOnly });
  privacy.avatarOnly = avatarOnly;
  document.documentElement.dataset.avatar = String(avatarOnly);
  syncPreviewStream();
  for (const id of CANVASES) clearCanvas($(id));
  if (avatarOnly && cameraStream()) paintWaiting();
  setText('avatarPrivacy', avatarOnly ? 'Request to show real camera' : 'Hide real camera immediately');
  setText('settingsPrivacyStatus', avatarOnly ? 'Private avatar active — raw camera hidden.' : 'WARNING: real camera is visible.');
  setRawFlag('settingsPrivacyStatus', !avatarOnly);
  setDecoratedText($('navPrivacy'), avatarOnly ? '◉ Avatar on' : '◉ Real camera');
  $('navPrivacy')?.setAttribute('aria-pressed', String(avatarOnly));
  // The live panel's button names what it does next, so it is no toggle:
  // "Show real camera, pressed" would say the opposite of the screen.
  setText('livePrivacy', avatarOnly ? 'Show real camera' : 'Hide camera · Avatar');
  setText('livePrivacyBadge', avatarOnly ? 'AVATAR ONLY' : 'REAL CAMERA VISIBLE');
  setRawFlag('livePrivacyBadge', !avatarOnly);
}

// Only ever makes the display private; nothing here reveals.
export function setAvatarOnly(on) {
  if (on === true) applyPrivacy(true);
}

export function closeReveal() {
  privacy.revealGeneration = null;
  const phrase = $('cameraRevealPhrase');
  if (phrase) phrase.value = '';
  const confirm = $('confirmCameraReveal');
  if (confirm) confirm.disabled = true;
  const error = $('cameraRevealError');
  if (error) error.hidden = true;
  if (isRevealOpen()) dialog().close();
}

export function lockCameraPrivacy() {
  closeReveal();
  setAvatarOnly(true);
}

export function requestCameraReveal() {
  if (isStreaming()) return;
  if (!privacy.avatarOnly) {
    lockCameraPrivacy();
    return;
  }
  if (isRevealOpen() || !dialog()) return;
  privacy.revealGeneration = cameraGeneration();
  $('cameraRevealPhrase').value = '';
  $('confirmCameraReveal').disabled = true;
  $('cameraRevealError').hidden = cameraReadyForReveal();
  dialog().showModal();
  $('cancelCameraReveal').focus();
}

function updateConfirm() {
  $('confirmCameraReveal').disabled = !(phraseMatches() && cameraReadyForReveal() && generationMatches());
}

function confirmReveal(event) {
  const allowed =
    event.isTrusted &&
    isRevealOpen() &&
    phraseMatches() &&
    generationMatches() &&
    cameraReadyForReveal() &&
    document.visibilityState === 'visible';
  if (!allowed) return;
  closeReveal();
  applyPrivacy(false);
}

export function applyMirror() {
  const box = $('mirrorAvatar');
  mirrored = box ? box.checked : true;
  document.documentElement.classList.toggle('unmirrored', !mirrored);
  write(KEYS.mirror, mirrored);
}

function setPrivacyButtonsEnabled(enabled) {
  for (const id of PRIVACY_BUTTONS) {
    const button = $(id);
    if (button) button.disabled = !enabled;
  }
}

export function initPrivacy() {
  for (const id of PRIVACY_BUTTONS) $(id)?.addEventListener('click', requestCameraReveal);
  $('cameraRevealPhrase')?.addEventListener('input', updateConfirm);
  $('cancelCameraReveal')?.addEventListener('click', closeReveal);
  $('confirmCameraReveal')?.addEventListener('click', confirmReveal);
  // Escape closes the same way as the cancel button.
  dialog()?.addEventListener('cancel', (event) => {
    event.preventDefault();
    closeReveal();
  });

  const box = $('mirrorAvatar');
  if (box) {
    box.checked = read(KEYS.mirror, true) !== false;
    box.addEventListener('change', applyMirror);
  }
  applyMirror();

  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') lockCameraPrivacy();
  });
  window.addEventListener('pagehide', lockCameraPrivacy);
  on('screen-change', lockCameraPrivacy);
  on('stream-changed', ({ on: streaming }) => {
    if (streaming) lockCameraPrivacy();
    setPrivacyButtonsEnabled(!streaming);
  });
  on('session-ended', lockCameraPrivacy);
  on('camera-changed', ({ on: running }) => {
    if (!running) lockCameraPrivacy();
  });

  setAvatarOnly(true);
  setInterval(syncPreviewStream, 200);
}
