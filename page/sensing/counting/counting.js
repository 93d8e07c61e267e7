// The camera coach's counting, one pose result at a time: the frame-rate
// window, whether the body is usable, loss and recovery, the stability rule,
// the up/down machine, the per-leg counter for alternating exercises, the
// burpee tracker's per-result step, and where a camera repetition goes (the
// workout or the counting test), the learned motions' hits included. Pure
// and DOM-free with time passed in: the browser flow calls `countStep` per
// result and applies what it returns.
//
// State lives in three records: `coach` (coach-count.js: the count and its
// source, read here only), `motion` (the up/down phase, tracking state, the
// person's range of motion, here) and `repTest` (the counting test, here).
// Every function takes them together as `s`; other modules change `motion`
// and `repTest` only through these functions.
import { coach, newCoach } from '../../workouts/coach-count.js';
import { countInWindow } from '../rate-window.js';
import { newRange, rangeState, restartRange } from './rep-range.js';
import {
  BURPEE_PROMPTS, burpeePosition, burpeeStep, inStartPosition, measureState, median, newBurpee, START_POSITIONS, visibilityOf,
} from './rep-state.js';

/** A fresh tracking-state record. */
export const newMotion = () => ({
  fps: 0, // pose results per second, measured over windows of at least 1000 ms
  frames: 0, // results in the current window
  window: 0, // the window's start
  lost: false, // tracking lost, and since when
  lostAt: 0,
  lastGood: 0, // time of the last result with a usable state
  phase: '', // the up/down machine's phase: '', "up", "down" or "Independent leg tracking"
  candidate: '', // the state waiting to become stable
  stableFrames: 0, // consecutive results that gave the candidate
  lastRep: 0, // time of the last repetition of the up/down machine
  counting: false, // counting is armed (exercise running or counting test on)
  limbs: null, // per-leg records [left, right] of alternating exercises, each null until seen
  diagnostic: '', // the detector's measurement text
  burpee: null, // the burpee tracker's record
  range: null, // the person's range of motion of the up/down kinds (rep-range.js)
  startSince: null, // since when the start position holds, while waiting for it
  started: false, // the start position was held: repetitions count from here on
  stand: null, // the stance at the start position: the hips' (push-ups: shoulders') height in the picture and above their support; burpees: rep-state.js burpeePosition's
  standingDrops: null, // [time, drop] of the hips in the start position over the last STANDING_MS (squats, lunges)
  hips: null, // {phase, top, bottom}: the hips' drop before and in this repetition (squats, lunges)
  hipTravels: [], // how far the hips went down (bottom − top) in the last HIP_TRAVELS repetitions (squats, lunges; lunges go by it)
  lyingHip: null, // the hip angle lying back at the start position (sit-ups)
  stances: [], // [time, stance] of the last results, as measured
  legRests: null, // [time, [left, right]] of the legs at rest in the start position over the last STANDING_MS (per-leg kinds)
});

/** A fresh counting-test record. */
export const newRepTest = () => ({ active: false, count: 0 });

export const motion = newMotion();
export const repTest = newRepTest();

/** The page's counting state: the records every function here works on. */
export const counting = Object.freeze({ coach, motion, repTest });

/** Separate records for tests, benchmarks and replays. */
export const newCountingState = () => ({ coach: newCoach(), motion: newMotion(), repTest: newRepTest() });

// Kinds counted by the per-leg counter; the others but burpees (which have
// their own tracker) go through the up/down machine.
export const LEG_KINDS = Object.freeze(['knees', 'climb']);

const LOSS_MS = 1800; // a loss longer than this forgets the phase
const STALE_MS = 2000; // a last usable state older than this forgets it too
const REP_GAP_MS = 300; // up/down repetitions closer than this count once
const LEG_UNSEEN_MS = 500; // a leg unseen this long must be lowered again
const LEG_GAP_MS = 180; // a leg's lifts closer than this count once
const BURPEE_FORGET_MS = 4200;
// How long the start position must hold before repetitions count. Short:
// many people begin their first repetition a quarter of a second after
// settling; the position itself (not its length) is what tells getting
// ready from exercising.
const START_HOLD_MS = 100;

