// Synthetic pose results for the counting tests and benchmark: the
// catalogue's demonstration figure performs an exercise, a pinhole camera
// placed as the exercise's hint asks films it, and each frame is turned into
// the pose engine's 33 landmarks (x, y normalised to the frame, z, visibility).
// Noise, speed changes, low result rates, dropped results and gaps without a
// body are optional. Everything is seeded, so a case is reproducible.
import { changed, lunge, stages, standing } from '../../page/workouts/catalogue.js';
import { interpolate } from '../../page/workouts/figure.js';
import { coachKinds } from '../../page/workouts/coach-count.js';

export const WIDTH = 640;
export const HEIGHT = 480;

// Where the camera stands for each kind (yaw of the camera around the
// figure: 0 in front, π/2 at the figure's left side), and how many
// repetitions one demonstration cycle holds.
const VIEWS = {
  jack: { yaw: 0, perCycle: 1 }, // "Face camera, arms and feet in frame."
  knees: { yaw: 0.6, perCycle: 2 }, // "Use a slight side angle so knee lifts are visible."
  burpee: { yaw: Math.PI / 2, perCycle: 1 }, // side view
  squat: { yaw: Math.PI / 2, perCycle: 1 },
  lunge: { yaw: Math.PI / 2, perCycle: 2 },
  push: { yaw: Math.PI / 2, perCycle: 1 },
  pike: { yaw: Math.PI / 2, perCycle: 1 },
  climb: { yaw: Math.PI / 2, perCycle: 2 },
  sit: { yaw: Math.PI / 2, perCycle: 1 },
};

// The counted exercises this generator animates (arm circles are counted by
// the learned-motion tracker and are not part of this suite).
export const EXERCISES = Object.freeze(
  [...new Set(stages.flatMap((st) => st.items).map((i) => i.name))]
    .filter((name) => coachKinds[name] && VIEWS[coachKinds[name]])
    .map((name) => {
      const item = stages.flatMap((st) => st.items).find((i) => i.name === name);
      const kind = coachKinds[name];
      return Object.freeze({ name, kind, frames: item.frames, duration: item.duration, ...VIEWS[kind] });
    }),
);

// Motions the catalogue demonstrates one way that people also do another,
// each counted as the catalogue's exercise of its kind (`countsAs`).
const zShifted = (pose, dz) => pose.map(([x, y, z]) => [x, y, z + dz]);
// A forward lunge: the front leg (the other than s) lifts and steps forward,
// the hips go down over it with the back foot where it stood, and the front
// leg pushes back, lifted again, to standing.
const forwardLunge = (s) => zShifted(lunge(s), 0.54);
const stepForward = (s) => {
  const [w, front, back] = [0.14, s < 0 ? 11 : 10, s < 0 ? 10 : 11];
  const x = (j) => (j % 2 ? w : -w);
  const pose = zShifted(standing, 0.2);
  return changed(pose, {
    [front]: [x(front), 0.69, 0.54], [front + 2]: [x(front), 0.27, 0.62], [front + 4]: [x(front), 0.24, 0.79],
    [back]: [x(back), 0.53, 0.1], [back + 2]: [x(back), 0.08, 0], [back + 4]: [x(back), 0.025, 0.17],
  });
};
export const VARIANTS = Object.freeze([
  Object.freeze({
    name: 'Forward lunges', countsAs: 'Reverse lunges', kind: 'lunge', ...VIEWS.lunge, duration: 6000,
    frames: [standing, stepForward(-1), forwardLunge(-1), stepForward(-1), standing, stepForward(1), forwardLunge(1), stepForward(1), standing],
  }),
]);

export const exercise = (name) => EXERCISES.find((e) => e.name === name) ?? VARIANTS.find((e) => e.name === name);

// Figure joints for the landmarks that the engine's body model shares with it:
// the person's left (odd landmarks) is the figure's +x side (second of a pair).
const FROM_FIGURE = { 11: 3, 12: 2, 13: 5, 14: 4, 15: 7, 16: 6, 23: 9, 24: 8, 25: 11, 26: 10, 27: 13, 28: 12, 31: 15, 32: 14 };

