// The display-only copy of the body the private avatar is painted from,
// without the DOM: implausible jumps of weakly seen joints are rejected
// against learned bone lengths, each joint is filtered with a
// speed-adaptive low-pass filter, joints that drop out are held briefly and
// moved on by their velocity. Counting never reads this: it uses the raw
// landmarks of each result.
import { clamp } from '../../shell/util.js';
import { avatarEdges } from './avatar-paint.js';

export const AVATAR_DEFAULTS = Object.freeze({ smooth: 82, ik: true, predict: true, hands: true });

// Stored display preferences, field by field: a field of the wrong type
// keeps its default; fields this page does not know survive.
export function avatarPrefsFrom(stored) {
  const prefs = { ...AVATAR_DEFAULTS };
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return prefs;
  for (const [field, value] of Object.entries(stored)) {
    if (field === 'smooth') {
      if (Number.isFinite(value)) prefs.smooth = clamp(value, 0, 100);
    } else if (field in AVATAR_DEFAULTS) {
      if (typeof value === 'boolean') prefs[field] = value;
    } else {
      prefs[field] = value;
    }
  }
  return prefs;
}

const VALID_MIN = -0.045;
const VALID_MAX = 1.045;
const MIN_CONFIDENCE = 0.35;
const FRESH_AFTER_MS = 350; // a joint unseen for longer starts afresh
const HOLD_MS = 270; // a joint unseen for longer is hidden
const HELD_MS = 100;
const STALE_MS = 600; // no update for longer: no body at all

const confidence = (p) => (Number.isFinite(p?.visibility) ? p.visibility : 0);

// The filter's cut-off frequency in hertz for a smoothing setting and a
// joint speed (frame heights per second).
export const cutoff = (smooth, speed) => 1.2 + (100 - smooth) * 0.085 + Math.min(24, 12 * speed);

export class MotionSmoother {
  // prefs: the live display preferences ({smooth, ik, predict}).
  constructor(prefs = AVATAR_DEFAULTS) {
    this.prefs = prefs;
    this.reset();
  }

  reset() {
    this.j = new Array(33).fill(null);
    this.last = 0;
    this.aspect = 1;
    this.bones = {};
    this.good = 0;
    this.held = 0;
    this.world = 0;
  }

  // One pose result; a result without 33 landmarks is ignored.
  update(landmarks, worldLandmarks, time, width, height) {
    if (!Array.isArray(landmarks) || landmarks.length !== 33 || !Number.isFinite(time)) return;
    const aspect = width / height;
    this.aspect = Number.isFinite(aspect) && aspect > 0 ? aspect : 1;
    this.last = time;
    this.good = 0;
    const world = Array.isArray(worldLandmarks) && worldLandmarks.length === 33 ? worldLandmarks : null;
    this.world = world ? 33 : 0;
    const valid = (p) =>
      Boolean(p) && Number.isFinite(p.x) && Number.isFinite(p.y) && p.x >= VALID_MIN && p.x <= VALID_MAX && p.y >= VALID_MIN && p.y <= VALID_MAX && confidence(p) >= MIN_CONFIDENCE;

    const rejected = new Set();
    if (this.prefs.ik) {
      // The avatar's bones are checked for outliers; the second landmark
      // of a pair is the one that can be rejected.
      for (const [a, b] of avatarEdges) {
        const pa = landmarks[a];
        const pb = landmarks[b];
        if (!valid(pa) || !valid(pb)) continue;
        const screen = Math.hypot((pa.x - pb.x) * this.aspect, pa.y - pb.y);
        const wa = world?.[a];
        const wb = world?.[b];
        const worldLength = wa && wb ? Math.hypot(wa.x - wb.x, wa.y - wb.y, (wa.z || 0) - (wb.z || 0)) : 0;
        const key = `${a}:${b}`;
        const ref = this.bones[key];
        const worldBad = Boolean(ref) && ref.world > 0.02 && worldLength > 1.65 * ref.world;
        const screenBad = Boolean(ref) && ref.screen > 0.025 && screen > 1.8 * ref.screen;
        const state = this.j[b];
        if ((worldBad || screenBad) && confidence(pb) < 0.72 && state && time - state.seen < 180) {
          rejected.add(b);
          continue;
        }
        if (confidence(pa) > 0.72 && confidence(pb) > 0.72 && screen > 0.012) {
          const next = ref ?? { screen: 0, world: 0 };
          next.screen = ref ? 0.92 * ref.screen + 0.08 * screen : screen;
          if (worldLength > 0.015) next.world = next.world > 0 ? 0.94 * next.world + 0.06 * worldLength : worldLength;
          this.bones[key] = next;
        }
      }
    }

    const smooth = clamp(Number(this.prefs.smooth) || 0, 0, 100);
    for (let i = 0; i < 33; i++) {
      const p = landmarks[i];
      if (!valid(p) || rejected.has(i)) continue;
      this.good += 1;
      const rz = Number.isFinite(p.z) ? p.z : 0;
      const s = this.j[i];
      if (!s || time - s.seen > FRESH_AFTER_MS) {
        this.j[i] = { x: p.x, y: p.y, z: rz, rx: p.x, ry: p.y, rz, vx: 0, vy: 0, vz: 0, seen: time, visibility: confidence(p) };
        continue;
      }
      const dt = clamp((time - s.seen) / 1000, 0.008, 0.2);
      const vx = (p.x - s.rx) / dt;
      const vy = (p.y - s.ry) / dt;
      const vz = (rz - s.rz) / dt;
      const speed = Math.hypot(vx * this.aspect, vy);
      const hz = cutoff(smooth, speed);
      const alpha = 1 - Math.exp(-2 * Math.PI * hz * dt);
      const velocityWeight = 1 - Math.exp(-20 * dt);
      s.vx = clamp(s.vx + (vx - s.vx) * velocityWeight, -3, 3);
      s.vy = clamp(s.vy + (vy - s.vy) * velocityWeight, -3, 3);
      s.vz = clamp(s.vz + (vz - s.vz) * velocityWeight, -3, 3);
      s.x += (p.x - s.x) * alpha;
      s.y += (p.y - s.y) * alpha;
      s.z += (rz - s.z) * alpha;
      s.rx = p.x;
      s.ry = p.y;
      s.rz = rz;
      s.seen = time;
      s.visibility = confidence(p);
    }
  }

  // 33 display points for this moment, or null when the body is stale.
  sample(time) {
    if (!this.last || !Number.isFinite(time) || time - this.last > STALE_MS) return null;
    let held = 0;
    const points = new Array(33);
    for (let i = 0; i < 33; i++) {
      const s = this.j[i];
      const age = s ? time - s.seen : Infinity;
      if (!s || age > HOLD_MS) {
        points[i] = { x: 0, y: 0, z: 0, visibility: 0 };
        continue;
      }
      if (age > HELD_MS) held += 1;
      const lead = this.prefs.predict ? Math.min(0.035, Math.max(0, age) / 1000) : 0;
      const damping = age <= HELD_MS ? 1 : Math.max(0, 1 - (age - HELD_MS) / 170);
      const k = lead * damping;
      points[i] = {
        x: s.x + s.vx * k,
        y: s.y + s.vy * k,
        z: s.z + s.vz * k,
        visibility: age > 170 ? Math.min(s.visibility, 0.45) : s.visibility,
      };
    }
    this.held = held;
    return points;
  }
}