// Standing lower than the start position by more than this share of the
// hips' height is not standing there.
const SETTLED_DROP = 0.03;

// A sit-up's torso less than this share of the vertical above its lowest
// lies back.
const LYING_SPAN = 0.1;

// The stance is steadied over the results of this long (rep-state.js).
const STANCE_SMOOTH_MS = 150;

// The state of the up/down machine at the start position: lying back is
// "down" for sit-ups; the other kinds start "up".
const START_STATE = Object.freeze({ sit: 'down' });
const startState = (kind) => START_STATE[kind] ?? 'up';

// What the camera status asks for while waiting for the start position.
const START_WORDS = Object.freeze({ standing: 'stand upright', plank: 'arms straight in a plank', lying: 'lie on your back' });
const waitingStatus = (kind, fps) => `Get into the start position — ${START_WORDS[START_POSITIONS[kind]]}${fps}`;

// Left leg: landmarks 11, 23, 25; right leg: 12, 24, 26 (as the detector's limbs).
const CORE_JOINTS = [11, 12, 23, 24, 25, 26, 27, 28];

/**
 * Frame rate: counts the result and, once the window is at least 1000 ms
 * old, sets `fps` and restarts the window.
 */
export function measureFps(m, now) {
  const sofar = { rate: m.fps, count: m.frames, start: m.window };
  ({ rate: m.fps, count: m.frames, start: m.window } = countInWindow(sofar, now));
}

/** A new camera start measures its frame rate afresh. */
export function restartFps(m) {
  m.frames = 0;
  m.window = 0;
  m.fps = 0;
}

/** " · 30 AI FPS": the frame-rate suffix of the status texts. */
export const fpsText = (m) => ` · ${Math.round(m.fps)} AI FPS`;

/** How many of the eight core joints are visible and inside the frame. */
export function coreJointsInFrame(landmarks) {
  if (!Array.isArray(landmarks)) return 0;
  let n = 0;
  for (const i of CORE_JOINTS) {
    const lm = landmarks[i];
    if (!lm || typeof lm !== 'object') continue;
    const { x, y } = lm;
    if (visibilityOf(lm) > 0.33 && typeof x === 'number' && typeof y === 'number' && x >= 0 && x <= 1 && y >= 0 && y <= 1) n += 1;
  }
  return n;
}

/** A pose worth measuring: an array of at least 33 landmarks. */
export const hasPose = (landmarks) => Array.isArray(landmarks) && landmarks.length >= 33;

/**
 * Clears all counting state: phase, candidate, loss, leg records, burpee
 * record, arming and the diagnostic. (Learned-pattern and arm-circle cycles
 * live with the learned motions and are dropped by their owner.)
 */
export function resetMotion(s) {
  s.motion.burpee = null;
  s.motion.range = null;
  s.motion.phase = '';
  s.motion.candidate = '';
  s.motion.stableFrames = 0;
  s.motion.lastGood = 0;
  s.motion.lost = false;
  s.motion.limbs = null;
  s.motion.counting = false;
  s.motion.diagnostic = '';
  s.motion.stand = null;
  s.motion.standingDrops = null;
  s.motion.hips = null;
  s.motion.hipTravels = [];
  s.motion.lyingHip = null;
  s.motion.stances = [];
  s.motion.legRests = null;
  forgetStart(s.motion);
}

// Counting waits for the start position again.
function forgetStart(m) {
  m.started = false;
  m.startSince = null;
}

/**
 * Follows the start position while counting waits for it: once it has held
 * for START_HOLD_MS, repetitions count from here. Gives whether they do.
 */
function holdStart(m, atStart, now) {
  if (m.started) return true;
  if (!atStart) m.startSince = null;
  else if (m.startSince === null) m.startSince = now;
  if (m.startSince !== null && now - m.startSince >= START_HOLD_MS) m.started = true;
  return m.started;
}

/**
 * No usable body this result. A loss shorter than 1800 ms keeps the phase,
 * so a repetition whose middle was briefly untracked still counts.
 */