// Mulberry32: a small seeded generator.
export function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const gauss = (random) => Math.sqrt(-2 * Math.log(1 - random())) * Math.cos(2 * Math.PI * random());
const add = (a, b) => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const scale = (a, k) => [a[0] * k, a[1] * k, a[2] * k];
const lerp = (a, b, t) => add(a, scale(sub(b, a), t));

// The 33 body points in world coordinates from the 16 figure joints.
function bodyPoints(pose) {
  const p = new Array(33);
  for (const [lm, j] of Object.entries(FROM_FIGURE)) p[lm] = pose[j];
  const head = pose[0];
  const face = [0, 0, 0.1]; // the figure's nose points along +z
  p[0] = add(head, face);
  for (const [i, dx, dy] of [[1, 0.03, 0.03], [2, 0.045, 0.03], [3, 0.06, 0.03], [4, -0.03, 0.03], [5, -0.045, 0.03], [6, -0.06, 0.03]]) {
    p[i] = add(head, [dx, dy, 0.08]);
  }
  p[7] = add(head, [0.09, 0.01, 0]);
  p[8] = add(head, [-0.09, 0.01, 0]);
  p[9] = add(head, [0.025, -0.04, 0.09]);
  p[10] = add(head, [-0.025, -0.04, 0.09]);
  // Hand points a little beyond each wrist, along the forearm.
  for (const [wrist, elbow, first] of [[15, 13, 17], [16, 14, 18]]) {
    const along = sub(p[wrist], p[elbow]);
    const n = Math.hypot(...along) || 1;
    const tip = add(p[wrist], scale(along, 0.09 / n));
    p[first] = add(tip, [0.02, 0, 0]);
    p[first + 2] = add(tip, [-0.02, 0, 0]);
    p[first + 4] = lerp(p[wrist], tip, 0.5);
  }
  // Heels behind the ankles, opposite the toes.
  p[29] = add(p[27], scale(sub(p[27], p[31]), 0.35));
  p[30] = add(p[28], scale(sub(p[28], p[32]), 0.35));
  return p;
}

/**
 * A pinhole camera at `distance` from the figure's centre, `elevation` above
 * the floor, looking at it from yaw (0: in front), tipped down by `pitch`
 * (radians; negative looks up).
 */
export function camera({ yaw = 0, pitch = 0, distance = 3.2, elevation = 1.0, fovY = 50, width = WIDTH, height = HEIGHT, centre = [0, 0, 0] } = {}) {
  const pos = [centre[0] + distance * Math.sin(yaw), elevation, centre[2] + distance * Math.cos(yaw)];
  const forward = [-Math.sin(yaw) * Math.cos(pitch), -Math.sin(pitch), -Math.cos(yaw) * Math.cos(pitch)];
  const right = [Math.cos(yaw), 0, -Math.sin(yaw)];
  const up = [-Math.sin(yaw) * Math.sin(pitch), Math.cos(pitch), -Math.cos(yaw) * Math.sin(pitch)];
  const focal = (height / 2) / Math.tan((fovY * Math.PI) / 360);
  return { pos, forward, right, up, focal, width, height };
}

const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

/**
 * The 33 landmarks of one figure pose seen by the camera. Joints on the far
 * side of the body get a lower visibility, as the engine reports them.
 */
