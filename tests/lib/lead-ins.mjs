// What people do around a set that is no repetition: stepping in, bending
// forward with straight knees, kneeling down into a plank, stepping back
// into one, lying down and pushing up into one, sitting down on the mat,
// standing and fidgeting, walking off. Each is the catalogue's
// figure moved over time (a function of ms from the start giving its 16
// joints), for the synthetic camera to film (synthetic-landmarks.mjs).
import { interpolate } from '../../page/workouts/figure.js';
import { crouch, plank, pushLow, sitHigh, sitLow, squatLow, standing } from '../../page/workouts/catalogue.js';

const DEG = Math.PI / 180;
const THIGH = 0.45;
const SHIN = 0.45;
export const HIP_Y = 0.98;

const copy = (pose) => pose.map((p) => [...p]);

// A leg in the body's side plane: the thigh `swing` degrees forward of
// straight down, the knee bent by `bend` degrees.
function leg(hip, swing, bend) {
  const knee = [hip[0], hip[1] - THIGH * Math.cos(swing * DEG), hip[2] + THIGH * Math.sin(swing * DEG)];
  const shin = (swing - bend) * DEG;
  const ankle = [hip[0], knee[1] - SHIN * Math.cos(shin), knee[2] + SHIN * Math.sin(shin)];
  return { knee, ankle, toe: [ankle[0], ankle[1] - 0.05, ankle[2] + 0.17] };
}

// Walking along +z at 1.2 m/s from `from` to `to` metres, then standing:
// each thigh swings ±25°, each knee bends up to 65° as its leg swings forward.
export function walking(t, from = -2.6, to = 0) {
  const s = t / 1000;
  const z = Math.min(to, from + 1.2 * s);
  const stopped = z >= to;
  const phase = 2 * Math.PI * (s / 1.1);
  const points = standing.map(([x, y, pz]) => [x, y, pz + z]);
  [[8, 10, 12, 14, 0], [9, 11, 13, 15, Math.PI]].forEach(([hip, knee, ankle, toe, offset]) => {
    const swing = stopped ? 0 : 25 * Math.sin(phase + offset);
    const bend = stopped ? 0 : 65 * Math.max(0, Math.sin(phase + offset + Math.PI / 3)) ** 2;
    const l = leg(points[hip], swing, bend);
    points[knee] = l.knee;
    points[ankle] = l.ankle;
    points[toe] = l.toe;
  });
  return points;
}

// Turns the joints `which` of `points` by `angle` about the x axis through
// the point (y, z) = centre (positive: the top goes forward, +z).
function pitch(points, which, angle, centre) {
  for (const i of which) {
    const [x, y, z] = points[i];
    const dy = y - centre[0], dz = z - centre[1];
    points[i] = [x, centre[0] + dy * Math.cos(angle) - dz * Math.sin(angle), centre[1] + dy * Math.sin(angle) + dz * Math.cos(angle)];
  }
}

// Bending forward at the hips to `lean` degrees, the knees giving to `knee`
// degrees (the hips going back as they do), the arms hanging.
function bentForward(lean, knee) {
  const points = copy(standing);
  // Arms straight down from the shoulders before the lean turns them with the torso.
  for (const [s, e, w] of [[2, 4, 6], [3, 5, 7]]) {
    points[e] = [points[s][0], points[s][1] - 0.3, points[s][2]];
    points[w] = [points[s][0], points[s][1] - 0.57, points[s][2]];
  }
  pitch(points, [0, 1, 2, 3], lean * DEG, [HIP_Y, 0]);
  // The arms hang straight down from the leaning shoulders.
  for (const [s, e, w] of [[2, 4, 6], [3, 5, 7]]) {
    points[e] = [points[s][0], points[s][1] - 0.3, points[s][2]];
    points[w] = [points[s][0], points[s][1] - 0.57, points[s][2]];
  }
  // Knees bent by (180 − knee) with the shins upright: the thighs slope back.
  const bend = (180 - knee) * DEG;
  const dropBack = THIGH * Math.sin(bend);
  const hipY = 0.08 + SHIN + THIGH * Math.cos(bend);
  const shift = hipY - HIP_Y;
  for (const i of [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]) points[i] = [points[i][0], points[i][1] + shift, points[i][2] - dropBack];
  return points;
}

// Three bends forward to 75° over 9 s, the knees never bent below 150°.
export function bendingForward(t) {
  const k = 0.5 - 0.5 * Math.cos((2 * Math.PI * Math.max(0, t - 1000)) / 3000);
  return bentForward(75 * k, 180 - 30 * k);
}

// Kneeling: hips above the knees on the floor, shins behind, torso upright.
const kneeling = (() => {
  const points = copy(standing);
  for (const [hip, knee, ankle, toe] of [[8, 10, 12, 14], [9, 11, 13, 15]]) {
    points[knee] = [points[hip][0], 0.07, 0.05];
    points[ankle] = [points[hip][0], 0.07, -0.4];
    points[toe] = [points[hip][0], 0.025, -0.5];
    points[hip] = [points[hip][0], 0.52, 0.0];
  }
  for (const i of [0, 1, 2, 3, 4, 5, 6, 7]) points[i] = [points[i][0], points[i][1] - 0.46, points[i][2]];
  return points;
})();