export function loseMotion(s, now) {
  s.motion.candidate = '';
  s.motion.stableFrames = 0;
  if (!s.motion.lost) {
    s.motion.lost = true;
    s.motion.lostAt = now;
  }
  if (now - s.motion.lostAt > LOSS_MS) {
    s.motion.phase = '';
    s.motion.counting = false;
    s.motion.limbs = null;
    forgetStart(s.motion);
  }
}

/**
 * The stability rule: a state is given once two consecutive results agree,
 * or at once below 7 results per second.
 * @returns {string|null} the stable state, or null
 */
export function stableState(s, state, now) {
  const slow = s.motion.fps > 0 && s.motion.fps < 7;
  if (!state || typeof state !== 'string') {
    s.motion.candidate = '';
    s.motion.stableFrames = 0;
    return null;
  }
  if (state !== s.motion.candidate) {
    s.motion.candidate = state;
    s.motion.stableFrames = 1;
    return slow ? state : null;
  }
  s.motion.stableFrames += 1;
  return s.motion.stableFrames >= 2 || slow ? state : null;
}

/**
 * The up/down machine: up → down → up counts one repetition on the return
 * to "up", at most one per 300 ms. After a reset the first "up" only arms
 * it; the counting step also arms it at the start position (sit-ups start
 * lying, "down").
 * @returns {number} repetitions counted (0 or 1)
 */
export function processState(s, kind, state, now) {
  const stable = stableState(s, state, now);
  if (!stable) return 0;
  const previous = s.motion.phase;
  if (stable === 'up') {
    s.motion.phase = 'up';
    if (previous === 'down' && now - s.motion.lastRep >= REP_GAP_MS) {
      s.motion.lastRep = now;
      return 1;
    }
    return 0;
  }
  if (stable === 'down' && previous === 'up') s.motion.phase = 'down';
  return 0;
}

/**
 * The per-leg counter of alternating exercises: each leg counts its own
 * lift after it was lowered, once two consecutive results of that leg show
 * it lifted (one below 7 results a second), as the stability rule asks of
 * up/down states: a single result thrown by tracking noise is no lift.
 * The legs take turns, so while one leg has never been seen lifting in this
 * set, a second lift of the other means it lifted unseen in between (a far
 * leg the engine reports hanging straight, or hidden behind the body): it
 * counts then, the first moment it is known. Its lift after the last one
 * seen (or before the first) cannot be known.
 * @param {{limbs:Array<null|{high:boolean,low:boolean}>}} record the detector's result
 * @returns {number} lifts counted this result (0 to 3)
 */
export function legStep(s, record, now) {
  const m = s.motion;
  if (!Array.isArray(m.limbs)) m.limbs = [null, null];
  const slow = m.fps > 0 && m.fps < 7;
  let hits = 0;
  record.limbs.forEach((leg, i) => {
    if (!leg) {
      if (m.limbs[i]) m.limbs[i].lifted = 0;
      return;
    }
    const rec = m.limbs[i] ?? { armed: false, last: 0, seen: null, lifted: 0, lifts: 0 };
    if (rec.seen !== null && now - rec.seen > LEG_UNSEEN_MS) rec.armed = false;
    rec.seen = now;
    rec.lifted = leg.high ? rec.lifted + 1 : 0;
    if (leg.low) rec.armed = true;
    if (rec.lifted >= (slow ? 1 : 2) && rec.armed && now - rec.last > LEG_GAP_MS) {
      rec.armed = false;
      const other = m.limbs[1 - i];
      if (rec.lifts > 0 && !(other?.lifts > 0)) hits += 1;
      rec.lifts += 1;
      rec.last = now;
      hits += 1;
    }
    m.limbs[i] = rec;
  });
  s.motion.phase = 'Independent leg tracking';
  return hits;
}

/**
 * Where camera repetitions go. During the counting test they raise the test
 * count only and the workout stays untouched. Otherwise they are for the
 * session (`addRep(1, "camera")` each); with `poseAuto` they stop at the one
 * that reaches the target, which finishes the exercise, so no hit of the
 * same result reaches the next exercise.
 * @param {number} hits repetitions seen
 * @param {{poseAuto?:boolean, target?:number}} options
 * @returns {{reps:number, testReps:number, finish:boolean}}
 */
