// What the repetition counter must hold to, as a suite of perturbations: every
// recorded set of real people (tests/fixtures/real-motion, and
// ../shared/real-motion read from there when present) and every synthetic
// exercise sequence, transformed as cameras, bodies and engines change them,
// must still count exactly (what a transform makes unknowable is taken off
// its expected count); the lead-ins (lead-ins.mjs and ones made from the
// real sets' rest poses) and every start position held with tracking noise
// must count nothing for any counted exercise, at every sensitivity. One
// pass over everything gives the table the unit test checks and the
// benchmark prints.
import fs from 'node:fs';
import { LEG_KINDS } from '../../page/sensing/counting/counting.js';
import { SENSITIVITIES, START_POSITIONS } from '../../page/sensing/counting/rep-state.js';
import { plank, standing } from '../../page/workouts/catalogue.js';
import { coachKinds } from '../../page/workouts/coach-count.js';
import { gettingUp, LEAD_INS } from './lead-ins.mjs';
import { realMotion } from './real-motion.mjs';
import { countInNode, EXERCISES, filmed, rng, sequence, VARIANTS } from './synthetic-landmarks.mjs';

// Left/right landmark pairs of the engine's body model.
const PAIRS = [[1, 4], [2, 5], [3, 6], [7, 8], [9, 10], [11, 12], [13, 14], [15, 16], [17, 18], [19, 20], [21, 22],
  [23, 24], [25, 26], [27, 28], [29, 30], [31, 32]];
const MIRROR = Array.from({ length: 33 }, (_, i) => i);
for (const [a, b] of PAIRS) [MIRROR[a], MIRROR[b]] = [b, a];

// The limbs of each side: root joint, then the joints along the limb, then
// the points carried with its end (hand or foot).
const LIMBS = {
  L: [[11, [13, 15], [17, 19, 21]], [23, [25, 27], [29, 31]]],
  R: [[12, [14, 16], [18, 20, 22]], [24, [26, 28], [30, 32]]],
};

const gauss = (random) => Math.sqrt(-2 * Math.log(1 - random())) * Math.cos(2 * Math.PI * random());

// Each frame's landmarks (and world landmarks) mapped by f(list, frame, world?).
function mapFrames(seq, f) {
  return {
    ...seq,
    frames: seq.frames.map((frame, i) => {
      const out = { ...frame, landmarks: Array.isArray(frame.landmarks) ? f(frame.landmarks, i, false) : frame.landmarks };
      if (Array.isArray(frame.worldLandmarks)) out.worldLandmarks = f(frame.worldLandmarks, i, true);
      return out;
    }),
  };
}

// Mirrored left/right: the picture flipped, so every left landmark is the
// body's right one.
function mirrored(seq) {
  return mapFrames(seq, (list, _i, world) => MIRROR.map((j) => ({ ...list[j], x: world ? -list[j].x : 1 - list[j].x })));
}

// The side farther from the camera (larger depth of its shoulder and hip
// over the set), or null when the body faces the camera.
export function farSide(seq) {
  let gap = 0;
  let n = 0;
  for (const f of seq.frames) {
    const l = f.landmarks;
    if (!Array.isArray(l) || !l[11] || !l[12] || !l[23] || !l[24]) continue;
    gap += (l[11].z + l[23].z) - (l[12].z + l[24].z);
    n += 1;
  }
  if (!n || Math.abs(gap / n) < 0.15) return null;
  return gap > 0 ? 'L' : 'R';
}

// In pixels (world landmarks as they are) and back.
const toPx = (seq, world) => (p) => (world ? [p.x, p.y, p.z] : [p.x * seq.width, p.y * seq.height, p.z * seq.width]);
const fromPx = (seq, world, p, [x, y, z]) => (world ? { ...p, x, y, z } : { ...p, x: x / seq.width, y: y / seq.height, z: z / seq.width });
const minus = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const plus = (a, b) => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const times = (a, k) => [a[0] * k, a[1] * k, a[2] * k];
const norm = (a) => Math.hypot(a[0], a[1], a[2]);

// The far side's arm and leg held straight all through, pointing as they
// did in the first frame with a body (as the engine reports a hidden limb).
function farFrozen(seq) {
  const side = farSide(seq);
  const first = seq.frames.find((f) => Array.isArray(f.landmarks));
  if (!side || !first) return null;
  const shapes = (list, world) => {
    const p = toPx(seq, world);
    return LIMBS[side].map(([rootJ, [midJ, endJ], carried]) => {
      const rootAt = p(list[rootJ]), mid = p(list[midJ]), end = p(list[endJ]);
      const upper = norm(minus(mid, rootAt)), lower = norm(minus(end, mid));
      const dir = times(minus(end, rootAt), 1 / Math.max(1e-9, norm(minus(end, rootAt))));
      return { upper, lower, dir, carried: carried.map((c) => minus(p(list[c]), end)) };
    });
  };
  const reference = { false: shapes(first.landmarks, false), true: first.worldLandmarks ? shapes(first.worldLandmarks, true) : null };
  return mapFrames(seq, (list, _i, world) => {
    const p = toPx(seq, world);
    const out = list.map((q) => ({ ...q }));
    LIMBS[side].forEach(([rootJ, [midJ, endJ], carried], k) => {
      const ref = reference[world][k];
      const rootAt = p(list[rootJ]);
      const mid = plus(rootAt, times(ref.dir, ref.upper));
      const end = plus(rootAt, times(ref.dir, ref.upper + ref.lower));
      out[midJ] = fromPx(seq, world, list[midJ], mid);
      out[endJ] = fromPx(seq, world, list[endJ], end);
      carried.forEach((c, m) => (out[c] = fromPx(seq, world, list[c], plus(end, ref.carried[m]))));
    });
    return out;
  });
}

