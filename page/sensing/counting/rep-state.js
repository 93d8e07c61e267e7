// Rep-state detection: turns one pose result (33 landmarks, x and y
// normalised to the frame, y downwards) into the motion state of an
// exercise's kind, and the burpee tracker that follows burpees as a
// sequence of positions. Pure and DOM-free: the camera coach (counting.js)
// calls these per result and owns every piece of state.
//
// All measurements are in pixels of the camera frame (x × width,
// y × height), so ratios and angles respect the frame's aspect ratio.

// Landmarks of each side: shoulder, elbow, wrist, hip, knee, ankle.
export const SIDES = Object.freeze([
  Object.freeze({ name: 'L', shoulder: 11, elbow: 13, wrist: 15, hip: 23, knee: 25, ankle: 27 }),
  Object.freeze({ name: 'R', shoulder: 12, elbow: 14, wrist: 16, hip: 24, knee: 26, ankle: 28 }),
]);

export const SENSITIVITIES = Object.freeze(['normal', 'high', 'strict']);

// Every threshold that depends on the rep sensitivity setting.
export const THRESHOLDS = Object.freeze({
  normal: Object.freeze({
    visibility: 0.28, jackOpen: 1.18, jackClosed: 1.08,
    kneesHighLift: 0.48, kneesHighBend: 125, kneesLowLift: 0.72, kneesLowBend: 140,
    climbHighBend: 120, climbLowBend: 145,
    kneeDown: 135, kneeUp: 153, elbowDown: 125, elbowUp: 150,
    burpeeVisibility: 0.23, burpeeStretched: 125, burpeeUpright: 142, burpeeFloor: 0.60,
  }),
  high: Object.freeze({
    visibility: 0.20, jackOpen: 1.03, jackClosed: 1.0,
    kneesHighLift: 0.66, kneesHighBend: 140, kneesLowLift: 0.86, kneesLowBend: 140,
    climbHighBend: 135, climbLowBend: 145,
    // A squat's descent at 148° lies near standing: up again is 15° above
    // it, near "normal"'s gap, or the knee's jitter in a small figure
    // alone would count (the person's own range still lets a shallow
    // squatter come up below it).
    kneeDown: 148, kneeUp: 163, elbowDown: 138, elbowUp: 148,
    burpeeVisibility: 0.17, burpeeStretched: 115, burpeeUpright: 132, burpeeFloor: 0.72,
  }),
  strict: Object.freeze({
    visibility: 0.28, jackOpen: 1.18, jackClosed: 1.08,
    kneesHighLift: 0.28, kneesHighBend: 105, kneesLowLift: 0.63, kneesLowBend: 140,
    climbHighBend: 100, climbLowBend: 145,
    kneeDown: 115, kneeUp: 165, elbowDown: 105, elbowUp: 160,
    burpeeVisibility: 0.23, burpeeStretched: 145, burpeeUpright: 155, burpeeFloor: 0.46,
  }),
});

// Thresholds of a sensitivity value; anything unknown reads as "normal".
export const thresholdsFor = (sensitivity) => THRESHOLDS[sensitivity] ?? THRESHOLDS.normal;

const DEG = 180 / Math.PI;

// A landmark's visibility: 1 when missing, 0 when it is not a number.
export function visibilityOf(lm) {
  const v = lm?.visibility ?? 1;
  return Number.isFinite(v) ? v : 0;
}

// A landmark is usable when it exists, x and y are finite, its visibility
// reaches the floor and x, y lie strictly inside the frame widened by margin.
function accepted(lm, floor, margin) {
  if (!lm || typeof lm !== 'object') return false;
  const { x, y } = lm;
  if (typeof x !== 'number' || typeof y !== 'number' || !Number.isFinite(x) || !Number.isFinite(y)) return false;
  if (visibilityOf(lm) < floor) return false;
  return x > -margin && x < 1 + margin && y > -margin && y < 1 + margin;
}

const px = (lm, w, h) => [lm.x * w, lm.y * h];
const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1]);

// Angle at b between the rays to a and c, in degrees; floor guards the
// division by the product of the ray lengths.
function angleAt(a, b, c, floor) {
  const ax = a[0] - b[0], ay = a[1] - b[1], cx = c[0] - b[0], cy = c[1] - b[1];
  const len = Math.max(floor, Math.hypot(ax, ay) * Math.hypot(cx, cy));
  const cos = Math.min(1, Math.max(-1, (ax * cx + ay * cy) / len));
  return Math.acos(cos) * DEG;
}

const REQUIRED = {
  arms: ['shoulder', 'elbow', 'wrist', 'hip'],
  legs: ['shoulder', 'hip', 'knee', 'ankle'],
  // A sit-up is the torso turning about the hip: the feet may be out of the picture.
  torso: ['shoulder', 'hip', 'knee'],
};

