// The overlay's rules that need no document: which replies count, how poses
// blend, where the figure goes and what the cards say. The build inlines
// this file into the page (without its export keywords); Node tests import
// it as a module.

export const POLL_DELAY = 55;
export const BLEND_MS = 65;
export const POLL_TIMEOUT_MS = 2000;
// After the push channel failed, polling carries on alone for this long
// before the channel is tried again.
export const STREAM_RETRY_MS = 5000;
export const LINE = '#c4d1ca';
export const LIME = '#d5f85a';

// Skeleton lines as pairs of landmark indices.
export const EDGES = [
  [11, 12], [11, 13], [13, 15], [12, 14], [14, 16], [11, 23], [12, 24], [23, 24], [23, 25], [25, 27],
  [24, 26], [26, 28], [27, 31], [28, 32], [15, 17], [15, 19], [15, 21], [16, 18], [16, 20], [16, 22],
];

export function newState() {
  return { snapshot: null, lastPollAt: -Infinity, previous: null, lastPose: null, poseAt: 0, lastSeq: -1 };
}

// A successful poll: only a new seq moves the poses and the snapshot on.
// Returns whether the cards must be shown again.
export function acceptReply(state, reply, now) {
  state.lastPollAt = now;
  if (reply.seq === state.lastSeq) return false;
  state.lastSeq = reply.seq;
  state.previous = state.lastPose;
  state.lastPose = Array.isArray(reply.joints) ? reply.joints : null;
  state.poseAt = now;
  state.snapshot = reply;
  return true;
}

// A failed poll forgets everything it knew.
export function dropReply(state) {
  state.snapshot = null;
  state.previous = null;
  state.lastPose = null;
  state.lastSeq = -1;
}

// What the cards show for a snapshot (or none).
export function cardTexts(snapshot) {
  const s = snapshot || {};
  const next = Array.isArray(s.next) ? s.next : [];
  return {
    bpm: s.bpm > 0 ? String(s.bpm) : '\u2014',
    phase: s.phase || 'Workout',
    exercise: s.exercise || 'Waiting for session',
    reps: s.reps || '\u2014',
    queue: next.map((item) => ({ name: String(item?.name ?? ''), target: String(item?.target ?? '') })),
  };
}

// Which of the four visible states a frame is in: 'waiting' (no studio),
// 'camera-off', 'no-pose' or 'drawing'.
export function frameState(state, now) {
  if (!state.snapshot || now - state.lastPollAt > POLL_TIMEOUT_MS) return 'waiting';
  if (!state.snapshot.camera) return 'camera-off';
  if (!state.lastPose) return 'no-pose';
  return 'drawing';
}

export const STATUS_TEXT = {
  waiting: 'Waiting for Kinovent\u2026',
  'camera-off': 'Camera off',
  'no-pose': 'Waiting for body tracking\u2026',
  drawing: '',
};

// The pose f of the way from the previous pose to the latest one.
export function blendPose(previous, latest, f) {
  return latest.map((point, i) => {
    if (!point) return null;
    const from = previous && previous[i];
    if (!from) return point;
    return { x: from.x + (point.x - from.x) * f, y: from.y + (point.y - from.y) * f, v: point.v };
  });
}

export function blendFraction(now, poseAt) {
  return Math.min(1, Math.max(0, (now - poseAt) / BLEND_MS));
}

// The camera frame inside the drawing area (left 69% by 87% of the
// viewport), centred across the area and down the whole height.
export function frameBox(width, height, aspect) {
  const r = aspect || 16 / 9;
  const areaW = width * 0.69;
  const areaH = height * 0.87;
  const fw = Math.min(areaW, areaH * r);
  const fh = fw / r;
  return { areaW, areaH, fw, fh, ox: (areaW - fw) / 2, oy: (height - fh) / 2, unit: Math.max(2, fh / 145) };
}

export function counts(point) {
  return (
    !!point &&
    point.v > 0.24 &&
    point.x >= -0.1 && point.x <= 1.1 &&
    point.y >= -0.1 && point.y <= 1.1
  );
}

export function toScreen(point, box, mirror) {
  const x = mirror ? 1 - point.x : point.x;
  return { x: box.ox + x * box.fw, y: box.oy + point.y * box.fh };
}

// Screen positions of the points that count, by index (null elsewhere).
export function screenPoints(pose, box, mirror) {
  return pose.map((p) => (counts(p) ? toScreen(p, box, mirror) : null));
}

const mid = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });
const dist = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);

// The head circle and its neck line from screen points, or null.
export function headFor(points, fh) {
  const l = points[11], r = points[12];
  if (!l && !r) return null;
  const shoulder = l && r ? mid(l, r) : l || r;
  const hip = points[23] && points[24] ? mid(points[23], points[24]) : null;
  let centre = points[0] || null;
  if (!centre && hip) {
    centre = { x: shoulder.x + 0.45 * (shoulder.x - hip.x), y: shoulder.y + 0.45 * (shoulder.y - hip.y) };
  }
  if (!centre) return null;
  const length = hip ? dist(hip, shoulder) : 0.2 * fh;
  const radius = Math.max(0.018 * fh, Math.min(0.08 * fh, 0.23 * length));
  const d = dist(shoulder, centre);
  const neckEnd = d > radius
    ? { x: centre.x - ((centre.x - shoulder.x) * radius) / d, y: centre.y - ((centre.y - shoulder.y) * radius) / d }
    : centre;
  return { centre, radius, neckFrom: shoulder, neckTo: neckEnd };
}

// Everything one frame draws, as plain data: lines, the head and the dots.
export function figure(points, box) {
  const lines = [];
  for (const [a, b] of EDGES) if (points[a] && points[b]) lines.push([points[a], points[b]]);
  const dots = [];
  for (let i = 11; i <= 32; i++) if (points[i]) dots.push(points[i]);
  return { lines, head: headFor(points, box.fh), dots };
}