const farJoints = (side) => LIMBS[side].flatMap(([, along, carried]) => [...along, ...carried]);

// The far side's limbs seen poorly: visibility 0.1.
function farHidden(seq) {
  const side = farSide(seq);
  if (!side) return null;
  const joints = new Set(farJoints(side));
  return mapFrames(seq, (list, _i, world) => (world ? list : list.map((q, j) => (joints.has(j) ? { ...q, visibility: 0.1 } : q))));
}

// The far side's limbs jittering: noise of 1.2 % of the frame's width.
function farJittered(seq) {
  const side = farSide(seq);
  if (!side) return null;
  const joints = new Set(farJoints(side));
  const random = rng(7);
  const k = 0.012;
  return mapFrames(seq, (list, _i, world) => (world ? list : list.map((q, j) => (joints.has(j)
    ? { ...q, x: q.x + gauss(random) * k, y: q.y + gauss(random) * k * (seq.width / seq.height) }
    : q))));
}

// The body turned about the vertical axis through its hips by `deg`. World
// landmarks turn as they are; the picture is re-projected as if every point
// lay in the plane of the hips, since the engine's depth estimate in the
// picture is too unsteady to turn by (it puts an upright person's shoulders
// a fifth of the frame in front of the hips): sideways distances shrink by
// the cosine, heights stay.
function turned(deg) {
  const a = (deg * Math.PI) / 180;
  const c = Math.cos(a), s = Math.sin(a);
  return (seq) => mapFrames(seq, (list, _i, world) => {
    const centre = (list[23].x + list[24].x) / 2;
    if (!world) return list.map((q) => ({ ...q, x: centre + (q.x - centre) * c }));
    return list.map((q) => ({ ...q, x: q.x * c + q.z * s, z: -q.x * s + q.z * c }));
  });
}

// Time stretched: every result `k` times as far from the first.
const stretched = (k) => (seq) => {
  const t0 = seq.frames[0]?.t ?? 0;
  return { ...seq, frames: seq.frames.map((f) => ({ ...f, t: t0 + (f.t - t0) * k })) };
};

// At most `rate` results a second.
const thinned = (rate) => (seq) => {
  const frames = [];
  for (const f of seq.frames) if (!frames.length || f.t - frames.at(-1).t >= 1000 / rate - 0.5) frames.push(f);
  return { ...seq, frames };
};

// The range of motion cut to `share`: every point moved that share of the
// way from where it was at the start (the first frame with a body).
const reduced = (share) => (seq) => {
  const first = seq.frames.find((f) => Array.isArray(f.landmarks));
  if (!first) return null;
  return mapFrames(seq, (list, _i, world) => {
    const rest = world ? first.worldLandmarks : first.landmarks;
    if (!rest) return list;
    return list.map((q, j) => ({ ...q, x: rest[j].x + (q.x - rest[j].x) * share, y: rest[j].y + (q.y - rest[j].y) * share, z: rest[j].z + (q.z - rest[j].z) * share }));
  });
};

// The figure's range cut to `share` of the way from its first pose.
const reducedPose = (share, first) => (pose) => pose.map((p, j) => p.map((v, k) => first[j][k] + (v - first[j][k]) * share));

// Sit-ups with the knees bent steeply: the thighs nearly upright (lying, the
// hip is at about 95°), the torso rising to 60° at most.
function steepKnees(pose) {
  const points = pose.map((p) => [...p]);
  for (const [hip, knee, ankle, toe] of [[8, 10, 12, 14], [9, 11, 13, 15]]) {
    const [x, y, z] = points[hip];
    const up = (85 * Math.PI) / 180;
    points[knee] = [x, y + 0.53 * Math.sin(up), z + 0.53 * Math.cos(up)];
    points[ankle] = [x, 0.08, points[knee][2] + 0.12];
    points[toe] = [x, 0.025, points[knee][2] + 0.28];
  }
  // The torso turns about the hips' axis (x) and stops at 60° above the floor.
  const hipY = (points[8][1] + points[9][1]) / 2, hipZ = (points[8][2] + points[9][2]) / 2;
  const neck = points[1];
  const rise = Math.atan2(neck[1] - hipY, -(neck[2] - hipZ));
  const limit = (60 * Math.PI) / 180;
  if (rise > limit) {
    const back = rise - limit;
    for (const i of [0, 1, 2, 3, 4, 5, 6, 7]) {
      const dy = points[i][1] - hipY, dz = points[i][2] - hipZ;
      // Turning back (towards -z) by `back`.
      points[i] = [points[i][0], hipY + dy * Math.cos(back) + dz * Math.sin(back), hipZ - dy * Math.sin(back) + dz * Math.cos(back)];
    }
  }
  return points;
}

// ---- Cameras, people and sets as they come, for every kind.

// Squats, lunges, jumping jacks, high knees and mountain climbers.
const LOWER_BODY_KINDS = Object.freeze(['squat', 'lunge', 'jack', 'knees', 'climb']);
const DEG = Math.PI / 180;

