// Learned motions and arm circles, without the DOM: the body features a
// pattern can be taught on, threshold crossing, the arm excursion, and the
// choice of a pattern from a taught recording. Only numbers go in and out.
import { SIDES } from './rep-state.js';

export const LEARN_KINDS = Object.freeze(['circle', 'jack', 'squat', 'push', 'pike', 'sit', 'lunge']);
export const ARM_KEYS = Object.freeze(['L wrist height', 'R wrist height', 'L wrist depth', 'R wrist depth']);
export const ARM_CIRCLES = 'Arm circles';

// Arm circles without a taught pattern: the excursion needed and the
// shortest time between two counted circles, by rep sensitivity.
export const ARM_SENSITIVITY = Object.freeze({
  normal: { span: 0.24, minMs: 700 },
  high: { span: 0.17, minMs: 550 },
  strict: { span: 0.34, minMs: 900 },
});
export const armSettings = (sensitivity) => ARM_SENSITIVITY[sensitivity] ?? ARM_SENSITIVITY.normal;

function usable(p) {
  if (!p || !Number.isFinite(p.x) || !Number.isFinite(p.y)) return false;
  const visibility = p.visibility ?? 1;
  return visibility > 0.22 && p.x > -0.03 && p.x < 1.03 && p.y > -0.03 && p.y < 1.03;
}

const dist = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);

// Angle at b in degrees, 0 to 180.
function angle(a, b, c) {
  const ux = a.x - b.x;
  const uy = a.y - b.y;
  const vx = c.x - b.x;
  const vy = c.y - b.y;
  const cos = (ux * vx + uy * vy) / Math.max(1, Math.hypot(ux, uy) * Math.hypot(vx, vy));
  return (Math.acos(Math.min(1, Math.max(-1, cos))) * 180) / Math.PI;
}

// Feature name -> value for a motion kind, in pixels of the frame (depth on
// the width's scale), normalised by the torso. Only features whose joints
// are usable appear.
export function motionFeatures(kind, landmarks, width, height) {
  const out = {};
  if (!Array.isArray(landmarks) || !(width > 0) || !(height > 0)) return out;
  const point = (i) => {
    const p = landmarks[i];
    if (!usable(p)) return null;
    return { x: p.x * width, y: p.y * height, z: (Number.isFinite(p.z) ? p.z : 0) * width };
  };
  const put = (name, value) => {
    if (Number.isFinite(value)) out[name] = value;
  };
  for (const j of SIDES) {
    const side = j.name;
    const shoulder = point(j.shoulder);
    const hip = point(j.hip);
    if (!shoulder || !hip) continue;
    const scale = dist(shoulder, hip);
    if (scale < 12) continue;
    const wrist = point(j.wrist);
    const elbow = point(j.elbow);
    const knee = point(j.knee);
    const ankle = point(j.ankle);
    if (kind === 'circle' || kind === 'jack') {
      if (wrist) {
        put(`${side} wrist height`, (wrist.y - shoulder.y) / scale);
        put(`${side} wrist depth`, (wrist.z - shoulder.z) / scale);
        put(`${side} wrist reach`, Math.abs(wrist.x - shoulder.x) / scale);
        if (elbow) put(`${side} elbow height`, (elbow.y - shoulder.y) / scale);
      }
    } else if (kind === 'squat' || kind === 'lunge') {
      if (knee && ankle) put(`${side} knee angle`, angle(hip, knee, ankle) / 180);
    } else if (kind === 'push' || kind === 'pike') {
      if (elbow && wrist) put(`${side} elbow angle`, angle(shoulder, elbow, wrist) / 180);
      if (wrist) put(`${side} shoulder height`, (wrist.y - shoulder.y) / scale);
    } else if (kind === 'sit') {
      put(`${side} torso tilt`, (hip.y - shoulder.y) / scale);
    }
  }
  if (kind === 'jack') {
    const [la, ra, ls, rs] = [27, 28, 11, 12].map(point);
    if (la && ra && ls && rs) put('feet spread', dist(la, ra) / Math.max(12, dist(ls, rs)));
  }
  return out;
}

export const newCycle = () => ({ origin: 0, crossed: false, last: null });

// One value through the two thresholds. A cycle is origin -> opposite ->
// origin, counted on the return unless it comes sooner than `delay` ms
// after the last counted one. The band between lo and hi is a dead zone.
export function cycleStep(state, value, lo, hi, time, delay = 260) {
  if (!Number.isFinite(value)) return false;
  const zone = value <= lo ? -1 : value >= hi ? 1 : 0;
  if (zone === 0) return false;
  if (!state.origin) {
    state.origin = zone;
    return false;
  }
  if (zone !== state.origin) {
    state.crossed = true;
    return false;
  }
  if (!state.crossed) return false;
  state.crossed = false;
  if (state.last === null || state.last === undefined || time - state.last >= delay) {
    state.last = time;
    return true;
  }
  return false;
}

// Values of one feature over the samples, with their times.
function series(samples, name) {
  const out = [];
  for (const s of samples) {
    const v = s?.f?.[name];
    if (Number.isFinite(v)) out.push({ t: s.t, v });
  }
  return out;
}

const percentile = (sorted, p) => sorted[Math.floor(sorted.length * p)];