// The side to measure: of the sides whose required landmarks are all
// visible, the one with the larger visibility sum; the left on a tie. A
// preferred side (the one measured so far) stays while its sum is within
// SIDE_MARGIN of the other's, so the measure does not jump between two
// limbs that move a little differently.
const SIDE_MARGIN = 0.3;
export function bestSide(kind, landmarks, floor, prefer = null) {
  const parts = kind === 'push' || kind === 'pike' ? REQUIRED.arms : kind === 'sit' ? REQUIRED.torso : REQUIRED.legs;
  let best = null;
  let bestSum = -Infinity;
  for (const side of SIDES) {
    let sum = 0;
    let ok = true;
    for (const part of parts) {
      const lm = landmarks[side[part]];
      if (!accepted(lm, floor, 0.025)) { ok = false; break; }
      sum += visibilityOf(lm);
    }
    if (ok && side.name === prefer) sum += SIDE_MARGIN;
    if (ok && sum > bestSum) { best = side; bestSum = sum; }
  }
  return best;
}

const fixed2 = (n) => n.toFixed(2);
const whole = (n) => String(Math.round(n));

// Kinds whose state is one measure against a "down" and an "up" threshold;
// the camera coach also learns the person's own range of that measure.
export const RANGE_KINDS = Object.freeze(['jack', 'squat', 'lunge', 'push', 'pike', 'sit']);

/**
 * The motion state of one pose result for an exercise kind.
 * @param {string} kind motion kind (`jack`, `squat`, `lunge`, `push`, `pike`, `sit`, `knees`, `climb`)
 * @param {Array<{x:number,y:number,z?:number,visibility?:number}>} landmarks the 33 landmarks
 * @param {number} width frame width in pixels
 * @param {number} height frame height in pixels
 * @param {string} [sensitivity] "normal", "high" or "strict"
 * @param {{diagnostic:string}|null} [motion] receives the measurement text in `diagnostic`
 * @param {Array|null} [world] the engine's metric 3-D landmarks of the same pose, when it gives them
 * @returns {null|''|'up'|'down'|{limbs:Array<null|{bend:number,lift:number,high:boolean,low:boolean}>}}
 *   null when the joints the kind needs are not visible; '' for a transition.
 */
export function detectState(kind, landmarks, width, height, sensitivity = 'normal', motion = null, world = null) {
  const { state, diagnostic } = measureState(kind, landmarks, width, height, sensitivity, world);
  if (motion && diagnostic !== null) motion.diagnostic = diagnostic;
  return state;
}

/**
 * The state of one pose result with what it was decided on. For the kinds of
 * `RANGE_KINDS` also `range`: {value, down, up, canDown, canUp, side}: the measure
 * (larger towards "up"), the fixed thresholds (the state is "down" when
 * value < down and canDown, else "up" when value > up and canUp) and the
 * conditions besides the measure (`canRange` false: the person's own range
 * may not call it "down" above the fixed threshold); side: the side measured
 * ("L" or "R"). For sit-ups also `hipAngle`. Every kind but jacks also gives
 * `stance`: where the body's weight rests in the picture, the hips over the
 * standing foot (push-ups and pike push-ups: the shoulders over the hands):
 * their height (`y`, pixels) and how high above the support (`height`, null
 * without one), or null; and `drop`: how far they have dropped since
 * `prior.stand` (a share of its height).
 * `prior` is what the counting step knew before this result: `side` (that
 * side is preferred while it stays about as visible as the other), `stand`
 * (the stance at the start position), `risenBelow` (squats and lunges: a
 * drop below which the hips are up again, from how they moved of late),
 * `sunkFrom` (lunges: a drop from which the hips are down, from how far they
 * went in the last repetitions), `lyingHip`, `recent` (the stances of the
 * last results) and `legRest` (high knees and mountain climbers: each leg's
 * typical bend and lift at rest in the start position and their spread).
 * @returns {{state:any, diagnostic:string|null, range?:{value:number, down:number, up:number, canDown:boolean, canUp:boolean}}}
 */
export function measureState(kind, landmarks, width, height, sensitivity = 'normal', world = null, prior = {}) {
  const out = measure(kind, landmarks, width, height, thresholdsFor(sensitivity), usableWorld(world), prior);
  if (out.range) {
    const { value, down, up, canDown, canUp } = out.range;
    out.state = canDown && value < down ? 'down' : canUp && value > up ? 'up' : '';
  }
  return out;
}

// The engine's world landmarks (metres, y downwards, origin between the
// hips) when all 33 are finite points; angles between them do not depend on
// where the camera stands.
function usableWorld(world) {
  if (!Array.isArray(world) || world.length < 33) return null;
  for (let i = 0; i < 33; i++) {
    const p = world[i];
    if (!p || typeof p !== 'object' || ![p.x, p.y, p.z].every(Number.isFinite)) return null;
  }
  return world;
}

const w3 = (p) => [p.x, p.y, p.z];
const minus3 = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const minus2 = (a, b) => [a[0] - b[0], a[1] - b[1]];