export function routeCameraReps(s, hits, { poseAuto = false, target = Infinity } = {}) {
  if (!(hits > 0)) return { reps: 0, testReps: 0, finish: false };
  if (s.repTest.active) {
    s.repTest.count += hits;
    return { reps: 0, testReps: hits, finish: false };
  }
  const goal = Number(target);
  if (poseAuto && Number.isFinite(goal)) {
    const left = Math.max(1, goal - s.coach.count);
    const reps = Math.min(hits, left);
    return { reps, testReps: 0, finish: s.coach.count + reps >= goal };
  }
  return { reps: hits, testReps: 0, finish: false };
}

/** The counting test's line. */
export const countTestLine = (r) => `TEST ONLY: ${r.count} reps detected · workout count unchanged`;

/** Starts the counting test: fresh test count, fresh phase. */
export function startCountTest(s) {
  s.repTest.active = true;
  s.repTest.count = 0;
  restartRepGap(s);
  resetMotion(s);
}

/** Another exercise (or the counting test) keeps no repetition gap from the last one's repetitions. */
export function restartRepGap(s) {
  s.motion.lastRep = 0;
}

/** Ends the counting test (the test count is dropped). */
export function endCountTest(s) {
  s.repTest.active = false;
  s.repTest.count = 0;
}

// The count the diagnostics show: the test's while it runs, else the workout's.
/** The count the camera's repetitions go to now: the counting test's while it runs, else the workout's. */
export const shownCount = (s) => (s.repTest.active ? s.repTest.count : s.coach.count);

function result(status, detail, extra = {}) {
  return { status, detail, reps: 0, testReps: 0, finish: false, pose: true, inFrame: 0, state: null, ...extra };
}

/**
 * One burpee result: the 4200 ms rule replaces the stability and loss rules.
 */
export function trackBurpee(s, landmarks, now, options, active) {
  const { width, height, sensitivity = 'normal' } = options;
  const m = s.motion;
  const fps = fpsText(m);
  const record = m.burpee ?? newBurpee();
  m.burpee = record;
  const position = burpeePosition(landmarks, width, height, sensitivity, m.stand);
  if (!active) {
    m.burpee = null;
    forgetStart(m);
    return result(`Burpee ready${fps}`, 'Start the exercise or counting test. Side view recommended.');
  }
  if (!position) {
    if (now - record.seen > BURPEE_FORGET_MS) m.burpee = null;
    return result(`Burpee: partial tracking${fps}`, `Waiting for shoulder and hip landmarks · ${record.phase || 'stand upright first'}`);
  }
  // Where the person stands upright is what the hands-down position is low
  // against: followed at once when as high, slowly when lower (a descent
  // beginning, or the person stepping back).
  const stance = position.stance;
  if (position.state === 'stand' && stance?.height > 0) {
    const k = !m.stand || stance.y - m.stand.y < SETTLED_DROP * m.stand.height ? 1 : 0.02;
    m.stand = m.stand ? Object.fromEntries(Object.keys(stance).map((key) => [key, m.stand[key] + (stance[key] - m.stand[key]) * k])) : stance;
  }
  // A sequence begins from standing held, not from the first upright frame.
  const waiting = !record.phase && !holdStart(m, position.state === 'stand', now);
  const done = burpeeStep(record, waiting ? '' : position.state, now);
  if (record.phase) forgetStart(m);
  const knee = position.knee === null ? 'hidden' : `${Math.round(position.knee)}°`;
  const detail = `${BURPEE_PROMPTS[record.phase] ?? BURPEE_PROMPTS['']} · ${position.state || 'Transition'}`
    + ` · torso ${position.v.toFixed(2)} · knee ${knee} · ${shownCount(s)} reps`;
  const status = record.phase ? `Burpee counting${fps}` : waitingStatus('burpee', fps);
  return result(status, detail, { ...routeCameraReps(s, done ? 1 : 0, options), state: position.state });
}

// How long the drops seen in the start position are kept (`standingDrop`),
// and how near the typical one the hips count as risen.
const STANDING_MS = 4000;
const RISEN_NEAR = 0.1;

