// The motion-capture display: the page's one display copy of the body
// (`motionSmoother`, fed by every pose result), the avatar painted from it on
// every animation frame while the display is private, the display
// preferences and their controls, and the hand worker's lifecycle. The stream
// publisher and the Motion Lab read the same smoother. Counting never reads
// it.
import { on } from '../../shell/hooks.js';
import { isScreenVisible } from '../../shell/screens.js';
import { isSettingsOpen } from '../../shell/settings.js';
import { KEYS, read, write } from '../../shell/storage.js';
import { $ } from '../../shell/util.js';
import { countInWindow } from '../rate-window.js';
import { setText } from '../set-text.js';
import { drawPrivateAvatar } from './avatar-paint.js';
import { cameraOn, frameStartedAt, trackerMetrics } from '../camera/camera-link.js';
import { clearHandData, drawHands as paintHands, feedHands, hands, startHands, stopHands } from './hands.js';
import { avatarPrefsFrom, MotionSmoother } from './motion-smoother.js';
import { isAvatarOnly, isMirrored } from './privacy.js';

export const avatarPrefs = avatarPrefsFrom(read(KEYS.motionDisplay, null));
export const motionSmoother = new MotionSmoother(avatarPrefs);

const PAINT_GAP_MS = 15;
const STATUS_GAP_MS = 350;
const CAMERA_CHECK_MS = 250;
const CAMERA_OFF = 'Camera off';

export const display = {
  poseFps: 0, // pose results per second, as the last result came with it
  avatarRenderFps: 0,
  paints: 0, // paints in the current window
  window: 0, // the window's start
  lastPaint: 0,
  lastStatus: 0,
  callbackMs: 0, // the last inference time
};

function savePrefs() {
  // Fields this page does not know (from a newer version) survive the write.
  write(KEYS.motionDisplay, avatarPrefs);
}

// Forgets the body and the last hands: the next result starts afresh.
export function resetAvatarDisplay() {
  motionSmoother.reset();
  clearHandData();
}

export function drawHands(context, points, width, height, time) {
  paintHands(context, points, width, height, time, avatarPrefs.hands);
}

// One pose result: the smoother, the inference time, and a frame for the
// hand worker.
function captureMotion({ landmarks, world, width, height, at, fps }) {
  display.poseFps = Number(fps) || 0;
  motionSmoother.update(landmarks, world, at, width, height);
  const inference = trackerMetrics()?.inference;
  const started = frameStartedAt();
  display.callbackMs = Number.isFinite(inference) ? inference : started > 0 && Number.isFinite(at) ? Math.max(0, at - started) : 0;
  feedHands($('coachVideo'), at, avatarPrefs.hands && isAvatarOnly());
}

const rendered = (node) => Boolean(node) && node.getClientRects().length > 0;

function countPaint(time) {
  const sofar = { rate: display.avatarRenderFps, count: display.paints, start: display.window };
  ({ rate: display.avatarRenderFps, count: display.paints, start: display.window } = countInWindow(sofar, time));
}

export function statusLine(time, points) {
  const since = motionSmoother.last ? `${Math.round(Math.max(0, time - motionSmoother.last))} ms since pose` : 'no pose';
  return `${points ? 'Tracking' : 'Waiting for body'} · ${Math.round(display.poseFps)} AI FPS / ${Math.round(display.avatarRenderFps)} avatar FPS · ${since} · ${Math.round(display.callbackMs)} ms inference callback · ${motionSmoother.held} held joints · ${hands.handState}`;
}

function setStatus(text) {
  for (const id of ['avatarMotionStatus', 'avatarLiveStatus']) setText(id, text);
}

export function drawAvatarFrame(time) {
  if (!cameraOn() || !isAvatarOnly() || time - display.lastPaint < PAINT_GAP_MS) return;
  const live = $('livePose');
  const settings = $('poseOverlay');
  const liveShown = isScreenVisible('session') && rendered(live);
  const settingsShown = isSettingsOpen() && Boolean(settings);
  const target = liveShown ? live : settingsShown ? settings : null;
  if (!target || target.width < 2 || target.height < 2) return;
  display.lastPaint = time;
  const points = motionSmoother.sample(time);
  const context = target.getContext('2d');
  drawPrivateAvatar(context, points, target.width, target.height, { mirrored: isMirrored() });
  drawHands(context, points, target.width, target.height, time);
  if (liveShown && settingsShown && settings.width >= 2 && settings.height >= 2) {
    settings.getContext('2d').drawImage(live, 0, 0, settings.width, settings.height);
  }
  countPaint(time);
  if (time - display.lastStatus >= STATUS_GAP_MS) {
    display.lastStatus = time;
    setStatus(statusLine(time, points));
  }
}

// The avatar is painted on animation frames only while the camera runs: a
// frame asked for with nothing to paint still makes the browser draw the page.
let framesRunning = false;

function frame(time) {
  if (!cameraOn()) {
    framesRunning = false;
    return;
  }
  try {
    drawAvatarFrame(time);
  } finally {
    requestAnimationFrame(frame);
  }
}

function startFrames() {
  if (framesRunning) return;
  framesRunning = true;
  requestAnimationFrame(frame);
}

function bindControls() {
  const slider = $('avatarSmoothing');
  const label = $('avatarSmoothLabel');
  const showSmooth = () => {
    if (label) label.textContent = `${Math.round(avatarPrefs.smooth)}%`;
  };
  if (slider) {
    slider.value = String(avatarPrefs.smooth);
    slider.addEventListener('input', () => {
      avatarPrefs.smooth = Number(slider.value);
      savePrefs();
      showSmooth();
    });
  }
  showSmooth();
  for (const [id, field] of [['avatarCorrection', 'ik'], ['avatarPredict', 'predict'], ['avatarHands', 'hands']]) {
    const box = $(id);
    if (!box) continue;
    box.checked = avatarPrefs[field];
    box.addEventListener('change', () => {
      avatarPrefs[field] = box.checked;
      savePrefs();
      if (field !== 'hands') return;
      if (box.checked && cameraOn()) startHands(true);
      else if (!box.checked) stopHands();
    });
  }
  $('avatarReset')?.addEventListener('click', () => {
    resetAvatarDisplay();
    setText('avatarMotionStatus', 'Motion filter reset · waiting for next camera frame.');
    display.lastStatus = performance.now();
  });
}

export function initAvatarDisplay() {
  bindControls();
  on('pose-result', captureMotion);
  on('privacy-changed', resetAvatarDisplay);
  on('pose-config-changed', resetAvatarDisplay);
  on('camera-changed', ({ on: running }) => {
    // Every start measures the pose rate afresh.
    display.poseFps = 0;
    if (running) {
      startHands(avatarPrefs.hands);
      startFrames();
      return;
    }
    stopHands();
    resetAvatarDisplay();
    setStatus(CAMERA_OFF);
  });
  // The camera record may be turned on without the announcement (a test's
  // stand-in camera does): a timer that finds it on starts the loop.
  setInterval(() => {
    if (cameraOn()) startFrames();
  }, CAMERA_CHECK_MS);
  if (cameraOn()) startFrames();
}