// The camera pitched by `deg` (positive: looking down, as from a table;
// negative: looking up, as from the floor). World landmarks turn about the
// horizontal axis through the hips. The picture is re-projected as if every
// point lay in the plane of the hips (see `turned`), that plane tipped about
// the hips' horizontal line and filmed by a pinhole camera of a 50° field
// that keeps the body's size in the picture: heights shrink by the cosine,
// and the part tipped away shrinks with its distance.
function pitched(deg) {
  const c = Math.cos(deg * DEG), s = Math.sin(deg * DEG);
  return (seq) => {
    const focal = (seq.height / 2) / Math.tan(25 * DEG);
    return mapFrames(seq, (list, _i, world) => {
      if (world) return list.map((q) => ({ ...q, y: q.y * c - q.z * s, z: q.y * s + q.z * c }));
      const cx = ((list[23].x + list[24].x) / 2) * seq.width, cy = ((list[23].y + list[24].y) / 2) * seq.height;
      return list.map((q) => {
        const u = q.x * seq.width - cx, v = q.y * seq.height - cy;
        // A point v pixels below the hips lies v·sin/focal of their distance farther.
        const k = 1 / (1 + (v / focal) * s);
        return { ...q, x: (cx + u * k) / seq.width, y: (cy + v * c * k) / seq.height };
      });
    });
  };
}

// The person small and in a corner of the picture, as far from the camera:
// everything the set covers scaled to 45 % and moved to the lower right.
function smallOffCentre(seq) {
  let maxX = -Infinity, maxY = -Infinity;
  for (const f of seq.frames) {
    for (const q of f.landmarks ?? []) {
      maxX = Math.max(maxX, q.x);
      maxY = Math.max(maxY, q.y);
    }
  }
  if (!Number.isFinite(maxX)) return null;
  const k = 0.45;
  return mapFrames(seq, (list, _i, world) => (world ? list
    : list.map((q) => ({ ...q, x: 0.95 - (maxX - q.x) * k, y: 0.95 - (maxY - q.y) * k, z: q.z * k }))));
}

// The limbs' joints, where a tracking glitch lands.
const LIMB_JOINTS = [13, 14, 15, 16, 25, 26, 27, 28];

// Every joint jittering by `px` pixels (at 640×480; as much more as the
// frame is larger) and, one result in 45, one limb joint thrown a tenth of
// the frame's width for that result alone; world landmarks by 1 cm and as far.
const jittered = (px) => (seq) => {
  const random = rng(11);
  const pixel = px / 640;
  const glitches = seq.frames.map(() => (random() < 1 / 45
    ? { joint: LIMB_JOINTS[Math.floor(random() * LIMB_JOINTS.length)], angle: 2 * Math.PI * random() } : null));
  return mapFrames(seq, (list, i, world) => list.map((q, j) => {
    const glitch = glitches[i]?.joint === j ? glitches[i] : null;
    if (world) {
      const [dx, dy] = glitch ? [0.25 * Math.cos(glitch.angle), 0.25 * Math.sin(glitch.angle)] : [0, 0];
      return { ...q, x: q.x + dx + gauss(random) * 0.01, y: q.y + dy + gauss(random) * 0.01, z: q.z + gauss(random) * 0.01 };
    }
    const [dx, dy] = glitch ? [0.1 * Math.cos(glitch.angle), 0.1 * Math.sin(glitch.angle) * (seq.width / seq.height)] : [0, 0];
    return { ...q, x: q.x + dx + gauss(random) * pixel, y: q.y + dy + gauss(random) * pixel * (seq.width / seq.height) };
  }));
};

const angleAt = (a, b, c) => {
  const u = [a.x - b.x, a.y - b.y], v = [c.x - b.x, c.y - b.y];
  return Math.acos(Math.max(-1, Math.min(1, (u[0] * v[0] + u[1] * v[1]) / Math.max(1e-9, Math.hypot(...u) * Math.hypot(...v)))));
};

// How far out of the start position one result is, by kind (larger: further
// out): the more bent knee for squats and lunges, the feet's spread for
// jacks, the more bent elbow for push-ups, the more folded hip for the rest
// (a knee lifted, the torso curled up, the body folding down into a burpee).
// Null without a body.
function outOfStart(kind, l, seq) {
  if (!Array.isArray(l)) return null;
  const at = (i) => ({ x: l[i].x * seq.width, y: l[i].y * seq.height });
  const bend = (joints) => Math.max(...joints.map(([a, b, c]) => Math.PI - angleAt(at(a), at(b), at(c))));
  if (kind === 'squat' || kind === 'lunge') return bend(LEGS);
  if (kind === 'push' || kind === 'pike') return bend(ARMS);
  if (kind === 'jack') return Math.hypot(at(27).x - at(28).x, at(27).y - at(28).y) / Math.max(1, Math.hypot(at(11).x - at(12).x, at(11).y - at(12).y));
  return bend(SIDES_HIP);
}
const SIDES_HIP = [[11, 23, 25], [12, 24, 26]];
const LEGS = [[23, 25, 27], [24, 26, 28]];
const ARMS = [[11, 13, 15], [12, 14, 16]];