export function toLandmarks(pose, cam, { noise = 0, random = Math.random, visibilityNoise = 0 } = {}) {
  const world = bodyPoints(pose);
  const depthOf = (pt) => dot(sub(pt, cam.pos), cam.forward);
  const hipDepth = (depthOf(world[23]) + depthOf(world[24])) / 2;
  const out = world.map((pt) => {
    const d = sub(pt, cam.pos);
    const depth = Math.max(0.2, dot(d, cam.forward));
    const u = cam.width / 2 + (cam.focal * dot(d, cam.right)) / depth + (noise ? gauss(random) * noise : 0);
    const v = cam.height / 2 - (cam.focal * dot(d, cam.up)) / depth + (noise ? gauss(random) * noise : 0);
    return { x: u / cam.width, y: v / cam.height, z: ((depth - hipDepth) * cam.focal) / hipDepth / cam.width, visibility: 0.97 };
  });
  // Of each left/right pair, the joint clearly farther from the camera is
  // partly hidden behind the body.
  for (let i = 1; i < 33; i += 2) {
    const j = i + 1;
    if (j > 32 || (i >= 1 && i <= 6)) continue;
    const gap = depthOf(world[i]) - depthOf(world[j]);
    if (gap > 0.12) out[i].visibility = 0.62;
    else if (gap < -0.12) out[j].visibility = 0.62;
  }
  if (visibilityNoise) for (const lm of out) lm.visibility = Math.min(1, Math.max(0, lm.visibility + gauss(random) * visibilityNoise));
  return out;
}

/**
 * The engine's world landmarks of one figure pose: metres, origin between
 * the hips, y downwards, x and z turned with the camera as the engine
 * reports them, so they do not depend on where the camera stands except
 * for that turn.
 */
export function toWorldLandmarks(pose, cam) {
  const world = bodyPoints(pose);
  const centre = lerp(world[23], world[24], 0.5);
  return world.map((pt) => {
    const d = sub(pt, centre);
    return { x: dot(d, cam.right), y: -dot(d, cam.up), z: dot(d, cam.forward), visibility: 0.97 };
  });
}

/**
 * A recorded-style sequence of one exercise.
 * @param {string} name exercise name
 * @param {object} o
 * @param {number} [o.cycles] demonstration cycles performed
 * @param {number} [o.fps] results per second
 * @param {number[]|number} [o.speed] speed per cycle (1 = the demonstration's pace), or one for all
 * @param {number} [o.noise] landmark noise, standard deviation in pixels
 * @param {number} [o.drop] share of results dropped (no result at all)
 * @param {number} [o.lose] share of results with no pose (null landmarks)
 * @param {Array<[number, number]>} [o.gaps] [start, length] ms spans without a body (null landmarks)
 * @param {number} [o.hold] ms of holding the start pose before and after
 * @param {number} [o.jitter] result time jitter, ms
 * @param {number} [o.seed]
 * @param {number} [o.yaw] where the camera stands (default: the view the exercise's hint asks for)
 * @param {object} [o.camera] more of the camera's placement (`camera`): pitch, distance, elevation, centre
 * @param {Function} [o.pace] (share of a cycle's time) → share of the demonstration: how a cycle is performed
 * @param {number} [o.from] ms from the start before which nothing is filmed (`missed`: the repetitions begun before)
 * @param {[Function, number]} [o.after] [(ms after the set, the start pose) → pose, ms]: what the figure does after the set
 * @param {boolean} [o.world] give each frame the engine's world landmarks too (`worldLandmarks`)
 * @param {Function} [o.reshape] (pose) → pose: changes every figure pose before it is filmed
 * @returns {{exercise:string, sensitivity:string, width:number, height:number, expected:number, missed:number,
 *   frames:Array<{t:number, landmarks:Array|null, worldLandmarks?:Array|null}>}}
 */