// Angle at b between the rays to a and c of three-dimensional points.
function angle3(a, b, c) {
  const u = [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
  const v = [c[0] - b[0], c[1] - b[1], c[2] - b[2]];
  const len = Math.max(0.000001, Math.hypot(...u) * Math.hypot(...v));
  return Math.acos(Math.min(1, Math.max(-1, (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / len))) * DEG;
}

function measure(kind, landmarks, w, h, t, world, prior) {
  if (!Array.isArray(landmarks)) return { state: null, diagnostic: null };
  const visible = (i) => accepted(landmarks[i], t.visibility, 0.025);
  const at = (i) => px(landmarks[i], w, h);
  // Joint angles from the world landmarks when the engine gives them, else
  // in the picture (x and y only: the picture's depth estimate of limbs is
  // too unsteady to measure angles with).
  const jointAngle = world
    ? (a, b, c) => angle3(w3(world[a]), w3(world[b]), w3(world[c]))
    : (a, b, c) => angleAt(at(a), at(b), at(c), 0.000001);

  if (kind === 'jack') {
    const [L, R] = SIDES;
    if (![L.shoulder, R.shoulder, L.wrist, R.wrist, L.ankle, R.ankle].every(visible)) return { state: null, diagnostic: null };
    const shoulderWidth = Math.max(1, dist(at(L.shoulder), at(R.shoulder)));
    const spread = dist(at(L.ankle), at(R.ankle)) / shoulderWidth;
    const diagnostic = `Feet spread ${fixed2(spread)}× shoulder width`;
    const handsUp = SIDES.every((s) => at(s.wrist)[1] < at(s.shoulder)[1] + 0.15 * shoulderWidth);
    const handsDown = SIDES.every((s) => at(s.wrist)[1] > at(s.shoulder)[1]);
    // The measure grows towards "up" (closed): the feet spread, negated.
    return { state: '', diagnostic, range: { value: -spread, down: -t.jackOpen, up: -t.jackClosed, canDown: handsUp, canUp: handsDown, side: null } };
  }

  if (kind === 'knees' || kind === 'climb') {
    const stance = stanceOf(visible, at, 'hip', 'ankle');
    // A knee comes up while the body stands tall: bending forward brings the
    // thighs and the chest together too, and crouching or kneeling lowers
    // the hips; neither is a lift. (How far the hips went down in the
    // picture only: the foot that stands changes with every lift, and the
    // far one stands higher in the picture.)
    const drop = dropOf(stance && { ...stance, height: null }, prior.stand);
    // Upright in metres when the engine gives them: bent forward towards the
    // camera, the torso still looks upright in the picture, only shorter.
    const tall = (s, shoulder, hip, torso) => (world ? verticalOf(world, s) : Math.abs(shoulder[1] - hip[1]) / torso) >= 0.8 && !(drop > HIP_DROP);
    // In the picture a torso shorter than half the shoulders' width lies
    // along the camera's axis (a plank filmed from the head's end): the
    // angle at its hip is then lost in the tracking's noise.
    const [L, R] = SIDES;
    const shoulders = [L.shoulder, R.shoulder].every(visible) ? dist(at(L.shoulder), at(R.shoulder)) : 0;
    // The thighs' angle to each other (null when either is not seen well):
    // a lift takes one thigh away from the other, while folding at the hips
    // (bending forward, piking a plank) closes both bends with the thighs
    // still together.
    const thigh = (s) => (world ? minus3(w3(world[s.knee]), w3(world[s.hip])) : [...minus2(at(s.knee), at(s.hip)), 0]);
    const seenThigh = (s) => [s.shoulder, s.hip, s.knee].every(visible)
      && (world || dist(at(s.hip), at(s.knee)) >= 0.3 * dist(at(s.shoulder), at(s.hip)));
    const thighsApart = [L, R].every(seenThigh) ? angle3(thigh(L), [0, 0, 0], thigh(R)) : null;
    const limbs = SIDES.map((s, i) => {
      if (![s.shoulder, s.hip, s.knee].every(visible)) return null;
      const shoulder = at(s.shoulder), hip = at(s.hip), knee = at(s.knee);
      const torso = dist(shoulder, hip);
      if (torso < 10 || (!world && torso < 0.5 * shoulders)) return null;
      // With world landmarks the thigh's lift is measured in metres, so a
      // leg driven towards the camera is seen as well as one seen side on,
      // and by the thigh's own length (at a typical body's ratio to the
      // torso), so that short legs under a long torso still hang "low".
      const bend = jointAngle(s.shoulder, s.hip, s.knee);
      const lift = world
        ? THIGH_TO_TORSO * (world[s.knee].y - world[s.hip].y) / Math.max(0.000001, Math.hypot(...thigh(s)))
        : (knee[1] - hip[1]) / torso;
      // Judged against this leg at rest in the start position.
      const { highLift, highBend, lowLift, lowBend } = legLevels(kind, t, prior.legRest?.[i]);
      const apart = thighsApart === null || thighsApart >= THIGHS_APART;
      const high = kind === 'knees'
        ? (lift < highLift || (bend < highBend && apart)) && tall(s, shoulder, hip, torso)
        : bend < highBend && apart;
      const low = kind === 'knees' ? lift > lowLift && bend > lowBend : bend > lowBend;
      return { bend, lift, high, low };
    });
    if (!limbs[0] && !limbs[1]) return { state: null, diagnostic: null };
    const diagnostic = limbs
      .map((leg, i) => `${SIDES[i].name} ${leg ? `${whole(leg.bend)}° / ${fixed2(leg.lift)}` : '—'}`)
      .join(' · ');
    return { state: { limbs }, diagnostic, stance, drop, legs: limbs.map((leg) => leg && { bend: leg.bend, lift: leg.lift }) };
  }

  if (RANGE_KINDS.includes(kind)) {
    const side = bestSide(kind, landmarks, t.visibility, prior.side ?? null);
    const arms = kind === 'push' || kind === 'pike';
    const seen = arms ? stanceOf(visible, at, 'shoulder', 'wrist') : stanceOf(visible, at, 'hip', 'ankle');
    // The shoulders over the hands move a few pixels only, and a lunge is
    // told from a step by its hips: one noisy result must not look like a
    // descent.
    const stance = arms || kind === 'lunge' ? steadyStance(seen, prior.recent) : seen;
    const drop = dropOf(stance, prior.stand);
    if (!side) return { state: null, diagnostic: null };
    const shoulder = at(side.shoulder), hip = at(side.hip);
    const torso = dist(shoulder, hip);
    if (torso < 12) return { state: null, diagnostic: null };
    // The state follows from the measure and its thresholds (measureState).
    const found = (diagnostic, range) => ({ state: '', diagnostic, range: { ...range, side: side.name }, stance, seen, drop });
    const vertical = world ? verticalOf(world, side) : Math.abs(shoulder[1] - hip[1]) / torso;

    if (kind === 'squat' || kind === 'lunge') {
      const legs = SIDES.filter((s) => [s.hip, s.knee, s.ankle].every(visible));
      const knee = kneeOf(kind, legs.map((s) => jointAngle(s.hip, s.knee, s.ankle)), jointAngle(side.hip, side.knee, side.ankle), drop);
      const diagnostic = `Knee angle ${whole(knee)}°`;
      // Knees bend in a step and a little in a forward bend too: "down" needs
      // the hips gone down as well, and by the person's own range (a shallow
      // squat, a squat seen from the front) also the torso upright.
      // Up again is standing again: the hips back up as well. A lunge takes
      // the hips well down (a step bends one knee as deeply, with them up).
      // A lunge's hips also go down a good part of how far this person's
      // went in the last repetitions (`sunkFrom`).
      // Risen is also near where the hips stood of late, or half way back
      // up from the repetition's bottom (`risenBelow`): the height measured
      // at the start position may be off by a stretch, a lean or a jump of
      // the ankles' tracking, and one number must not hold every later
      // repetition down.
      const sunk = drop === null || (kind === 'lunge' ? drop >= Math.max(HIP_DROP_BENT, prior.sunkFrom ?? -Infinity) : drop >= HIP_DROP);
      const risen = drop === null || drop < Math.max(HIP_RISEN, prior.risenBelow ?? -Infinity);
      return found(diagnostic, {
        value: knee, down: t.kneeDown, up: t.kneeUp, canDown: vertical > 0.30 && sunk, canUp: vertical > 0.45 && risen, canRange: vertical > 0.55,
      });
    }

    if (kind === 'push' || kind === 'pike') {
      const elbow = jointAngle(side.shoulder, side.elbow, side.wrist);
      const diagnostic = `Elbow angle ${whole(elbow)}°`;
      // Arm bends while standing never count as push-ups. Down is the
      // shoulders going down towards the hands too (bent elbows alone may be
      // a tracking error or a shift of weight), and up is them back up.
      const lying = kind === 'pike' || !standingBody(side, vertical, at, visible, world);
      const lowered = drop === null || drop >= SHOULDER_DROP;
      // Back up is back in the plank, on straight legs: pushing up onto the
      // knees to get up from the floor is not (straight legs look straight
      // from every view).
      const legs = SIDES.filter((s) => [s.hip, s.knee, s.ankle].every(visible));
      const planked = !legs.length || legs.some((s) => jointAngle(s.hip, s.knee, s.ankle) >= PLANK_KNEE);
      const risen = (drop === null || drop < SHOULDER_RISEN) && planked;
      const value = world ? elbow : armTravelAngle(stance, prior.stand) ?? elbow;
      return found(diagnostic, { value, down: t.elbowDown, up: t.elbowUp, canDown: lying && lowered, canUp: lying && risen });
    }

    // Sit-ups: the same thresholds at every sensitivity. Lying back is the
    // hip open again most of the way to how the person lies back
    // (`lyingHip`, the hip angle lying at the start position): the torso of
    // a shallow sit-up stays below the fixed threshold, the hip of one with
    // steeply bent knees never opens past a right angle.
    const hipAngle = jointAngle(side.shoulder, side.hip, side.knee);
    const diagnostic = `Torso angle ${whole(Math.asin(Math.min(1, Math.max(0, vertical))) * DEG)}°`;
    const open = (prior.lyingHip ?? HIP_OPEN + HIP_REOPENED) - HIP_REOPENED;
    return found(diagnostic, { value: vertical, down: 0.43, up: 0.65, canDown: hipAngle > open, canUp: hipAngle < 125, hipAngle });
  }

  return { state: '', diagnostic: null };
}

// How far the hips must have dropped (share of their standing height above
// the ankles) before a squat or lunge is down (and high knees no longer
// stand), and before a bent knee is believed over a straight one (further:
// walking lowers them a little, with one knee bent at a time).
const HIP_DROP = 0.06;
const HIP_DROP_BENT = 0.15;
// How far the shoulders must have gone down towards the hands (share of
// their height above them in the plank) before a push-up is down, and how
// near the plank again they are up. A quarter of the way down is the
// shallowest push-up that counts; a real one goes half the way or more.
const SHOULDER_DROP = 0.25;
const SHOULDER_RISEN = 0.15;
// The least knee angle of a leg that holds a plank.
const PLANK_KNEE = 140;
// A sit-up is lying back again once the hip opened back to within this
// many degrees of its angle lying; before that is known, once it is open
// past HIP_OPEN.
const HIP_REOPENED = 25;
const HIP_OPEN = 100;
// Hips still lower than this share are not standing up again.
const HIP_RISEN = 0.2;
// Two knee angles further apart than this disagree.
const KNEES_DISAGREE = 20;
// Thighs closer than this to each other (degrees) are lifted together: a
// fold at the hips, not a knee drive.
const THIGHS_APART = 35;
// A typical adult's thigh over the torso from shoulder to hip.
const THIGH_TO_TORSO = 0.9;
// A resting lift below this (a thigh nearly level in the picture) tells
// nothing of the leg's length: the fixed levels stay.
const MIN_REST_LIFT = 0.3;
// A typical leg at rest: the thigh hanging straight down from a straight
// hip, THIGH_TO_TORSO torsos long in the picture.
const TYPICAL_REST = Object.freeze({ bend: 180, lift: THIGH_TO_TORSO, bendSpread: 0, liftSpread: 0 });
// A lift goes this many times the leg's spread at rest beyond its rest.
const REST_SPREADS = 2.5;

// Where the joints that carry the body are in the picture (hips, or
// shoulders): their height (y, pixels; the mean of those seen) and how far
// above the lower of their supports (ankles: the foot that stands) they are,
// or null. Both hands carry a plank: above the wrists is above their mean
// (the lower of two noisy wrists is lower than either stands).
function stanceOf(visible, at, top, support) {
  const tops = SIDES.filter((s) => visible(s[top]));
  if (!tops.length) return null;
  const y = tops.reduce((sum, s) => sum + at(s[top])[1], 0) / tops.length;
  const under = SIDES.filter((s) => visible(s[support])).map((s) => at(s[support])[1]);
  if (!under.length) return { y, height: null };
  const base = support === 'wrist' ? under.reduce((a, b) => a + b) / under.length : Math.max(...under);
  return { y, height: base - y };
}

// The stance of the last results and this one, by the median of each
// measure: one result's noise never moves it.
function steadyStance(stance, recent) {
  if (!stance || !recent?.length) return stance;
  const all = [...recent, stance];
  return { y: median(all.map((s) => s.y)), height: stance.height === null ? null : median(all.map((s) => s.height)) };
}

// The median of the numbers among values, or null when there are none.
export function median(values) {
  const v = values.filter(Number.isFinite).sort((a, b) => a - b);
  if (!v.length) return null;
  const mid = v.length >> 1;
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// The levels a leg's bend and lift are judged by: the sensitivity's, which
// assume a typical leg at rest (TYPICAL_REST), moved to this leg's own rest
// in the start position (`rest`: its typical bend and lift there and their
// spread; null before it is known). The lift is a share of the rest's (a
// camera above the person, long or short thighs, change how long a hanging
// thigh looks), the bend a fold from it (a thigh foreshortened by a camera
// at the head's end of a plank never looks straight). A looser setting
// counts a smaller lift only where it goes clear of the spread the leg shows
// at rest (the tracking of a small or distant body throws a resting knee
// about by a fifth of the torso); the "normal" levels always count.
function legLevels(kind, t, rest) {
  const r = rest ?? TYPICAL_REST;
  const share = r.lift > MIN_REST_LIFT ? r.lift / THIGH_TO_TORSO : 1;
  const fold = 180 - Math.min(180, r.bend);
  const levels = (th) => ({
    highLift: kind === 'knees' ? th.kneesHighLift * share : -Infinity,
    lowLift: kind === 'knees' ? th.kneesLowLift * share : -Infinity,
    highBend: (kind === 'knees' ? th.kneesHighBend : th.climbHighBend) - fold,
    lowBend: (kind === 'knees' ? th.kneesLowBend : th.climbLowBend) - fold,
  });
  const own = levels(t), normal = levels(THRESHOLDS.normal);
  own.highLift = Math.min(own.highLift, Math.max(normal.highLift, r.lift - REST_SPREADS * r.liftSpread));
  own.highBend = Math.min(own.highBend, Math.max(normal.highBend, r.bend - REST_SPREADS * r.bendSpread));
  return own;
}

// The elbow angle a push-up's shoulders height tells in the picture: the
// share of their height above the hands in the plank they still stand,
// turned into degrees (180 straight, 90 half way down). The arm bends in the
// body's own plane, which the picture shows foreshortened from most views;
// the shoulders' travel down towards the hands it shows from every view of
// a level camera. Null before the plank is known.
function armTravelAngle(stance, stand) {
  if (!(stand?.height > 0) || !(stance?.height > 0)) return null;
  return 180 * Math.min(1, stance.height / stand.height);
}

// How far the hips (shoulders) have dropped since the start position: a
// share of their height above the support there (null when either is
// unknown); the larger of how far they went down in the picture and how much
// nearer the support they are now. A lifted foot or a leg the engine reports
// hanging straight from the hip moves neither.
function dropOf(stance, stand) {
  if (!stance || !(stand?.height > 0)) return null;
  const down = (stance.y - stand.y) / stand.height;
  return stance.height === null ? down : Math.max(down, 1 - stance.height / stand.height);
}

// The knee angle of a squat or lunge from the legs seen. When the two knees
// disagree, the hips decide which one to believe: well down, the body is
// squatting, so the bent knee is right (the engine often reports a hidden leg
// straight); not, a bent knee is a step or a lifted foot, so the straight one
// is. A lunge always bends one knee deeply and follows it.
// Without a standing height yet, squats take the straighter knee.
function kneeOf(kind, angles, chosen, drop) {
  if (!angles.length) return chosen;
  const low = Math.min(...angles), high = Math.max(...angles);
  if (kind === 'lunge') return low;
  if (high - low <= KNEES_DISAGREE) return (low + high) / 2;
  return drop !== null && drop >= HIP_DROP_BENT ? low : high;
}

// The torso's share of the vertical in world coordinates: 1 upright, 0 lying.
function verticalOf(world, side) {
  const s = world[side.shoulder], hip = world[side.hip];
  return Math.abs(s.y - hip.y) / Math.max(0.000001, Math.hypot(s.x - hip.x, s.y - hip.y, s.z - hip.z));
}

// A standing body, for push-ups: arm bends while standing never count.
// Standing is an upright torso, or legs that stand: the hip-to-ankle line
// steep and at least a torso long (bent over at the hips, the torso lies
// but the legs still stand). In the picture a body lying towards the
// camera also shows a steep torso, but foreshortened: shorter than the
// shoulders are wide, which a standing person facing the camera never is
// (the torso is about twice as long); that one is upright only by its legs.
function standingBody(side, vertical, at, visible, world) {
  const point = world ? (i) => w3(world[i]) : (i) => [...at(i), 0];
  const length = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  if (visible(side.ankle)) {
    const hip = point(side.hip), ankle = point(side.ankle);
    const leg = length(hip, ankle);
    if (leg >= length(point(side.shoulder), hip) && Math.abs(ankle[1] - hip[1]) >= 0.8 * leg) return true;
  }
  if (!(vertical >= 0.75)) return false;
  if (world) return true;
  const [L, R] = SIDES;
  if (![L.shoulder, R.shoulder, L.hip, R.hip].every(visible)) return true;
  const mid = (a, b) => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
  return dist(mid(at(L.shoulder), at(R.shoulder)), mid(at(L.hip), at(R.hip))) >= dist(at(L.shoulder), at(R.shoulder));
}

// The position each kind's repetitions start from and return to: standing
// upright, a plank on straight arms, or lying back.
export const START_POSITIONS = Object.freeze({
  squat: 'standing', lunge: 'standing', jack: 'standing', knees: 'standing', burpee: 'standing',
  push: 'plank', pike: 'plank', climb: 'plank', sit: 'lying',
});

/**
 * Whether one pose result shows the start position of an exercise kind:
 * standing upright on straight knees; a plank (pike: hips above the shoulders) on straight
 * arms with the hands below the shoulders and, for push-ups, straight legs;
 * or lying back. Getting into it is never a repetition: counting begins once
 * it has been held (counting.js).
 * @returns {boolean} false also when the joints it needs are not visible
 */
export function inStartPosition(kind, landmarks, width, height, sensitivity = 'normal', world = null) {
  const position = START_POSITIONS[kind];
  if (!position || !Array.isArray(landmarks)) return false;
  const visible = (i) => accepted(landmarks[i], thresholdsFor(sensitivity).visibility, 0.025);
  const w = usableWorld(world);
  const at = (i) => px(landmarks[i], width, height);
  const point = w ? (i) => w3(w[i]) : (i) => [...at(i), 0];
  const angle = (a, b, c) => angle3(point(a), point(b), point(c));
  const torsos = SIDES.filter((s) => visible(s.shoulder) && visible(s.hip));
  if (!torsos.length) return false;
  const verticalAt = (s) => {
    const a = point(s.shoulder), b = point(s.hip);
    return Math.abs(a[1] - b[1]) / Math.max(0.000001, Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
  };
  const vertical = torsos.reduce((sum, s) => sum + verticalAt(s), 0) / torsos.length;
  const legs = SIDES.filter((s) => visible(s.hip) && visible(s.knee) && visible(s.ankle));

  // Lying back: not sitting up (the up/down machine's "down" tells how far
  // back), not folded over the thighs (a crouch) and not standing bent forward.
  if (position === 'lying') {
    const side = torsos[0];
    return vertical < 0.65 && (!visible(side.knee) || angle(side.shoulder, side.hip, side.knee) >= 60)
      && !standingBody(side, verticalAt(side), at, visible, w);
  }
  if (position === 'standing') {
    const thighs = SIDES.filter((s) => visible(s.hip) && visible(s.knee));
    return vertical >= 0.8 && thighs.some((s) => point(s.knee)[1] > point(s.hip)[1])
      && legs.every((s) => angle(s.hip, s.knee, s.ankle) >= 145);
  }
  const arms = SIDES.filter((s) => visible(s.shoulder) && visible(s.hip) && visible(s.elbow) && visible(s.wrist));
  const straight = arms.filter((s) => {
    const torso = Math.hypot(...point(s.shoulder).map((v, k) => v - point(s.hip)[k]));
    return angle(s.shoulder, s.elbow, s.wrist) >= 145 && point(s.wrist)[1] - point(s.shoulder)[1] > 0.3 * torso;
  });
  if (!straight.length) return false;
  // Push-ups and pikes rest on straight legs (on hands and knees the hips
  // can look as high as a pike's from the front).
  const straightLegs = !legs.length || legs.some((s) => angle(s.hip, s.knee, s.ankle) >= PLANK_KNEE);
  // A pike: the hips up above the shoulders (an upright body has them below).
  if (kind === 'pike') return straightLegs && straight.some((s) => point(s.hip)[1] < point(s.shoulder)[1]);
  const side = straight[0];
  if (standingBody(side, verticalAt(side), at, visible, w)) return false;
  return kind !== 'push' || straightLegs;
}

// How far the shoulders (a share of their standing height above the feet)
// and the hips must have gone down in the picture for a burpee's hands-down
// position: the whole body low, seen from wherever. A forward bend lowers the
// shoulders but not the hips; a squat lowers the hips but not the shoulders
// as far.
const BURPEE_SHOULDERS_LOW = 0.45;
const BURPEE_HIPS_LOW = 0.2;
// Shoulders this far down are not standing, however upright the torso and
// straight the knees look (from the front a crouch looks like both).
const BURPEE_STOOPED = 0.2;

// Where a burpee's body is in the picture: the shoulders' and the hips'
// height (y, pixels; the mean of those seen) and the shoulders' height above
// the lower foot, or null without shoulders, hips and a foot.
function burpeeStance(ok, at) {
  const mean = (part) => {
    const seen = SIDES.filter((s) => ok(s[part])).map((s) => at(s[part])[1]);
    return seen.length ? seen.reduce((a, b) => a + b) / seen.length : null;
  };
  const y = mean('shoulder'), hip = mean('hip');
  const feet = SIDES.filter((s) => ok(s.ankle)).map((s) => at(s.ankle)[1]);
  if (y === null || hip === null || !feet.length) return null;
  return { y, hip, height: Math.max(...feet) - y };
}

/**
 * Classifies one frame of a burpee as standing, crouched or on the floor.
 * With `stand` (the `stance` of standing upright) a body whose shoulders
 * and hips went well down from there, the hands below the shoulders, is on
 * the floor too: hands down or in a plank, from any view (the joint angles
 * the other positions are told by are foreshortened from the front and
 * from behind).
 * @returns {null|{state:''|'stand'|'crouch'|'floor', quality:number, v:number, knee:number|null, extension:number|null, side:string,
 *   stance:null|{y:number, hip:number, height:number}}}
 *   the chosen side's position, or null when neither side is usable.
 */
export function burpeePosition(landmarks, width, height, sensitivity = 'normal', stand = null) {
  if (!Array.isArray(landmarks)) return null;
  const t = thresholdsFor(sensitivity);
  const ok = (i) => accepted(landmarks[i], t.burpeeVisibility, 0.07);
  const at = (i) => px(landmarks[i], width, height);
  const positions = [];
  for (const side of SIDES) {
    if (!ok(side.shoulder) || !ok(side.hip)) continue;
    const shoulder = at(side.shoulder), hip = at(side.hip);
    const torso = dist(shoulder, hip);
    if (torso < 10) continue;
    const kneeOk = ok(side.knee), ankleOk = ok(side.ankle), wristOk = ok(side.wrist);
    const kneeAt = kneeOk ? at(side.knee) : null;
    const ankleAt = ankleOk ? at(side.ankle) : null;
    const v = (hip[1] - shoulder[1]) / torso;
    const knee = kneeOk && ankleOk ? angleAt(hip, kneeAt, ankleAt, 1) : null;
    const extension = kneeOk ? angleAt(shoulder, hip, kneeAt, 1) : null;
    const leg = kneeOk && ankleOk ? dist(hip, ankleAt) / Math.max(1, dist(hip, kneeAt) + dist(kneeAt, ankleAt)) : null;
    const stretched = kneeOk && extension > t.burpeeStretched && Math.abs(kneeAt[1] - hip[1]) / Math.max(1, dist(hip, kneeAt)) < 0.72;
    const ankleBack = ankleOk && Math.abs(ankleAt[0] - hip[0]) / torso > 0.65 && Math.abs(ankleAt[1] - hip[1]) / torso < 0.9;
    const supported = wristOk && (at(side.wrist)[1] - shoulder[1]) / torso > 0.22;
    const upright = v > 0.72 && (knee !== null
      ? knee > t.burpeeUpright
      : extension !== null && extension > 145 && kneeAt[1] > hip[1]);
    const floor = Math.abs(v) < t.burpeeFloor
      && ((stretched && (ankleBack || supported || (knee !== null && knee > 125))) || (ankleBack && leg !== null && leg > 0.77));
    const crouch = (knee !== null && knee < 145) || (extension !== null && extension < 115);
    const state = upright ? 'stand' : floor ? 'floor' : crouch ? 'crouch' : '';
    let quality = 0;
    for (const part of ['shoulder', 'hip', 'knee', 'ankle', 'wrist']) if (ok(side[part])) quality += visibilityOf(landmarks[side[part]]);
    positions.push({ state, quality, v, knee, extension, side: side.name });
  }
  if (!positions.length) return null;
  positions.sort((a, b) => b.quality - a.quality);
  const best = positions[0];
  const stance = burpeeStance(ok, at);
  const position = { ...(positions.find((p) => p.state && p.quality >= best.quality - 0.65) ?? best), stance };
  if (!stance || !(stand?.height > 0)) return position;
  const handsDown = SIDES.some((s) => ok(s.wrist) && ok(s.shoulder) && at(s.wrist)[1] > at(s.shoulder)[1]);
  const shoulders = (stance.y - stand.y) / stand.height, hips = (stance.hip - stand.hip) / stand.height;
  if (handsDown && shoulders >= BURPEE_SHOULDERS_LOW && hips >= BURPEE_HIPS_LOW) position.state = 'floor';
  else if (position.state === 'stand' && shoulders >= BURPEE_STOOPED) position.state = '';
  return position;
}

/** A fresh burpee record: phase empty, no descent, nothing seen or counted. */
export const newBurpee = () => ({ phase: '', started: 0, seen: 0, last: 0 });

// Prompts of the burpee phases for the diagnostics line.
export const BURPEE_PROMPTS = Object.freeze({
  '': 'Stand upright to begin',
  ready: 'Stand detected — go down',
  down: 'Lowered — extend to plank',
  floor: 'Floor detected — return upright',
  return: 'Returning — stand tall',
});

/**
 * Follows the burpee sequence stand → (crouch) → floor → (crouch) → stand.
 * @param {{phase:string, started:number, seen:number, last:number}} record changed in place
 * @param {''|'stand'|'crouch'|'floor'|null} state this frame's position state
 * @param {number} now ms
 * @returns {boolean} true when this frame completes a burpee
 */
export function burpeeStep(record, state, now) {
  if (now - record.seen > 4200 || (record.started && now - record.started > 22000)) {
    record.phase = '';
    record.started = 0;
  }
  if (!state) return false;
  record.seen = now;
  if (state === 'stand') {
    const done = (record.phase === 'floor' || record.phase === 'return')
      && now - record.started >= 650 && now - record.last >= 650;
    record.phase = 'ready';
    record.started = 0;
    if (done) record.last = now;
    return done;
  }
  if (state === 'crouch') {
    if (record.phase === 'ready') {
      record.phase = 'down';
      record.started = now;
    } else if (record.phase === 'floor') {
      record.phase = 'return';
    }
    return false;
  }
  if (state === 'floor' && (record.phase === 'ready' || record.phase === 'down')) {
    if (!record.started) record.started = now;
    record.phase = 'floor';
  }
  return false;
}