// The results at which a set is furthest out of its start position (one per
// repetition: the bottom of a squat or lunge, a jack open, a knee lifted)
// and nearest it between them: the extremes of each excursion across the
// middle of the range of `outOfStart` (smoothed over 150 ms); `rested`: the
// set was seen in its start position before the first.
export function turningPoints(seq, kind) {
  const raw = seq.frames.map((f) => outOfStart(kind, f.landmarks, seq));
  const values = raw.map((v, i) => {
    if (v === null) return null;
    let sum = 0, n = 0;
    for (let j = i; j >= 0 && seq.frames[i].t - seq.frames[j].t <= 75; j--) if (raw[j] !== null) { sum += raw[j]; n += 1; }
    for (let j = i + 1; j < raw.length && seq.frames[j].t - seq.frames[i].t <= 75; j++) if (raw[j] !== null) { sum += raw[j]; n += 1; }
    return sum / n;
  });
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  if (sorted.length < 10) return { outs: [], ins: [], rested: false };
  const low = sorted[Math.floor(sorted.length * 0.05)], high = sorted[Math.floor(sorted.length * 0.95)];
  const outs = [], ins = [];
  let run = null, rested = false;
  values.forEach((v, i) => {
    if (v === null) return;
    // Across the middle with a margin, so that jitter there starts no new excursion.
    const above = v > low + (run?.above ? 0.3 : 0.5) * (high - low);
    if (!run) rested = !above;
    if (!run || run.above !== above) {
      if (run) (run.above ? outs : ins).push(run.best);
      run = { above, best: i };
    } else if (above ? v > values[run.best] : v < values[run.best]) {
      run.best = i;
    }
  });
  if (run?.above) outs.push(run.best);
  // Only the rests between two repetitions.
  return { outs, ins: ins.filter((i) => i > outs[0] && i < outs.at(-1)), rested };
}

// A pause of `ms` at the bottom of every repetition and at the top between
// them: the result there held (with the engine's slight jitter).
const paused = (ms) => (seq) => {
  const kind = coachKinds[seq.exercise];
  const { outs, ins } = turningPoints(seq, kind);
  if (!outs.length) return null;
  const holds = new Set([...outs, ...ins]);
  const random = rng(13);
  const step = (seq.frames.at(-1).t - seq.frames[0].t) / Math.max(1, seq.frames.length - 1);
  const frames = [];
  let shift = 0;
  seq.frames.forEach((f, i) => {
    frames.push({ ...f, t: f.t + shift });
    if (!holds.has(i) || !Array.isArray(f.landmarks)) return;
    for (let t = step; t <= ms; t += step) {
      const still = f.landmarks.map((q) => ({ ...q, x: q.x + gauss(random) * 0.001, y: q.y + gauss(random) * 0.001 }));
      frames.push({ ...f, t: f.t + shift + t, landmarks: still });
    }
    shift += ms;
  });
  return { ...seq, frames };
};

// The same filmed: each of a cycle's `perCycle` repetitions down in a fifth
// of its time, held three tenths, up in a fifth, held three tenths.
const withPauses = (perCycle) => (u) => {
  const rep = Math.min(perCycle - 1, Math.floor(u * perCycle));
  const r = u * perCycle - rep;
  return (rep + (r < 0.2 ? 0.5 * (r / 0.2) : r < 0.5 ? 0.5 : r < 0.7 ? 0.5 + 0.5 * ((r - 0.5) / 0.2) : 1)) / perCycle;
};

// Tracking that starts in the middle of the set, at the bottom of its
// middle repetition: that one was never seen starting, and counts only what
// follows its return to the start position (`missed`: the repetitions up to
// it; an excursion the set opens with, never seen starting, was none).
function fromMidSet(seq) {
  const { outs, rested } = turningPoints(seq, coachKinds[seq.exercise]);
  if (outs.length < 2) return null;
  const middle = Math.floor((outs.length - 1) / 2);
  return { ...seq, frames: seq.frames.slice(outs[middle]), missed: middle + (rested ? 1 : 0) };
}

// What can be counted of an alternating exercise whose far leg is never
// seen lifting: the near leg's lifts and the far leg's between two of them
// (the legs take turns); the far leg's lift after the last near one (or
// before the first) is unknowable.
const unseenLegCount = (expected, kind) => (LEG_KINDS.includes(kind) ? expected - 1 : expected);

// The transforms every kind shares of the camera, the person and the way a
// set is performed and seen.
const SHARED_TRANSFORMS = [
  ...[20, -20].map((deg) => ({
    name: `camera pitched ${deg > 0 ? 'down' : 'up'} ${Math.abs(deg)}°`, apply: pitched(deg),
    // From a shelf 2 m up (a table for the push-ups and sit-ups, low on the
    // floor), or from the floor, aimed at the body.
    film: (ex) => ({ camera: { pitch: deg * DEG, elevation: deg < 0 ? 0.1 : ['push', 'pike', 'sit'].includes(ex.kind) ? 1.3 : 2.0 } }),
  })),
  { name: 'small, off-centre', apply: smallOffCentre },
  { name: 'jitter and glitches', apply: jittered(3) },
  // Far from the camera the same pixels of jitter are a larger share of the body.
  { name: 'small, off-centre, jittering', apply: (seq) => { const small = smallOffCentre(seq); return small && jittered(4)(small); } },
  { name: 'paused at bottom and top', apply: paused(2000), film: (ex) => ({ pace: withPauses(ex.perCycle), speed: 0.5, noise: 3 }) },
  // Filmed from the bottom of the first repetition (after the generator's
  // 900 ms at the start position and half a repetition).
  {
    name: 'first seen mid-repetition', apply: fromMidSet,
    film: (ex) => ({ from: 900 + ex.duration / ex.perCycle / 2 }), expected: (expected, _kind, seq) => expected - seq.missed,
  },
];

