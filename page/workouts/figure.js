// The demonstration figure's geometry, free of any canvas: the cycle clock,
// pose interpolation, the orthographic projection and the depth-sorted draw
// list. demo.js draws what this module computes.
import { bones } from './catalogue.js';

export const VIEW_LIMITS = Object.freeze({ pitchMin: -0.45, pitchMax: 1.15, zoomMin: 0.65, zoomMax: 2.2 });
export const START_VIEW = Object.freeze({ yaw: 0.65, pitch: 0.13, zoom: 1 });
// Parts more than this far behind the rotation centre are drawn dimmer.
const BEHIND = -0.15;

export const COLOURS = Object.freeze({
  grid: '#293334',
  wall: '#475351',
  bone: '#c3d1cc',
  boneBehind: '#778989',
  joint: '#d5f85a',
  jointBehind: '#91ad48',
  head: '#1e2a29',
  jointOutline: '#101516',
  accent: '#d5f85a',
});

// The cycle position after dt ms. A long gap (a background tab) advances the
// cycle by 50 ms only, so the figure resumes smoothly.
export function advancePhase(phase, dt, speed, duration) {
  const step = Math.min(50, Math.max(0, dt)) * speed / duration;
  return (phase + step) % 1;
}

// The pose at a cycle position: eased blend between two neighbouring frames.
export function interpolate(frames, phase) {
  const n = frames.length;
  if (n === 1) return frames[0];
  const p = phase * (n - 1);
  const i = Math.floor(p);
  const k = Math.min(i + 1, n - 1);
  const a = p - i;
  const e = a * a * (3 - 2 * a);
  const from = frames[i];
  const to = frames[k];
  return from.map((pt, j) => [pt[0] + (to[j][0] - pt[0]) * e, pt[1] + (to[j][1] - pt[1]) * e, pt[2] + (to[j][2] - pt[2]) * e]);
}

// Pixels per figure unit; the training screen's large figure gets a little
// more height.
export function figureScale(w, h, zoom, live) {
  return Math.min(w / 2.9, h / (live ? 2.35 : 2.85)) * zoom;
}

// A projector for one view: returns [screenX, screenY, depth], depth larger
// nearer the viewer.
export function projector({ w, h, s, yaw, pitch }) {
  const cy = Math.cos(yaw), sy = Math.sin(yaw), cp = Math.cos(pitch), sp = Math.sin(pitch);
  return ([x, y, z]) => {
    const rx = x * cy - z * sy;
    const rz = x * sy + z * cy;
    const yc = y - 0.95;
    return [w / 2 + rx * s, 0.54 * h - (yc * cp - rz * sp) * s, yc * sp + rz * cp];
  };
}

// Floor grid: seven lines each way on the floor plane.
export const gridLines = Object.freeze(
  [-3, -2, -1, 0, 1, 2, 3].flatMap((n) => [
    [[0.4 * n, 0, -1.2], [0.4 * n, 0, 1.2]],
    [[-1.2, 0, 0.4 * n], [1.2, 0, 0.4 * n]],
  ]),
);

// A wall behind ("back") or in front of ("front") the figure.
export function wallLines(wallType) {
  if (wallType !== 'back' && wallType !== 'front') return [];
  const z = wallType === 'back' ? -0.18 : 0.85;
  const lines = [];
  for (let n = -2; n <= 2; n++) lines.push([[0.35 * n, 0, z], [0.35 * n, 1.8, z]]);
  for (let n = 0; n <= 6; n++) lines.push([[-0.7, 0.3 * n, z], [0.7, 0.3 * n, z]]);
  return lines;
}

// Painter's algorithm: one entry per bone (mean depth of its joints) and per
// joint, farthest first; equal depths keep bones before joints, in list order.
export function drawList(projected) {
  const entries = bones.map(([a, b], order) => ({ kind: 'bone', a, b, depth: (projected[a][2] + projected[b][2]) / 2, order }));
  projected.forEach((p, i) => entries.push({ kind: 'joint', i, depth: p[2], order: bones.length + i }));
  return entries.sort((x, y) => x.depth - y.depth || x.order - y.order);
}

export const boneColour = (depth) => (depth < BEHIND ? COLOURS.boneBehind : COLOURS.bone);
export const jointFill = (i, depth) => (i === 0 ? COLOURS.head : depth < BEHIND ? COLOURS.jointBehind : COLOURS.joint);
