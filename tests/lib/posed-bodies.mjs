// Hand-built bodies for the detector and counting tests: joints placed in
// pixels of a 640 × 480 frame so an angle or ratio sits exactly where a test
// wants it.
export const W = 640;
export const H = 480;

const rad = (deg) => (deg * Math.PI) / 180;

// The point len pixels from centre whose ray makes `deg` degrees with the ray
// from centre to `from`.
export function turn(centre, from, deg, len) {
  const a = Math.atan2(from[1] - centre[1], from[0] - centre[0]) + rad(deg);
  return [centre[0] + len * Math.cos(a), centre[1] + len * Math.sin(a)];
}

// 33 landmarks from pixel points {index: [x, y]}; unnamed landmarks are left
// out (not visible). vis: one visibility for all, or {index: visibility}.
export function body(points, vis = 0.95) {
  const out = new Array(33).fill(undefined);
  for (const [i, [x, y]] of Object.entries(points)) {
    out[i] = { x: x / W, y: y / H, z: 0, visibility: typeof vis === 'number' ? vis : (vis[i] ?? 0.95) };
  }
  return out;
}

const SIDE = { L: { s: 11, e: 13, w: 15, h: 23, k: 25, a: 27 }, R: { s: 12, e: 14, w: 16, h: 24, k: 26, a: 28 } };

// One side of a body seen from the side: torso of 100 px with the given
// verticality, knee angle and elbow angle. Grounded: the body lowered until
// the ankle stands on the floor (y 430), as the hips drop in a squat.
export function sideJoints(side, { vertical = 1, knee = 180, elbow = 180, hipAngle = null, dx = 0, grounded = false } = {}) {
  const j = SIDE[side];
  const hip = [300 + dx, 250];
  const shoulder = [hip[0] + 100 * Math.sqrt(Math.max(0, 1 - vertical * vertical)), hip[1] - 100 * vertical];
  const kneeAt = hipAngle === null ? [hip[0], hip[1] + 90] : turn(hip, shoulder, hipAngle, 90);
  const ankle = turn(kneeAt, hip, knee, 90);
  const elbowAt = [shoulder[0] + 60, shoulder[1] + 40];
  const wrist = turn(elbowAt, shoulder, elbow, 60);
  const points = { [j.s]: shoulder, [j.h]: hip, [j.k]: kneeAt, [j.a]: ankle, [j.e]: elbowAt, [j.w]: wrist };
  if (!grounded) return points;
  const lower = 430 - ankle[1];
  return Object.fromEntries(Object.entries(points).map(([i, [x, y]]) => [i, [x, y + lower]]));
}

// A body facing the camera for jumping jacks: shoulders 80 px apart, feet
// `spread` shoulder widths apart, wrists `hands` shoulder widths below the
// shoulders (negative: above).
export function jackBody({ spread = 0.6, hands = 0.5, handsR = hands } = {}) {
  const sw = 80;
  return {
    11: [360, 150], 12: [280, 150],
    15: [380, 150 + hands * sw], 16: [260, 150 + handsR * sw],
    23: [345, 260], 24: [295, 260],
    27: [320 + (spread * sw) / 2, 400], 28: [320 - (spread * sw) / 2, 400],
  };
}

// One leg for high knees and climbers: torso 100 px upright, the thigh at
// `bend` degrees from the torso and the knee `lift` torso lengths below the
// hip (bend above 90° needs a positive lift, below 90° a negative one).
export function legJoints(side, { bend, lift }) {
  const j = SIDE[side];
  const hip = [300, 250];
  const shoulder = [300, 150];
  const cos = Math.cos(rad(bend));
  const len = Math.abs(cos) < 1e-9 ? 90 : (-lift * 100) / cos;
  if (!(len > 0)) throw new Error(`no leg with bend ${bend} and lift ${lift}`);
  return { [j.s]: shoulder, [j.h]: hip, [j.k]: [hip[0] + len * Math.sin(rad(bend)), hip[1] - len * cos] };
}