// ---- The floor exercises' own.

// Push-ups, pike push-ups, sit-ups and burpees: the floor exercises.
const FLOOR_KINDS = new Set(['push', 'pike', 'sit', 'burpee']);
const onFloor = (f) => (seq) => (FLOOR_KINDS.has(coachKinds[seq.exercise]) ? f(seq) : null);
const filmFloor = (f, kinds = FLOOR_KINDS) => (ex) => (kinds.has(ex.kind) ? f(ex) : null);

// Sit-ups with the feet anchored flat and the knees bent to `deg`: the
// thighs turn up about the hips until the knee has that angle with the foot
// on the floor; the torso curls up with the demonstration.
function kneesAt(deg) {
  return (pose) => {
    const points = pose.map((p) => [...p]);
    for (const [hip, knee, ankle, toe] of [[8, 10, 12, 14], [9, 11, 13, 15]]) {
      const [x, y, z] = points[hip];
      const thigh = 0.53, shin = 0.51, ankleY = 0.08;
      const reach = Math.sqrt(thigh * thigh + shin * shin - 2 * thigh * shin * Math.cos(deg * DEG));
      const ankleZ = z + Math.sqrt(Math.max(0, reach * reach - (y - ankleY) ** 2));
      // The knee above the hip–ankle line, at the thigh's length from the hip.
      const base = Math.atan2(ankleY - y, ankleZ - z);
      const atHip = Math.acos(Math.min(1, (thigh * thigh + reach * reach - shin * shin) / (2 * thigh * reach)));
      points[knee] = [x, y + thigh * Math.sin(base + atHip), z + thigh * Math.cos(base + atHip)];
      points[ankle] = [x, ankleY, ankleZ];
      points[toe] = [x, 0.025, ankleZ + 0.16];
    }
    return points;
  };
}

// Those that act on how a repetition is performed or what follows the set
// are filmed by the generator only.
const FLOOR_TRANSFORMS = [
  // Burpees are standing, hands down, standing again from every side.
  ...[['burpees from the front', 0], ['burpees from behind', Math.PI]].map(([name, yaw]) => ({
    name, apply: () => null, film: filmFloor(() => ({ yaw }), new Set(['burpee'])),
  })),
  // A repetition a third shallower than the demonstration's still counts
  // (the shoulders, the torso go a good part of the way); a twitch of a
  // fifth of it is none. A burpee that never reaches the floor is no burpee.
  { name: 'shallow repetitions (60 %)', apply: onFloor(reduced(0.6)), film: filmFloor((ex) => ({ reshape: reducedPose(0.6, ex.frames[0]) }), new Set(['push', 'pike', 'sit'])) },
  { name: 'twitches (20 %) count none', apply: onFloor(reduced(0.2)), film: filmFloor((ex) => ({ reshape: reducedPose(0.2, ex.frames[0]) })), expected: () => 0 },
  ...[60, 75, 90].map((deg) => ({
    name: `sit-ups, feet anchored, knees at ${deg}°`, apply: () => null, film: filmFloor(() => ({ reshape: kneesAt(deg) }), new Set(['sit'])),
  })),
  // Lying down on the floor after the set and getting up by the knees is no
  // push-up: the legs never straighten into a plank again.
  { name: 'getting up after the set', apply: () => null, film: filmFloor(() => ({ after: [gettingUp, 6000] }), new Set(['push', 'pike'])) },
];

// ---- What the engine and the room do to the results.

// Spans of a set's results with a body, as [first, length] at `shares` of
// the way through them.
function spansOf(seq, shares, lengths) {
  const bodies = seq.frames.flatMap((f, i) => (Array.isArray(f.landmarks) ? [i] : []));
  if (bodies.length < 20) return [];
  return shares.map((share, k) => [bodies[Math.floor(share * (bodies.length - 1))], lengths[k % lengths.length]]);
}

// The engine trading the left and right names for 2 to 10 results at a few
// places, one of them starting at the bottom of a repetition (as the near
// and far legs of a side view do): the points stay where they are.
function labelsSwapped(seq) {
  const { outs } = turningPoints(seq, coachKinds[seq.exercise]);
  const spans = spansOf(seq, [0.2, 0.55, 0.85], [2, 10, 5]);
  if (outs.length) spans.push([outs[Math.floor(outs.length / 2)], 6]);
  const swapped = new Set(spans.flatMap(([first, length]) => Array.from({ length }, (_, k) => first + k)));
  return mapFrames(seq, (list, i) => (swapped.has(i) ? MIRROR.map((j) => ({ ...list[j] })) : list));
}

// The person lost for 200, 400 and 600 ms (results with no body) at three
// places of the set.
function lostForAMoment(seq) {
  const bodies = seq.frames.filter((f) => Array.isArray(f.landmarks));
  if (bodies.length < 20) return null;
  const t0 = bodies[0].t, t1 = bodies.at(-1).t;
  const gaps = [[0.25, 200], [0.5, 400], [0.75, 600]].map(([share, ms]) => [t0 + share * (t1 - t0), ms]);
  return {
    ...seq,
    frames: seq.frames.map((f) => (gaps.some(([from, ms]) => f.t >= from && f.t < from + ms) ? { ...f, landmarks: null, worldLandmarks: null } : f)),
  };
}