// The typical drop of the hips (the median) seen in the start position over
// the last STANDING_MS (squats and lunges), or null: a median, since the
// tracking of hips and ankles throws single results far off.
function standingDrop(m, now) {
  return median((m.standingDrops ?? []).filter(([t]) => now - t < STANDING_MS).map(([, drop]) => drop));
}

// Appends [now, value] to a list of timed values (made when absent) and
// drops those older than STANDING_MS.
function keepRecent(list, now, value) {
  const kept = list ?? [];
  kept.push([now, value]);
  while (now - kept[0][0] >= STANDING_MS) kept.shift();
  return kept;
}

// The camera status of a usable body of a counted exercise.
const bodyStatus = (s, running, fps) => `${s.repTest.active ? 'Counting test' : running ? 'Counting' : 'Body detected — start exercise'}${fps}`;

function legLabel(state) {
  if (state && typeof state === 'object') {
    return state.limbs.map((leg) => (!leg ? 'hidden' : leg.high ? 'lifted' : leg.low ? 'lowered' : 'moving')).join(' / ');
  }
  return state || 'Transition';
}

// What the start position says about this person: where the hips stand (in
// a plank, the shoulders over the hands; followed smoothly, so one result
// never moves it far) and how open the hip lies.
function noteStartPosture(m, kind, measured, now) {
  const smooth = (was, value) => (was === null ? value : 0.8 * was + 0.2 * value);
  const stance = measured.stance;
  if ((kind === 'squat' || kind === 'lunge') && Number.isFinite(measured.drop)) {
    m.standingDrops = keepRecent(m.standingDrops, now, measured.drop);
  }
  // Hips going down while the knees still look straight (seen from the
  // front) are a descent starting, not a new place to stand; so are
  // shoulders going down while the elbows still look straight.
  if (stance?.height > 0 && !(measured.drop > SETTLED_DROP)) {
    m.stand = { y: smooth(m.stand?.y ?? null, stance.y), height: smooth(m.stand?.height ?? null, stance.height) };
  }
  // Lying back is the torso near the lowest it went (rising, it still lies
  // more than it sits).
  const lying = !(measured.range?.value > (m.range?.trough ?? Infinity) + LYING_SPAN);
  if (lying && Number.isFinite(measured.range?.hipAngle)) m.lyingHip = smooth(m.lyingHip, measured.range.hipAngle);
}

/**
 * The counting step of one pose result.
 *
 * @param {{coach:object, motion:object, repTest:object}} s counting state (`counting` for the page)
 * @param {Array|null} landmarks the result's pose landmarks (33 expected; anything else is no pose)
 * @param {number} now the page clock, ms
 * @param {object} options
 * @param {number} options.width video width in pixels
 * @param {number} options.height video height in pixels
 * @param {string|null} options.kind the current exercise's motion kind (`coachKinds`), or null
 * @param {boolean} options.sessionShown a session is open and its screen shows
 * @param {boolean} options.running the exercise clock runs
 * @param {string} [options.sensitivity] the rep sensitivity setting
 * @param {boolean} [options.poseAuto] finish the exercise when a camera rep reaches the target
 * @param {number} [options.target] the exercise's target value
 * @param {Function} [options.personalized] (kind, landmarks, width, height, now, active) → null when
 *   the learned motions leave the result to the detectors, else {hits, status, detail}: the
 *   repetitions their pattern saw (routed here like the detectors') and their texts (a status
 *   left undefined gives the body status; a detail left undefined stays as it is)
 * @param {Array|null} [options.world] the engine's world landmarks of the result, when it gives them
 * @returns {{status:string|null, detail:string|null, reps:number, testReps:number, finish:boolean,
 *   pose:boolean, inFrame:number, state:any}}
 *   status / detail: the camera status and diagnostics texts (null: leave them as they are);
 *   reps: camera repetitions for the workout, to add one at a time with `addRep(1, "camera")`
 *   (stop early if the exercise changed meanwhile); testReps: repetitions already added to
 *   `repTest.count` (repaint the test line); finish: the last of `reps` reaches the target with
 *   `poseAuto`; pose: false when the result held no pose.
 */
