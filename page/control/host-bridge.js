// The training display and the desktop window: the large workout layout,
// the "Full screen" button, and the window's fullscreen state as the studio
// host reports it. The host is reached only through the window relay in the
// page head, which holds the launch token; this module talks to it with two
// document events and never sees the token.
import { on } from '../shell/hooks.js';
import { $ } from '../shell/util.js';
import { getSession } from '../workouts/session.js';
import { setSessionStatus } from '../workouts/training-screen.js';
import { applyReply, newDisplayFlags, parseReply } from './window-replies.js';
import './host-bridge.css';

const flags = newDisplayFlags();
export const displayFlags = () => ({ ...flags });

const browserFull = () => Boolean(document.fullscreenElement);
const hasSession = () => getSession() !== null;
const isBig = () => flags.trainingDisplay || flags.bridgeFull || browserFull();

function sessionStatus(text) {
  if (hasSession()) setSessionStatus(text);
}

export function bridgeSend(action) {
  document.dispatchEvent(new CustomEvent('lumaret-fullscreen-request', { detail: action }));
}

export function bridgeStatus(text) {
  const line = $('fullscreenBridgeStatus');
  if (!line) return;
  line.textContent = text;
  line.dataset.ready = String(flags.bridgeReady);
}

export function syncDisplay() {
  const big = isBig();
  const button = $('fullScreen');
  if (!button) return;
  button.textContent = big ? 'Normal screen' : 'Full screen';
  button.setAttribute('aria-pressed', String(big));
}

function showTrainingLayout(on) {
  flags.trainingDisplay = on;
  document.documentElement.classList.toggle('training-display', on);
}

// on: the large layout; tryNative: also ask for a fullscreen window;
// fromVoice: asked for by a voice command.
export function setTrainingDisplay(on, tryNative = false, fromVoice = false) {
  showTrainingLayout(Boolean(on));
  syncDisplay();
  if (!on) {
    if (browserFull()) document.exitFullscreen?.().catch(() => {});
    if (flags.bridgeFull || flags.bridgeRequested) bridgeSend('exit');
    return;
  }
  if (!tryNative) return;
  // The studio host serves the page over plain HTTP, so a page loaded that
  // way asks the host even before its first answer.
  if (flags.bridgeReady || location.protocol === 'http:') {
    flags.bridgeRequested = true;
    bridgeSend('enter');
    return;
  }
  if (fromVoice) {
    sessionStatus('Desktop connection is not ready. Try again in a moment.');
    return;
  }
  const root = document.documentElement;
  if (!browserFull() && document.fullscreenEnabled && root.requestFullscreen) {
    root.requestFullscreen().catch(() => sessionStatus('Large page only. Press F11 for browser fullscreen.'));
  }
}

function onReply(event) {
  const reply = parseReply(event.detail);
  if (!reply) return;
  const shown = applyReply(flags, reply, hasSession());
  bridgeStatus(shown.settings);
  if (shown.displayOff) showTrainingLayout(false);
  if (shown.session !== null) setSessionStatus(shown.session);
  if (shown.sync) syncDisplay();
}

function checkConnection() {
  bridgeStatus('Checking desktop fullscreen…');
  bridgeSend('status');
  setTimeout(() => {
    if (!flags.bridgeReady) bridgeStatus('Desktop window not ready. Check connection again.');
  }, 700);
}

export function initHostBridge() {
  document.addEventListener('lumaret-fullscreen-response', onReply);
  $('fullScreen')?.addEventListener('click', () => setTrainingDisplay(!isBig(), true));
  $('checkFullscreenBridge')?.addEventListener('click', checkConnection);
  document.addEventListener('fullscreenchange', () => {
    if (!browserFull() && !flags.bridgeFull) showTrainingLayout(false);
    syncDisplay();
  });
  // Leaving the training screen or ending the session ends the large layout.
  on('screen-change', ({ name, from }) => {
    if (from === 'session' && name !== 'session') setTrainingDisplay(false);
  });
  on('session-ended', () => setTrainingDisplay(false));
  syncDisplay();
  setTimeout(checkConnection, 350);
}