// Results delivered irregularly: each one's time moved by up to 40 % of the
// interval to the next, either way.
function lateResults(seq) {
  const random = rng(17);
  return {
    ...seq,
    frames: seq.frames.map((f, i) => {
      const next = seq.frames[i + 1] ?? seq.frames[i - 1];
      const interval = next ? Math.abs(next.t - f.t) : 0;
      return { ...f, t: f.t + (random() * 2 - 1) * 0.4 * interval };
    }),
  };
}

// The picture cut where `off` says a landmark falls outside it: those go
// just past the edge, barely visible, as the engine reports what it guesses
// beyond the frame. World landmarks keep their places but as unseen.
const cut = (off, edge) => (seq) => mapFrames(seq, (list, _i, world) => list.map((q, j) => {
  if (!off(j)) return q;
  return world ? { ...q, visibility: 0.05 } : { ...q, ...edge(q), visibility: 0.05 };
}));
const HEAD = (j) => j <= 10;
const SHINS_AND_FEET = (j) => j >= 27;

// A body lying or in a plank filmed with the feet beyond the side of the
// picture: everything moved along so that the ankles are just past the edge
// all through the set, the knees still in (null when they would not be).
function feetOffSide(seq) {
  const bodies = seq.frames.filter((f) => Array.isArray(f.landmarks));
  if (!bodies.length) return null;
  const first = bodies[0].landmarks;
  const right = first[27].x + first[28].x > first[23].x + first[24].x;
  const ankles = bodies.flatMap((f) => [f.landmarks[27].x, f.landmarks[28].x]);
  const knees = bodies.flatMap((f) => [f.landmarks[25].x, f.landmarks[26].x]);
  const shift = right ? 1.01 - Math.min(...ankles) : -0.01 - Math.max(...ankles);
  if ((right ? Math.max(...knees) : -Math.min(...knees)) + (right ? shift : -shift) > 0.99) return null;
  return mapFrames(seq, (list, _i, world) => list.map((q, j) => {
    const off = j >= 27 ? { visibility: 0.05 } : {};
    return world ? { ...q, ...off } : { ...q, x: q.x + shift, ...off };
  }));
}

// Figure joints (see synthetic-landmarks.mjs): 0 head, 1 neck, 2–7
// shoulders, elbows and wrists, 8–9 hips, 10–15 knees, ankles and toes.
const UPPER_JOINTS = [0, 1, 2, 3, 4, 5, 6, 7];
const LEG_CHAINS = [[8, 10, 12, 14], [9, 11, 13, 15]];

// A body of other proportions: the legs `legs` times as long from the hips,
// the torso, head and arms `torso` times as large about the hips' centre,
// the hips `hips` times as wide (the legs moved out with them), all of it
// `size` times as large.
const proportioned = ({ legs = 1, torso = 1, hips = 1, size = 1 }) => (pose) => {
  const points = pose.map((p) => [...p]);
  const centre = [0, 1, 2].map((k) => (pose[8][k] + pose[9][k]) / 2);
  for (const j of UPPER_JOINTS) points[j] = centre.map((c, k) => c + (pose[j][k] - c) * torso);
  for (const chain of LEG_CHAINS) {
    const out = (pose[chain[0]][0] - centre[0]) * (hips - 1);
    points[chain[0]] = [pose[chain[0]][0] + out, pose[chain[0]][1], pose[chain[0]][2]];
    for (let k = 1; k < chain.length; k++) {
      points[chain[k]] = points[chain[k - 1]].map((v, m) => v + (pose[chain[k]][m] - pose[chain[k - 1]][m]) * legs);
    }
  }
  return points.map((p) => p.map((v) => v * size));
};

// A heavier person's hips as the engine places them: lower along the torso
// by a tenth of its length and a third wider apart.
const heavyHips = (seq) => mapFrames(seq, (list) => {
  const mid = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2, z: (a.z + b.z) / 2 });
  const shoulders = mid(list[11], list[12]), hips = mid(list[23], list[24]);
  const down = { x: (hips.x - shoulders.x) * 0.1, y: (hips.y - shoulders.y) * 0.1, z: (hips.z - shoulders.z) * 0.1 };
  const out = list.map((q) => ({ ...q }));
  for (const j of [23, 24]) {
    const q = list[j];
    out[j] = { ...q, x: hips.x + (q.x - hips.x) * 1.33 + down.x, y: hips.y + (q.y - hips.y) * 1.33 + down.y, z: hips.z + (q.z - hips.z) * 1.33 + down.z };
  }
  return out;
});

const STANDING_KINDS = Object.freeze(['squat', 'lunge', 'jack', 'knees', 'burpee']);

