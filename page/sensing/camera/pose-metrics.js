// What the pose tracker actually runs and how it goes: one record for the
// page, changed only through the functions here (by the tracker and the
// per-result flow), read by the Motion Lab and its "Copy motion metrics".

function initialMetrics() {
  return {
    attempts: [], // failures recorded since the last configuration change
    backend: 'Camera off',
    delegate: '—',
    model: '—',
    inference: null, // ms of the last detection
    delivery: null, // ms from frame hand-over to result
    raw: null, // copy of the last 33 landmarks
    rawAt: 0,
    reason: '', // attempts joined by " | "
    frames: 0,
    misses: 0,
  };
}

export const trackerMetrics = { ...initialMetrics(), width: 640, height: 480 };

// Everything back to its start value but the last frame size.
export function resetTrackerMetrics(metrics = trackerMetrics) {
  Object.assign(metrics, initialMetrics());
}

// The route that runs (or is loading): backend text, and the delegate and
// model once it is up.
export function noteRoute(backend, delegate, model, metrics = trackerMetrics) {
  metrics.backend = backend;
  if (delegate !== undefined) metrics.delegate = delegate;
  if (model !== undefined) metrics.model = model;
}

// The last result's detection time and the time from hand-over to result.
export function noteTimes(inference, delivery, metrics = trackerMetrics) {
  metrics.inference = inference;
  metrics.delivery = delivery;
}

// A new configuration starts with no failures.
export function clearFailures(metrics = trackerMetrics) {
  metrics.attempts = [];
  metrics.reason = '';
}

export const FAILURE_TEXT_LIMIT = 350;

function errorText(error) {
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

// Records one failed route, e.g. "Tasks worker: MediaPipe worker timed out".
export function noteFailure(route, error, metrics = trackerMetrics) {
  metrics.attempts.push(`${route}: ${errorText(error).slice(0, FAILURE_TEXT_LIMIT)}`);
  metrics.reason = metrics.attempts.join(' | ');
}

// Called for every pose result. A pose is exactly 33 landmarks; anything
// else counts as a frame without a pose. Bad entries are copied as they are
// (a missing entry becomes an empty record), never trusted to be objects.
export function captureRawPose(landmarks, width, height, time, metrics = trackerMetrics) {
  metrics.raw = Array.isArray(landmarks) && landmarks.length === 33 ? landmarks.map((point) => ({ ...point })) : null;
  metrics.rawAt = time;
  metrics.width = width;
  metrics.height = height;
  metrics.frames += 1;
  if (metrics.raw === null) metrics.misses += 1;
}
