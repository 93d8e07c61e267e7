// The Motion Lab in Settings: which pose engine, processor and model really
// run, the raw landmarks beside the smoothed display body, frame rates and
// timings, the recorded fallback failures, Retry and Copy. It keeps no state
// of its own and changes nothing of the tracking but the tracker's key on
// Retry.
import { isSettingsOpen } from '../../shell/settings.js';
import { $ } from '../../shell/util.js';
import { drawPrivateAvatar } from './avatar-paint.js';
import { display, drawHands, motionSmoother } from './avatar-display.js';
import { cameraOn, currentTracker, trackerMetrics } from '../camera/camera-link.js';
import { labCopyText, labLines } from './motion-lab-text.js';

const RAW_FRESH_MS = 300;
const WARNING_COLOUR = '#efa961';

const metricsNow = () => trackerMetrics() ?? {};
const frameRates = () => (cameraOn() ? { pose: display.poseFps, avatar: display.avatarRenderFps } : { pose: 0, avatar: 0 });

function fit(canvas, width, height) {
  if (!canvas) return null;
  if (Number.isFinite(width) && width > 0 && canvas.width !== width) canvas.width = width;
  if (Number.isFinite(height) && height > 0 && canvas.height !== height) canvas.height = height;
  return canvas.getContext('2d');
}

export function drawMotionLab(now = performance.now()) {
  if (!isSettingsOpen() || !$('motionLab')?.open) return;
  const m = metricsNow();
  const raw = cameraOn() && Array.isArray(m.raw) && now - (m.rawAt ?? 0) < RAW_FRESH_MS ? m.raw : null;
  const corrected = cameraOn() ? motionSmoother.sample(now) : null;
  const rawCanvas = $('labRawCanvas');
  const correctedCanvas = $('labCorrectedCanvas');
  const rawContext = fit(rawCanvas, m.width, m.height);
  if (rawContext) drawPrivateAvatar(rawContext, raw, rawCanvas.width, rawCanvas.height);
  const correctedContext = fit(correctedCanvas, m.width, m.height);
  if (correctedContext) {
    drawPrivateAvatar(correctedContext, corrected, correctedCanvas.width, correctedCanvas.height);
    drawHands(correctedContext, corrected, correctedCanvas.width, correctedCanvas.height, now);
  }
  const lines = labLines(m, raw, frameRates());
  $('labMetrics').textContent = lines.metrics;
  $('labFallback').textContent = lines.fallback;
  const running = $('labRunning');
  if (running.dataset.retry !== 'shown') {
    running.textContent = lines.running;
    running.style.color = lines.warning ? WARNING_COLOUR : '';
  }
}

function retry() {
  const tracker = currentTracker();
  const running = $('labRunning');
  if (tracker && cameraOn() && typeof tracker.retry === 'function') {
    tracker.retry();
    running.textContent = 'Retry requested — next frame';
  } else {
    running.textContent = 'Enable camera to retry.';
  }
  running.style.color = '';
  // Shown until the next repaint after the next frame.
  running.dataset.retry = 'shown';
  setTimeout(() => delete running.dataset.retry, 1000);
}

async function copyMetrics() {
  const button = $('labCopyMetrics');
  try {
    await navigator.clipboard.writeText(labCopyText(metricsNow(), frameRates()));
    button.textContent = 'Copied';
  } catch {
    button.textContent = 'Copy unavailable';
  }
}

export function initMotionLab() {
  $('labRetry')?.addEventListener('click', retry);
  $('labCopyMetrics')?.addEventListener('click', copyMetrics);
  setInterval(() => drawMotionLab(), 100);
}
