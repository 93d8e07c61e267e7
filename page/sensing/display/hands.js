// Detailed hands for the private avatar: an optional hand-landmark model in
// a background worker, fed small frames while the display is private, and
// drawn at the avatar's wrists. Whenever the model is missing, fails, or
// loses the hands, the pose's own finger points are drawn instead
// (hand-lines.js decides which).
//
// Every worker start belongs to the generation current at that moment;
// stopping takes a new one, so late messages of a stopped worker are ignored.
import workerProgram from './hand-worker.js' with { type: 'text' };
import { handSegments } from './hand-lines.js';
import { MODEL_STORAGE, TASKS_MAIN_MODULE, TASKS_MAIN_WASM } from '../camera/pose-engines.js';

const HAND_MODEL = `${MODEL_STORAGE}/hand_landmarker/hand_landmarker/float16/1/hand_landmarker.task`;
const LOAD_LIMIT_MS = 20000;
const FEED_GAP_MS = 140;
const FRAME_WIDTH = 480;

export const HAND_STATE = Object.freeze({
  idle: 'Pose hands',
  loading: 'Loading optional hand model',
  ready: 'Detailed hand model ready',
  tracked: 'Detailed hands tracked',
  outside: 'Hands outside view · pose fallback',
  failed: 'Detailed hands unavailable · pose fallback',
  timedOut: 'Hand model timed out · pose fallback',
});

// The worker program with the addresses it needs defined ahead of it.
export const handWorkerSource = `self.handWorkerSetup = ${JSON.stringify({ module: TASKS_MAIN_MODULE, wasm: TASKS_MAIN_WASM, model: HAND_MODEL })};\n${workerProgram}`;

export const hands = {
  handWorker: null,
  handReady: false,
  handBusy: false, // a frame is in flight
  lastFeed: 0,
  handData: [], // the last hands found, each 21 points normalised to the frame
  handTime: 0, // the pose result time of the frame they came from
  handState: HAND_STATE.idle,
  handGeneration: 0,
};

export function stopHands(state = HAND_STATE.idle) {
  hands.handGeneration += 1;
  try {
    hands.handWorker?.terminate();
  } catch {
    // already gone
  }
  hands.handWorker = null;
  hands.handReady = false;
  hands.handBusy = false;
  hands.handData = [];
  hands.handTime = 0;
  hands.handState = state;
}

// Forgets the last hands found (the worker keeps running).
export function clearHandData() {
  hands.handData = [];
  hands.handTime = 0;
}

export function startHands(wanted) {
  if (!wanted || hands.handWorker || typeof Worker === 'undefined' || typeof createImageBitmap !== 'function') return;
  const gen = hands.handGeneration;
  const current = () => gen === hands.handGeneration;
  let worker;
  try {
    const url = URL.createObjectURL(new Blob([handWorkerSource], { type: 'text/javascript' }));
    try {
      worker = new Worker(url, { type: 'module' });
    } finally {
      URL.revokeObjectURL(url);
    }
  } catch {
    stopHands(HAND_STATE.failed);
    return;
  }
  hands.handWorker = worker;
  hands.handState = HAND_STATE.loading;
  worker.onmessage = (event) => {
    if (!current()) return;
    const message = event.data ?? {};
    if (message.type === 'ready') {
      hands.handReady = true;
      hands.handState = HAND_STATE.ready;
    } else if (message.type === 'hands') {
      hands.handBusy = false;
      hands.handData = Array.isArray(message.landmarks) ? message.landmarks : [];
      hands.handTime = Number(message.timestamp) || 0;
      hands.handState = hands.handData.length ? HAND_STATE.tracked : HAND_STATE.outside;
    } else if (message.type === 'error') {
      stopHands(HAND_STATE.failed);
    }
  };
  worker.onerror = () => {
    if (current()) stopHands(HAND_STATE.failed);
  };
  worker.postMessage({ type: 'init' });
  setTimeout(() => {
    if (current() && hands.handWorker === worker && !hands.handReady) stopHands(HAND_STATE.timedOut);
  }, LOAD_LIMIT_MS);
}

// One small frame to the worker: only with the model ready, nothing in
// flight, at most every 140 ms, and only while `allowed` (hands on and the
// display private).
export function feedHands(video, time, allowed) {
  if (!allowed || !hands.handReady || hands.handBusy || !hands.handWorker) return;
  if (time - hands.lastFeed < FEED_GAP_MS || !video || video.readyState < 2 || !(video.videoWidth > 0) || !(video.videoHeight > 0)) return;
  const gen = hands.handGeneration;
  hands.handBusy = true;
  hands.lastFeed = time;
  const height = Math.round((FRAME_WIDTH * video.videoHeight) / video.videoWidth);
  createImageBitmap(video, { resizeWidth: FRAME_WIDTH, resizeHeight: height, resizeQuality: 'low' })
    .then((bitmap) => {
      if (gen !== hands.handGeneration || !hands.handWorker) {
        bitmap.close();
        return;
      }
      hands.handWorker.postMessage({ type: 'frame', bitmap, timestamp: time }, [bitmap]);
    })
    .catch(() => {
      if (gen === hands.handGeneration) hands.handBusy = false;
    });
}

export function drawHands(context, points, width, height, time, wanted) {
  if (!wanted || !context || !Array.isArray(points)) return;
  const segments = handSegments(points, hands.handData, hands.handTime, time, width, height);
  if (!segments.length) return;
  context.save();
  context.strokeStyle = '#b5c4c0';
  context.lineWidth = Math.max(1.5, height / 270);
  context.lineCap = 'round';
  context.beginPath();
  for (const [x1, y1, x2, y2] of segments) {
    context.moveTo(x1, y1);
    context.lineTo(x2, y2);
  }
  context.stroke();
  context.restore();
}