// On hands and knees: hands on the floor under the shoulders.
const allFours = (() => {
  const points = copy(kneeling);
  const top = [[0, 0.6, 0.75], [0, 0.55, 0.58], [0.2, 0.55, 0.5], [0.21, 0.3, 0.5], [0.21, 0.07, 0.5]];
  points[0] = top[0];
  points[1] = top[1];
  for (const [k, j] of [[2, 2], [3, 3], [4, 4]]) {
    const [w, y, z] = top[k];
    points[j * 2 - 2] = [-w, y, z];
    points[j * 2 - 1] = [w, y, z];
  }
  return points;
})();

// Keyframes played over `ms` each, then the last held.
function keyframes(frames, ms) {
  return (t) => interpolate(frames, Math.min(1, t / (ms * (frames.length - 1))));
}

// Standing, kneeling down, hands to the floor, legs back into a plank, held.
export const kneelingIntoPlank = keyframes([standing, standing, kneeling, allFours, plank, plank, plank], 1100);

// Standing, crouching with the hands on the floor, stepping back into a
// plank, held.
export const steppingBackIntoPlank = keyframes([standing, standing, crouch, crouch, plank, plank, plank], 1000);

// Lying face down: the bottom of a push-up with the body on the floor.
const proneOnFloor = pushLow.map(([x, y, z]) => [x, Math.max(0.06, y - 0.1), z]);

// Standing, kneeling, on hands and knees, lying face down, pushing up into
// a plank, held.
export const pushingUpIntoPlank = keyframes([standing, standing, kneeling, allFours, proneOnFloor, proneOnFloor, plank, plank, plank], 900);

// After a set on the hands: from its start pose down onto the floor, up
// onto hands and knees, kneeling, standing, over 6 s.
export const gettingUp = (t, from) => keyframes([from, proneOnFloor, proneOnFloor, allFours, kneeling, standing, standing], 1000)(t);

// Standing, squatting down onto the mat, sitting, lying back, held.
export const sittingDown = keyframes([standing, standing, squatLow, sitHigh, sitHigh, sitLow, sitLow, sitLow], 1000);

// Standing in place for 12 s and fidgeting: swaying, shifting the weight,
// shaking the arms out, a slight give in the knees (never below 160°).
export function fidgeting(t) {
  const s = t / 1000;
  const points = copy(standing);
  const sway = 0.04 * Math.sin(2 * Math.PI * s / 2.3);
  const give = 10 * (0.5 - 0.5 * Math.cos(2 * Math.PI * s / 3.1)) ** 2;
  const swing = 20 * Math.sin(2 * Math.PI * s / 1.3);
  const fromKnees = [[8, 10, 12, 14], [9, 11, 13, 15]];
  for (const [hip, knee, ankle, toe] of fromKnees) {
    const l = leg(points[hip], give, 2 * give);
    points[knee] = l.knee;
    points[ankle] = [l.knee[0], 0.08, points[ankle][2]];
    points[toe] = [l.knee[0], 0.025, points[toe][2]];
  }
  const drop = HIP_Y - (0.08 + SHIN * Math.cos(give * DEG) + THIGH * Math.cos(give * DEG));
  for (const i of [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]) points[i] = [points[i][0] + sway, points[i][1] - drop, points[i][2]];
  for (const [s2, e, w] of [[2, 4, 6], [3, 5, 7]]) {
    const a = swing * DEG * (s2 === 2 ? 1 : -1);
    points[e] = [points[s2][0], points[s2][1] - 0.3 * Math.cos(a), points[s2][2] + 0.3 * Math.sin(a)];
    points[w] = [points[s2][0], points[s2][1] - 0.57 * Math.cos(a), points[s2][2] + 0.57 * Math.sin(a)];
  }
  return points;
}

// Standing for 1.5 s, then walking off along +z.
export const walkingOff = (t) => (t < 1500 ? copy(standing) : walking(t - 1500, 0, 6));

// Walking in and stopping.
export const steppingIn = (t) => walking(t);

/** The lead-ins and their lengths in seconds. */
export const LEAD_INS = Object.freeze([
  ['stepping in', steppingIn, 6],
  ['bending forward, straight knees', bendingForward, 10],
  ['kneeling down into a plank', kneelingIntoPlank, 9],
  ['stepping back into a plank', steppingBackIntoPlank, 8],
  ['lying down, pushing up into a plank', pushingUpIntoPlank, 9],
  ['sitting down on the mat', sittingDown, 9],
  ['standing and fidgeting', fidgeting, 12],
  ['walking off', walkingOff, 6],
]);