// The pattern for a taught recording ({t, f} samples), or null when no
// feature swings clearly two to five times. Arm circles have their own.
export function buildPattern(samples, kind) {
  if (kind === 'circle') return buildArmPattern(samples);
  const list = Array.isArray(samples) ? samples : [];
  const names = [];
  for (const s of list) for (const name of Object.keys(s?.f ?? {})) if (!names.includes(name)) names.push(name);
  let best = null;
  for (const key of names) {
    const values = series(list, key);
    if (values.length < 12 || values.length < list.length * 0.6) continue;
    const sorted = values.map((x) => x.v).sort((a, b) => a - b);
    const min = percentile(sorted, 0.08);
    const span = percentile(sorted, 0.92) - min;
    if (span < 0.075) continue;
    const lo = min + 0.28 * span;
    const hi = min + 0.72 * span;
    const state = newCycle();
    let hits = 0;
    for (const { t, v } of values) if (cycleStep(state, v, lo, hi, t, 300)) hits++;
    if (hits < 2 || hits > 5) continue;
    let score = key.includes('angle') ? span / 0.5 : span;
    if (hits === 3) score *= 1.5;
    if (key.includes('depth')) score *= 0.75;
    if (!best || score > best.score) best = { key, lo, hi, score, hits };
  }
  return best;
}

export const newArmState = () => ({ prev: null, smooth: 0, anchor: 0, anchorAt: 0, extreme: 0, moveAt: 0, outAt: 0, dir: 0, phase: 'Ready', lastCount: null });

function reanchor(state, v, time) {
  state.anchor = v;
  state.anchorAt = time;
  state.moveAt = 0;
  state.dir = 0;
  state.phase = 'Ready';
}

// One value of one wrist feature: true when it completes a counted
// excursion (out by at least `span` from the resting anchor and back).
export function armStep(state, value, time, span, minMs) {
  if (!Number.isFinite(value)) return false;
  if (state.prev === null || time - state.prev > 400) {
    state.prev = time;
    state.smooth = value;
    state.extreme = value;
    reanchor(state, value, time);
    return false;
  }
  const dt = time - state.prev;
  state.prev = time;
  state.smooth += (value - state.smooth) * (1 - Math.exp(-Math.max(1, dt) / 65));
  const v = state.smooth;
  if (state.dir === 0) {
    const d = Math.abs(v - state.anchor);
    if (d >= 0.2 * span && !state.moveAt) state.moveAt = time;
    else if (d < 0.1 * span) state.moveAt = 0;
    if (d >= span) {
      state.dir = Math.sign(v - state.anchor);
      state.extreme = v;
      state.outAt = time;
      state.phase = 'Return to start';
    } else if (d < 0.22 * span && time - state.anchorAt > 1800) {
      reanchor(state, v, time);
    }
    return false;
  }
  if (state.dir * (v - state.extreme) > 0) state.extreme = v;
  const travel = state.dir * (state.extreme - state.anchor);
  const returned = state.dir * (state.extreme - v);
  const near = state.dir * (v - state.anchor) <= 0.2 * span;
  if (time - state.anchorAt > 10000) {
    reanchor(state, v, time);
    return false;
  }
  if (near && returned >= 0.8 * span && travel >= span && time - state.outAt >= 100) {
    const since = time - (state.moveAt || state.anchorAt);
    const counts = since >= 0.8 * minMs && (state.lastCount === null || time - state.lastCount >= minMs);
    reanchor(state, v, time);
    if (counts) state.lastCount = time;
    return counts;
  }
  return false;
}

// The arm-circle pattern: the wrist feature that shows exactly three clear
// excursions, or null.
export function buildArmPattern(samples) {
  const list = Array.isArray(samples) ? samples : [];
  let best = null;
  for (const key of ARM_KEYS) {
    const values = series(list, key);
    if (values.length < 20 || values.length < list.length * 0.8) continue;
    const sorted = values.map((x) => x.v).sort((a, b) => a - b);
    const lo = percentile(sorted, 0.08);
    const hi = percentile(sorted, 0.92);
    const range = hi - lo;
    if (range < 0.16) continue;
    const span = Math.max(0.14, 0.62 * range);
    const state = newArmState();
    let hits = 0;
    for (const { t, v } of values) if (armStep(state, v, t, span, 600)) hits++;
    if (hits !== 3) continue;
    const score = key.includes('depth') ? range * 0.6 : range;
    if (!best || score > best.score) best = { key, lo, hi, span, score, hits, version: 2 };
  }
  return best;
}

// A stored pattern as it can be used, or null. Without a text key and two
// numeric thresholds it cannot count anything; optional numbers of the
// wrong type are left out. The stored entry itself stays as it was.
export function usablePattern(p) {
  if (!p || typeof p !== 'object' || Array.isArray(p) || typeof p.key !== 'string' || !Number.isFinite(p.lo) || !Number.isFinite(p.hi)) return null;
  const pattern = { key: p.key, lo: p.lo, hi: p.hi };
  for (const field of ['span', 'score', 'hits', 'version']) if (Number.isFinite(p[field])) pattern[field] = p[field];
  return pattern;
}

// Arm-circle patterns from before the excursion counter (no version 2)
// cannot be used; they are removed once at page start.
export function withoutOldArmPattern(stored) {
  if (!stored || typeof stored !== 'object' || Array.isArray(stored) || !(ARM_CIRCLES in stored)) return null;
  if (stored[ARM_CIRCLES]?.version === 2) return null;
  const rest = { ...stored };
  delete rest[ARM_CIRCLES];
  return rest;
}