export function sequence(name, o = {}) {
  const ex = exercise(name);
  if (!ex) throw new Error(`no synthetic motion for ${name}`);
  const { cycles = 5, fps = 30, noise = 0, drop = 0, lose = 0, gaps = [], hold = 900, jitter = 0, seed = 1, sensitivity = 'normal', start = 10000 } = o;
  const random = rng(seed);
  const speeds = Array.from({ length: cycles }, (_, i) => (Array.isArray(o.speed) ? o.speed[i % o.speed.length] : (o.speed ?? 1)));
  const cam = camera({ yaw: o.yaw ?? ex.yaw, ...o.camera });
  const pace = o.pace ?? ((u) => u);
  // Cycle boundaries in time.
  const bounds = [hold];
  for (const sp of speeds) bounds.push(bounds.at(-1) + ex.duration / sp);
  const end = bounds.at(-1) + hold;
  const total = end + (o.after ? o.after[1] : 0);
  const poseAt = (t) => {
    if (o.after && t >= end) return o.after[0](t - end, ex.frames[0]);
    if (t < bounds[0] || t >= bounds.at(-1)) return ex.frames[0];
    let c = 0;
    while (t >= bounds[c + 1]) c += 1;
    return interpolate(ex.frames, pace((t - bounds[c]) / (bounds[c + 1] - bounds[c])));
  };
  const frames = [];
  const step = 1000 / fps;
  for (let k = 0; k * step < total; k++) {
    const t = k * step + (jitter ? (random() - 0.5) * 2 * jitter : 0);
    if (drop && random() < drop) continue;
    if (o.from && t < o.from) continue;
    const inGap = gaps.some(([g0, len]) => t >= g0 && t < g0 + len);
    const lost = inGap || (lose && random() < lose);
    const pose = o.reshape ? o.reshape(poseAt(Math.max(0, t))) : poseAt(Math.max(0, t));
    const landmarks = lost ? null : toLandmarks(pose, cam, { noise, random });
    const frame = { t: Math.round((start + t) * 1000) / 1000, landmarks };
    if (o.world) frame.worldLandmarks = lost ? null : toWorldLandmarks(pose, cam);
    frames.push(frame);
  }
  // Repetitions begun before the first filmed result were never seen starting.
  const repStarts = speeds.flatMap((_, c) => Array.from({ length: ex.perCycle }, (_, k) => bounds[c] + (k / ex.perCycle) * (bounds[c + 1] - bounds[c])));
  const missed = o.from ? repStarts.filter((t) => t < o.from).length : 0;
  return { exercise: ex.countsAs ?? name, sensitivity, width: WIDTH, height: HEIGHT, expected: cycles * ex.perCycle, missed, frames };
}

/**
 * A recorded-style sequence of any motion: `poseAt(t)` gives the figure's
 * pose at t ms from the start, filmed for `seconds` at `fps` results a second.
 */
export function filmed(exercise, seconds, poseAt, { yaw = 0, noise = 2, seed = 3, fps = 30, world = false } = {}) {
  const cam = camera({ yaw });
  const random = rng(seed);
  const frames = [];
  for (let t = 0; t <= seconds * 1000; t += 1000 / fps) {
    const pose = poseAt(t);
    const frame = { t: 10000 + Math.round(t * 1000) / 1000, landmarks: toLandmarks(pose, cam, { noise, random }) };
    if (world) frame.worldLandmarks = toWorldLandmarks(pose, cam);
    frames.push(frame);
  }
  return { exercise, sensitivity: 'normal', width: WIDTH, height: HEIGHT, frames };
}

/**
 * Counts a sequence through the page's pure counting step, the exercise
 * running throughout; the session side adds each camera repetition.
 * @returns {{reps:number, states:Array}} reps counted and every step's result
 */
export async function countInNode(seq, { kind, trace = false } = {}) {
  const { countStep, newCountingState } = await import('../../page/sensing/counting/counting.js');
  const s = newCountingState();
  const options = {
    width: seq.width, height: seq.height, kind: kind ?? coachKinds[seq.exercise] ?? null,
    sessionShown: true, running: true, sensitivity: seq.sensitivity ?? 'normal',
  };
  const steps = [];
  for (const f of seq.frames) {
    const out = countStep(s, f.landmarks, f.t, { ...options, world: f.worldLandmarks ?? null });
    s.coach.count += out.reps;
    if (trace) steps.push({ t: f.t, state: out.state, phase: s.motion.phase, reps: out.reps, detail: out.detail });
  }
  return { reps: s.coach.count, steps };
}