export function countStep(s, landmarks, now, options) {
  const { width, height, kind = null, sessionShown = false, running = false } = options;
  const m = s.motion;
  if (!(width > 0 && height > 0) || !Number.isFinite(now)) return result(null, null, { pose: false });
  measureFps(m, now);
  const fps = fpsText(m);

  if (!hasPose(landmarks)) {
    loseMotion(s, now);
    return result(`Searching for body${fps}`, 'Step back until your full body fits in the camera. Tracking will reacquire automatically.', { pose: false });
  }

  const inFrame = coreJointsInFrame(landmarks);
  if (!sessionShown || !kind) {
    return result(`Body detected${fps}`, `Core joints in frame: ${inFrame}/8 · ${kind ? 'Ready' : 'Timed or manual exercise'}`, { inFrame });
  }

  const active = running || s.repTest.active;
  if (kind === 'burpee') return { ...trackBurpee(s, landmarks, now, options, active), inFrame };
  const own = options.personalized ? options.personalized(kind, landmarks, width, height, now, active) : null;
  if (own) {
    const text = (t) => (typeof t === 'string' ? t : null);
    // Waiting for the start (or a teaching that just ended), the learned
    // motions name no status of their own: the body is there all the same,
    // and an earlier "Searching for body" or "Learning movement" must not stay.
    const status = text(own.status) ?? bodyStatus(s, running, fps);
    return result(status, text(own.detail), { ...routeCameraReps(s, active ? own.hits : 0, options), inFrame });
  }

  m.stances = (m.stances ?? []).filter(([t]) => now - t < STANCE_SMOOTH_MS && t < now);
  const prior = {
    side: m.range?.side ?? null, stand: m.stand, lyingHip: m.lyingHip, recent: m.stances.map(([, seen]) => seen), risenBelow: risenBelow(m, now),
    sunkFrom: sunkFrom(m),
    legRest: legRestOf(m, now),
  };
  const measured = measureState(kind, landmarks, width, height, options.sensitivity, options.world, prior);
  if (measured.seen) m.stances.push([now, measured.seen]);
  if (measured.diagnostic !== null) m.diagnostic = measured.diagnostic;
  if (measured.state === null) {
    loseMotion(s, now);
    return result(`Partial body tracking${fps}`,
      `Core joints in frame: ${inFrame}/8 · Reposition camera to show the joints needed for this exercise.`, { inFrame });
  }

  // Recovery after a long loss or a stale last state starts from a clean phase.
  if ((m.lost && now - m.lostAt > LOSS_MS) || now - m.lastGood > STALE_MS) {
    s.motion.phase = '';
    s.motion.candidate = '';
    m.limbs = null;
    forgetStart(m);
    if (m.range) restartRange(m.range);
  }
  m.lost = false;
  m.lastGood = now;

  // Every start of counting begins from a clean phase.
  if (!active) {
    s.motion.phase = '';
    s.motion.candidate = '';
    m.counting = false;
    forgetStart(m);
  } else if (!m.counting) {
    m.counting = true;
    s.motion.phase = '';
    s.motion.candidate = '';
    m.limbs = null;
    forgetStart(m);
    if (m.range) restartRange(m.range);
  }
  // The up/down kinds are judged against the person's own range as well.
  let state = measured.state;
  if (measured.range) {
    m.range ??= newRange();
    m.range.side = measured.range.side;
    state = rangeState(m.range, kind, measured.range, now, options.sensitivity);
  }

  // The start position: in it, and at rest there (no leg lifted, the
  // machine's start state); where the person stands (or lies) in it is the
  // measure of how far the hips drop.
  const legKind = LEG_KINDS.includes(kind);
  const inPosition = inStartPosition(kind, landmarks, width, height, options.sensitivity, options.world);
  if (inPosition) noteStartPosture(m, kind, measured, now);
  const atStart = inPosition && (legKind ? Boolean(state) && !state.limbs.some((leg) => leg?.high) : state === startState(kind));
  // The legs at rest there (per-leg kinds), kept as the hips' drop is: a
  // stride passes through it too, and tracking throws single results far off.
  if (legKind && atStart) m.legRests = keepRecent(m.legRests, now, measured.legs);
  if (active && !m.started && holdStart(m, atStart, now)) {
    s.motion.phase = legKind ? 'Independent leg tracking' : startState(kind);
    m.limbs = null;
  }

  const status = active && !m.started ? waitingStatus(kind, fps) : bodyStatus(s, running, fps);
  const detail = `${m.diagnostic} · ${legLabel(state)} · ${s.motion.phase || 'Waiting for start position'} · ${shownCount(s)} reps`;
  if (!active || !m.started) return result(status, detail, { inFrame, state });

  const hits = LEG_KINDS.includes(kind)
    ? (state && typeof state === 'object' ? legStep(s, state, now) : 0)
    : processState(s, kind, state, now);
  if (kind === 'squat' || kind === 'lunge') followHips(m, measured.drop);
  return result(status, detail, { ...routeCameraReps(s, hits, options), inFrame, state });
}