const ENGINE_TRANSFORMS = [
  { name: 'left/right labels swapped for a moment', apply: labelsSwapped },
  { name: 'person lost for a moment', apply: lostForAMoment },
  { name: 'results late and irregular', apply: lateResults },
  { name: 'head out of the picture', kinds: STANDING_KINDS, apply: cut(HEAD, (q) => ({ y: Math.min(q.y, -0.02) })) },
  // Squats and lunges are the knee's angle, jacks the feet's spread: with
  // the shins out of the picture neither is seen, and they count nothing
  // (the camera status asks for the whole body); high knees and burpees are
  // the thighs, the hips and the shoulders, all still in.
  {
    name: 'shins and feet out of the picture', kinds: STANDING_KINDS, apply: cut(SHINS_AND_FEET, (q) => ({ y: Math.max(q.y, 1.02) })),
    expected: (expected, kind) => (['squat', 'lunge', 'jack'].includes(kind) ? 0 : expected),
  },
  { name: 'feet out of the picture at the side', kinds: ['push', 'pike', 'sit'], apply: feetOffSide },
  ...[
    ['long legs, short torso', { legs: 1.2, torso: 0.85 }],
    ['short legs, long torso', { legs: 0.85, torso: 1.15 }],
    ["a child's size", { size: 0.6 }],
    ['wide hips', { hips: 1.5 }],
  ].map(([name, shape]) => ({ name, apply: () => null, film: () => ({ reshape: proportioned(shape) }) })),
  { name: 'heavier: hips lower and wider', apply: heavyHips },
];

/**
 * The transforms: name, what it does to a recorded sequence (null: does not
 * apply to it), for synthetic sequences the generator's options that
 * film the same change (when given, used instead), `expected` (count,
 * kind, transformed sequence, sensitivity) → what can be counted of a set of
 * that count where the transform makes a repetition unknowable, or
 * [fewest, most] where a sensitivity may rightly count less, and `kinds`:
 * the only kinds it is for, when not all.
 */
export const TRANSFORMS = Object.freeze([
  { name: 'as recorded', apply: (seq) => seq },
  { name: 'mirrored', apply: mirrored },
  { name: 'far limbs frozen straight', apply: farFrozen, expected: unseenLegCount },
  { name: 'far limbs low visibility', apply: farHidden, expected: unseenLegCount },
  { name: 'far limbs jittered', apply: farJittered },
  ...[30, -30, 60, -60].map((deg) => ({ name: `turned ${deg > 0 ? '+' : '−'}${Math.abs(deg)}°`, apply: turned(deg), film: (ex) => ({ yaw: ex.yaw + (deg * Math.PI) / 180 }) })),
  { name: 'time ×0.6', apply: stretched(0.6) },
  { name: 'time ×1.6', apply: stretched(1.6) },
  ...[6, 10, 15].map((rate) => ({ name: `${rate} results/s`, apply: thinned(rate) })),
  // "strict" asks for the full range: a set cut to 70 % may rightly count
  // fewer there (a high knee or a burpee's fold no longer reaches its
  // depth), never more.
  {
    name: 'range 70 %', apply: reduced(0.7), film: (ex) => ({ reshape: reducedPose(0.7, ex.frames[0]) }),
    expected: (expected, _kind, _seq, sensitivity) => (sensitivity === 'strict' ? [0, expected] : expected),
  },
  { name: 'sit-ups, steep knees', apply: () => null, film: (ex) => (ex.kind === 'sit' ? { reshape: steepKnees } : null) },
  ...SHARED_TRANSFORMS,
  ...FLOOR_TRANSFORMS,
  ...ENGINE_TRANSFORMS,
]);

/**
 * The real recorded sets with their hand-checked counts: the committed ones
 * always, the shared ones when their folder is there (shared: false when not).
 */
export function realCases() {
  const { committed, shared } = realMotion();
  const cases = [...committed, ...(shared ?? [])].map(({ name, file, exercise, reps }) => ({
    name, exercise, expected: reps, seq: JSON.parse(fs.readFileSync(file, 'utf8')),
  }));
  return { cases, shared: Boolean(shared) };
}

// The synthetic sets: every counted exercise, two cycles at 30 results a
// second with a little noise, in the picture alone and with world landmarks.
function syntheticCases() {
  return [...EXERCISES, ...VARIANTS].flatMap((ex) => [false, true].map((world) => {
    const options = { cycles: 2, noise: 1.5, world, seed: 5 };
    const seq = sequence(ex.name, options);
    return { name: `synthetic ${ex.name}${world ? ' (world)' : ''}`, exercise: seq.exercise, label: ex.name, expected: seq.expected, seq, film: (more) => sequence(ex.name, { ...options, ...more }), ex };
  }));
}

// One exercise name per counted kind, for the lead-ins.
const KIND_NAMES = [...new Map(EXERCISES.map((ex) => [ex.kind, ex.name])).values()];

// Lead-ins made from a real set: its first pose carried into the picture
// from the side, held with noise and a slow sway, carried out again (15
// results a second: what counts here is the posture).
function realLeadIns(c) {
  const first = c.seq.frames.find((f) => Array.isArray(f.landmarks));
  if (!first) return [];
  const rest = first.landmarks;
  const random = rng(c.name.length);
  const frames = (ms, at) => {
    const out = [];
    for (let t = 0; t <= ms; t += 1000 / 15) {
      const { dx, sway } = at(t);
      out.push({ t: 10000 + t, landmarks: rest.map((p) => ({ ...p, x: p.x + dx + sway + gauss(random) * 0.004, y: p.y + gauss(random) * 0.004 })) });
    }
    return { ...c.seq, frames: out };
  };
  const sway = (t) => 0.015 * Math.sin((2 * Math.PI * t) / 2300);
  // For the exercises that start where this set does.
  const position = START_POSITIONS[coachKinds[c.exercise]];
  const kinds = KIND_NAMES.filter((name) => START_POSITIONS[coachKinds[name]] === position);
  return [
    ['stepping in', frames(5000, (t) => ({ dx: Math.min(0, -0.8 + 0.8 * (t / 2500)), sway: 0 }))],
    ['standing and fidgeting', frames(10000, (t) => ({ dx: 0, sway: sway(t) }))],
    ['walking off', frames(5000, (t) => ({ dx: Math.max(0, (t - 1500) / 2500) * 0.9, sway: 0 }))],
  ].map(([leadIn, seq]) => ({ leadIn, source: c.name, seq, exercises: kinds }));
}

// Every counted exercise held at its start position with the engine's
// noise on every joint: 2 and 4 px; the floor exercises, whose repetitions
// move the shoulders only a few dozen pixels, up to 8 px at three seeds;
// high knees standing and mountain climbers in a plank with 6 px, from the
// front, at an angle and from the side.
function restingNegatives() {
  const held = (ex, noise, seed) => ({
    leadIn: 'at rest, with noise', source: `synthetic, ${noise} px, seed ${seed}`, seq: sequence(ex.name, { cycles: 0, hold: 10000, noise, seed }), exercises: [ex.name],
  });
  const floor = EXERCISES.filter((e) => FLOOR_KINDS.has(e.kind));
  return [
    ...EXERCISES.flatMap((ex) => [2, 4].map((noise) => held(ex, noise, noise))),
    ...floor.flatMap((ex) => [4, 6, 8].flatMap((noise) => [1, 2, 3].map((seed) => held(ex, noise, seed)))),
    ...[['High knees', standing], ['Mountain climbers', plank]].flatMap(([exercise, pose]) => [['front', 0], ['oblique', 0.6], ['side', Math.PI / 2]]
      .map(([view, yaw]) => ({ leadIn: 'at rest, with noise', source: `synthetic, 6 px, ${view} view`, seq: filmed(exercise, 20, () => pose, { yaw, noise: 6, seed: 11 }), exercises: [exercise] }))),
  ];
}

/**
 * Runs the whole suite once; real says whether the shared recordings were there.
 * Every set runs under every transform at every sensitivity, the lead-ins
 * and the resting negatives too.
 * @param {{quick?:boolean}} [o] quick: the synthetic sets in the picture only, and the
 *   transforms at "normal" alone (every set as recorded still at all three)
 * @returns {Promise<{real:boolean, rows:Array<{transform:string, sensitivity:string, name:string, exercise:string,
 *   expected:number, fewest:number, counted:number}>,
 *   negatives:Array<{leadIn:string, source:string, exercise:string, sensitivity:string, counted:number}>}>}
 */
export async function runPerturbations({ quick = false } = {}) {
  const real = realCases();
  const cases = [...real.cases, ...syntheticCases().filter((c) => !quick || !c.name.endsWith('(world)'))];
  const rows = [];
  for (const transform of TRANSFORMS) {
    for (const c of cases) {
      if (transform.kinds && !transform.kinds.includes(coachKinds[c.exercise])) continue;
      let seq;
      if (c.film && transform.film) {
        const more = transform.film(c.ex);
        seq = more ? c.film(more) : null;
      } else {
        seq = transform.apply(c.seq);
      }
      if (!seq) continue;
      for (const sensitivity of quick && transform.name !== 'as recorded' ? ['normal'] : SENSITIVITIES) {
        const { reps } = await countInNode({ ...seq, sensitivity });
        const kind = coachKinds[c.exercise];
        const wanted = transform.expected ? transform.expected(c.expected, kind, seq, sensitivity) : c.expected;
        const [fewest, expected] = Array.isArray(wanted) ? wanted : [wanted, wanted];
        rows.push({ transform: transform.name, sensitivity, name: c.name, exercise: c.label ?? c.exercise, expected, fewest, counted: reps });
      }
    }
  }
  const negatives = [];
  const leadIns = [
    ...LEAD_INS.flatMap(([leadIn, poseAt, seconds]) => [['side', Math.PI / 2], ['oblique', 0.6], ['front', 0]]
      .flatMap(([view, yaw]) => [false, true].map((world) => ({
        leadIn, source: `synthetic, ${view} view${world ? ' (world)' : ''}`, seq: filmed('', seconds, poseAt, { yaw, fps: 15, world }), exercises: KIND_NAMES,
      })))),
    ...real.cases.flatMap(realLeadIns),
    ...restingNegatives(),
  ];
  for (const sensitivity of SENSITIVITIES) {
    for (const { leadIn, source, seq, exercises } of leadIns) {
      for (const exercise of exercises) {
        const { reps } = await countInNode({ ...seq, exercise, sensitivity }, { kind: coachKinds[exercise] });
        negatives.push({ leadIn, source, exercise, sensitivity, counted: reps });
      }
    }
  }
  return { real: real.shared, rows, negatives };
}

/** Whether a row counted what it must: its expected count, or within [fewest, expected]. */
export const countedRight = (r) => r.counted <= r.expected && r.counted >= (r.fewest ?? r.expected);

/** Exact / total per key of the rows. */
export function tally(rows, key) {
  const out = new Map();
  for (const r of rows) {
    const t = out.get(r[key]) ?? { exact: 0, total: 0 };
    t.total += 1;
    if (countedRight(r)) t.exact += 1;
    out.set(r[key], t);
  }
  return out;
}