// How far the hips dropped in this repetition (squats and lunges): the least
// drop while the machine was up before it (`top`) and the most since it went
// down (`bottom`).
function followHips(m, drop) {
  if (!Number.isFinite(drop)) return;
  const hips = m.hips;
  if (hips?.phase === 'down' && m.phase === 'up' && hips.top !== null) {
    m.hipTravels = [...(m.hipTravels ?? []), hips.bottom - hips.top].slice(-HIP_TRAVELS);
  }
  if (!hips || hips.phase !== m.phase) {
    m.hips = m.phase === 'down' ? { phase: 'down', top: hips?.top ?? null, bottom: drop } : { phase: m.phase, top: drop, bottom: null };
  } else if (m.phase === 'down') {
    hips.bottom = Math.max(hips.bottom, drop);
  } else {
    hips.top = Math.min(hips.top, drop);
  }
}

// Each leg's typical bend and lift at rest over the last STANDING_MS (the
// medians) and their spread (the median distance from them, as a standard
// deviation), or null when it was not seen there.
function legRestOf(m, now) {
  const rests = (m.legRests ?? []).filter(([t]) => now - t < STANDING_MS).map(([, legs]) => legs);
  const typical = (values) => {
    const mid = median(values);
    return [mid, 1.4826 * median(values.map((v) => Math.abs(v - mid)))];
  };
  return [0, 1].map((i) => {
    const seen = rests.map((legs) => legs[i]).filter(Boolean);
    if (!seen.length) return null;
    const [bend, bendSpread] = typical(seen.map((l) => l.bend));
    const [lift, liftSpread] = typical(seen.map((l) => l.lift));
    return { bend, lift, bendSpread, liftSpread };
  });
}

// How many repetitions' travel of the hips tell how far this person goes
// down, and the share of it (the median) a descent must go.
const HIP_TRAVELS = 3;
const HIP_TRAVEL_SHARE = 0.5;

// The drop from which a lunge's hips count as gone down besides the fixed
// one, or null before a repetition was seen: a share of this person's
// typical travel below where they stood before this one (a step forward or
// back with the hips up bends the knee as deeply, and the knee's angle in
// the picture of a small body jumps by 20° from one result to the next; the
// hips' height tells the body's travel). Squats keep the fixed one alone: a
// set of uneven depth goes from deep to shallow.
function sunkFrom(m) {
  const travel = median(m.hipTravels ?? []);
  const top = m.hips?.phase === 'up' ? m.hips.top : null;
  return travel > 0 && top !== null ? top + HIP_TRAVEL_SHARE * travel : null;
}

// The drop below which the hips count as risen again besides the fixed one
// (squats and lunges), or null: near where they stood of late in the start
// position, or back half way from this repetition's bottom to where it began.
function risenBelow(m, now) {
  const standing = standingDrop(m, now);
  const { top = null, bottom = null } = m.hips ?? {};
  const halfway = top !== null && bottom !== null ? (top + bottom) / 2 : null;
  const levels = [standing === null ? null : standing + RISEN_NEAR, halfway].filter((v) => v !== null);
  return levels.length ? Math.max(...levels) : null;
}
