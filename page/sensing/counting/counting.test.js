import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { body, H, legJoints, sideJoints, W } from '../../../tests/lib/posed-bodies.mjs';
import { camera, EXERCISES, sequence, countInNode, toLandmarks, toWorldLandmarks } from '../../../tests/lib/synthetic-landmarks.mjs';
import { bindCount } from '../../workouts/coach-count.js';
import { crouch, plank, standing } from '../../workouts/catalogue.js';
import {
  counting, countStep, countTestLine, endCountTest, measureFps, newCountingState, resetMotion, restartRepGap, routeCameraReps, startCountTest,
} from './counting.js';

const squatBody = (knee) => body(sideJoints('L', { knee, grounded: true }));
const SQUAT = { up: squatBody(175), down: squatBody(90), mid: squatBody(145) };
// Lying, the feet are on the floor at the hips' height.
const SIT = { down: body(sideJoints('L', { vertical: 0.2, hipAngle: 130, knee: 300 })), up: body(sideJoints('L', { vertical: 0.9, hipAngle: 80 })) };
const leg = (side, lifted) => legJoints(side, lifted ? { bend: 80, lift: -0.05 } : { bend: 175, lift: 0.9 });
const KNEES = (left, right) => body({ ...leg('L', left), ...leg('R', right) });
const KNEE_LEFT_ONLY = (lifted) => body(leg('L', lifted));

const ON = { width: W, height: H, kind: 'squat', sessionShown: true, running: true };

// Feeds results [t, landmarks] and plays the session's side: every camera
// repetition raises the workout count. Returns the counts after each result.
function feed(s, results, options = ON) {
  const counts = [];
  let last = null;
  for (const [t, lms] of results) {
    last = countStep(s, lms, t, options);
    s.coach.count += last.reps;
    counts.push(s.coach.count);
  }
  return { counts, last };
}

// Results every `step` ms from t0, one per landmark set.
const timed = (t0, step, list) => list.map((lms, i) => [t0 + i * step, lms]);
// A result spacing at which each result is judged on its own: the person's
// range follows a median over 120 ms, which these crisp steps would only delay.
const STEP = 130;
// The start position held long enough for counting to begin: three results.
const held = (pose) => [pose, pose, pose];
const START = held(SQUAT.up);

describe('up/down machine', () => {
  test('squat at normal speed: the start position held, then down, down, up, up counts one, at the last result', () => {
    const s = newCountingState();
    const { counts } = feed(s, timed(10000, STEP, [...START, SQUAT.down, SQUAT.down, SQUAT.up, SQUAT.up]));
    assert.deepEqual(counts, [0, 0, 0, 0, 0, 0, 1]);
    assert.equal(s.motion.phase, 'up');
  });

  test('one transition result between two equal states restarts the stability count', () => {
    const s = newCountingState();
    // A torso bent flat is no squat position: a transition.
    const bent = body(sideJoints('L', { knee: 90, vertical: 0.2 }));
    const { counts } = feed(s, timed(10000, STEP, [...START, SQUAT.down, bent, SQUAT.down, SQUAT.up, SQUAT.up, SQUAT.down, SQUAT.down, SQUAT.up, SQUAT.up]));
    // The lone "down" never became stable; the second descent counts.
    assert.deepEqual(counts, [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]);
  });

  test('inside a descent, a shallower result keeps the down state: the repetition counts', () => {
    const s = newCountingState();
    const { counts } = feed(s, timed(10000, STEP, [...START, SQUAT.down, SQUAT.mid, SQUAT.down, SQUAT.up, SQUAT.up]));
    assert.deepEqual(counts, [0, 0, 0, 0, 0, 0, 0, 1]);
  });

  test('below 7 results per second single results are stable; while fps is unknown two are needed', () => {
    const s = newCountingState();
    s.motion.fps = 5;
    s.motion.frames = 1;
    s.motion.window = 10000;
    const { counts } = feed(s, timed(10000, 200, [SQUAT.up, SQUAT.up, SQUAT.down, SQUAT.up]));
    assert.deepEqual(counts, [0, 0, 0, 1]);
    const fresh = newCountingState();
    assert.deepEqual(feed(fresh, timed(10000, 200, [SQUAT.up, SQUAT.up, SQUAT.down, SQUAT.up])).counts, [0, 0, 0, 0]);
  });

  test('two repetitions within 300 ms count once; the phase still becomes up', () => {
    // Each position held for four results at 33 ms: 264 ms per cycle.
    const cycles = [SQUAT.up, SQUAT.up, SQUAT.down, SQUAT.up, SQUAT.down, SQUAT.up].flatMap((p) => [p, p, p, p]);
    const s = newCountingState();
    const { counts } = feed(s, timed(10000, 33, cycles));
    assert.deepEqual(counts.slice(-3), [1, 1, 1]);
    assert.equal(s.motion.phase, 'up');
    // At 40 ms per result, 320 ms apart, both count.
    const slow = newCountingState();
    assert.equal(feed(slow, timed(10000, 40, cycles)).counts.at(-1), 2);
  });

  test('after a reset counting waits for the start position: a squat starting at the bottom is not counted', () => {
    const s = newCountingState();
    const { counts, last } = feed(s, timed(10000, STEP, [SQUAT.down, SQUAT.down, SQUAT.up, SQUAT.up]));
    assert.equal(counts.at(-1), 0);
    assert.equal(last.status, 'Counting · 0 AI FPS');
    // Standing once does not start it: the position must hold.
    const again = newCountingState();
    assert.equal(feed(again, timed(10000, STEP, [SQUAT.down, SQUAT.down, SQUAT.up])).last.status, 'Get into the start position — stand upright · 0 AI FPS');
  });

  test('the start position of each kind: standing, a plank on straight arms, lying back', () => {
    const side = camera({ yaw: Math.PI / 2 });
    const at = (kind, pose) => {
      const s = newCountingState();
      return feed(s, timed(10000, STEP, held(toLandmarks(pose, side))), { ...ON, kind }).last.status.replace(/ · \d+ AI FPS$/, '');
    };
    const waiting = { squat: 'stand upright', push: 'arms straight in a plank', sit: 'lie on your back' };
    for (const [kind, pose] of [['squat', plank], ['push', standing], ['sit', crouch], ['push', crouch]]) {
      assert.equal(at(kind, pose), `Get into the start position — ${waiting[kind]}`, `${kind} waits`);
    }
    assert.equal(at('squat', standing), 'Counting');
    assert.equal(at('push', plank), 'Counting');
    assert.equal(at('sit', EXERCISES.find((e) => e.kind === 'sit').frames[0]), 'Counting');
  });

  test('sit-ups start lying back, so the first sit-up of a set counts, also after a pause', () => {
    const options = { ...ON, kind: 'sit' };
    const s = newCountingState();
    assert.deepEqual(feed(s, timed(10000, STEP, [...held(SIT.down), SIT.up, SIT.up]), options).counts, [0, 0, 0, 0, 1]);
    resetMotion(s); // pause and resume
    assert.equal(feed(s, timed(13000, STEP, [...held(SIT.down), SIT.up, SIT.up]), options).counts.at(-1), 2);
  });

  test('a 1 s gap without a body mid-squat keeps the phase; a 2 s gap clears it', () => {
    const gap = (ms) => Array.from({ length: Math.round(ms / STEP) }, () => null);
    const run = (ms) => {
      const s = newCountingState();
      return feed(s, timed(10000, STEP, [...START, SQUAT.down, SQUAT.down, ...gap(ms), SQUAT.up, SQUAT.up])).counts.at(-1);
    };
    assert.equal(run(1000), 1);
    assert.equal(run(2000), 0);
    // The same with no results at all during the gap.
    const silent = (ms) => {
      const s = newCountingState();
      feed(s, timed(10000, STEP, [...START, SQUAT.down, SQUAT.down]));
      return feed(s, timed(10000 + 4 * STEP + ms, STEP, [SQUAT.up, SQUAT.up])).counts.at(-1);
    };
    assert.equal(silent(1000), 1);
    assert.equal(silent(2100), 0);
  });

  test('needed joints hidden: "Partial body tracking", the same loss rule', () => {
    const s = newCountingState();
    const noAnkles = SQUAT.down.map((lm, i) => (i === 27 ? undefined : lm));
    feed(s, timed(10000, STEP, [...START, SQUAT.down, SQUAT.down]));
    const { last } = feed(s, timed(10700, STEP, [noAnkles, noAnkles]));
    assert.match(last.status, /^Partial body tracking · \d+ AI FPS$/);
    assert.equal(last.detail, 'Core joints in frame: 3/8 · Reposition camera to show the joints needed for this exercise.');
    assert.equal(feed(s, timed(11000, STEP, [SQUAT.up, SQUAT.up])).counts.at(-1), 1);
  });
});

// A lift as the per-leg counter needs to see it: on two consecutive results.
const lift = (pose) => [pose, pose];

describe('per-leg counter', () => {
  const opts = { ...ON, kind: 'knees' };

  test('the left and right legs each count a lift after being lowered', () => {
    const s = newCountingState();
    const { counts } = feed(s, timed(10000, 100, [...held(KNEES(0, 0)), ...lift(KNEES(1, 0)), KNEES(1, 0), KNEES(0, 0), ...lift(KNEES(0, 1)), KNEES(0, 0), ...lift(KNEES(1, 1))]), opts);
    assert.deepEqual(counts, [0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 4]);
    assert.equal(s.motion.phase, 'Independent leg tracking');
  });

  test('a leg lifted on one result alone (tracking noise) counts nothing; below 7 results a second it counts', () => {
    const { counts } = feed(newCountingState(), timed(10000, 100, [...held(KNEES(0, 0)), KNEES(1, 0), KNEES(0, 0), KNEES(0, 1), KNEES(0, 0)]), opts);
    assert.deepEqual(counts, [0, 0, 0, 0, 0, 0, 0]);
    const slow = feed(newCountingState(), timed(10000, 200, [...Array(7).fill(KNEES(0, 0)), KNEES(1, 0), KNEES(0, 0), KNEES(0, 1)]), opts);
    assert.deepEqual(slow.counts.slice(-3), [1, 1, 2]);
  });

  test('a lift within 180 ms of the same leg\'s last counts nothing', () => {
    const s = newCountingState();
    assert.deepEqual(feed(s, timed(10000, 60, [KNEES(0, 0), ...held(KNEES(0, 0)), ...lift(KNEES(1, 0)), KNEES(0, 0), ...lift(KNEES(1, 0)), KNEES(0, 0), ...lift(KNEES(0, 1))]), opts).counts,
      [0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2]);
  });

  test('a leg never seen lifting counts between two lifts of the other, which is never lifted twice in a row', () => {
    // Right leg hidden, or reported straight all through.
    for (const [what, lowered, lifted] of [['hidden', KNEE_LEFT_ONLY(0), KNEE_LEFT_ONLY(1)], ['straight', KNEES(0, 0), KNEES(1, 0)]]) {
      const { counts } = feed(newCountingState(), timed(10000, 100, [...held(lowered), ...lift(lifted), lowered, ...lift(lifted), lowered, ...lift(lifted)]), opts);
      assert.deepEqual(counts, [0, 0, 0, 0, 1, 1, 1, 3, 3, 3, 5], what);
    }
    // Seen taking turns, nothing is added; nor once the other leg was seen lifting.
    const { counts } = feed(newCountingState(), timed(10000, 100, [...held(KNEES(0, 0)), ...lift(KNEES(1, 0)), KNEES(0, 0), ...lift(KNEES(0, 1)), KNEES(0, 0), ...lift(KNEES(1, 0)), KNEES(0, 0), ...lift(KNEES(1, 0))]), opts);
    assert.deepEqual(counts, [0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4]);
  });

  test('a leg unseen for more than 500 ms must be lowered again before its next lift counts', () => {
    const run = (away) => {
      const s = newCountingState();
      // Right leg lowered (armed), then hidden while the left is seen.
      feed(s, timed(10000, 50, [KNEES(0, 0), KNEES(0, 0), KNEES(0, 0), KNEES(0, 0)]), opts);
      const hidden = Array.from({ length: away / 50 }, () => KNEE_LEFT_ONLY(0));
      feed(s, timed(10200, 50, hidden), opts);
      return feed(s, timed(10200 + away, 50, lift(KNEES(0, 1))), opts).counts.at(-1);
    };
    assert.equal(run(400), 1);
    assert.equal(run(600), 0);
  });

  test('mountain climbers count each leg too', () => {
    const s = newCountingState();
    const side = camera({ yaw: Math.PI / 2 });
    const climb = EXERCISES.find((e) => e.kind === 'climb');
    const [start, right, , left] = climb.frames;
    const { counts } = feed(s, timed(10000, 150, [start, start, ...lift(right), start, ...lift(left), start].map((p) => toLandmarks(p, side))), { ...ON, kind: 'climb' });
    assert.deepEqual(counts, [0, 0, 0, 1, 1, 1, 2, 2]);
  });

  test('diagnostics name each leg', () => {
    const s = newCountingState();
    const { last } = feed(s, timed(10000, 100, [KNEES(1, 0)]), opts);
    assert.equal(last.detail, 'L 80° / -0.05 · R 175° / 0.90 · lifted / lowered · Waiting for start position · 0 reps');
    feed(s, timed(10100, 100, held(KNEES(0, 0))), opts);
    const hidden = feed(s, timed(10400, 100, [KNEE_LEFT_ONLY(0)]), opts).last;
    assert.equal(hidden.detail, 'L 175° / 0.90 · R — · lowered / hidden · Independent leg tracking · 0 reps');
  });
});

describe('where camera repetitions go', () => {
  test('with poseAuto the repetition that reaches the target finishes; other hits of that result do not leak into the next exercise', () => {
    // A small session: the exercise finishes at its target and the next one binds a fresh count.
    const s = newCountingState();
    let exercise = 0;
    const options = { ...ON, kind: 'knees', poseAuto: true, target: 3 };
    s.coach.index = 'session:0';
    const counts = [];
    const results = timed(10000, 100, [...held(KNEES(0, 0)), ...lift(KNEES(1, 0)), KNEES(0, 0), ...lift(KNEES(1, 1)), ...held(KNEES(0, 0)), ...lift(KNEES(0, 1))]);
    for (const [t, lms] of results) {
      const out = countStep(s, lms, t, options);
      for (let i = 0; i < out.reps; i++) {
        s.coach.count += 1;
        if (s.coach.count >= options.target) {
          // finishHandsFree → next exercise → bindCount, then exercise-changed → restartRepGap, resetMotion
          exercise += 1;
          Object.assign(s.coach, { index: `session:${exercise}`, count: 0 });
          restartRepGap(s);
          resetMotion(s);
          break;
        }
      }
      counts.push([exercise, s.coach.count, out.finish]);
    }
    // After the automatic finish the next exercise waits for the start position again.
    assert.deepEqual(counts, [[0, 0, false], [0, 0, false], [0, 0, false], [0, 0, false], [0, 1, false], [0, 1, false], [0, 1, false],
      [1, 0, true], [1, 0, false], [1, 0, false], [1, 0, false], [1, 0, false], [1, 1, false]]);
  });

  test('routing: test, capped at the target, or all', () => {
    const s = newCountingState();
    s.coach.count = 8;
    assert.deepEqual(routeCameraReps(s, 2, { poseAuto: true, target: 9 }), { reps: 1, testReps: 0, finish: true });
    assert.deepEqual(routeCameraReps(s, 2, { poseAuto: false, target: 9 }), { reps: 2, testReps: 0, finish: false });
    s.coach.count = 12;
    assert.deepEqual(routeCameraReps(s, 2, { poseAuto: true, target: 9 }), { reps: 1, testReps: 0, finish: true });
    assert.deepEqual(routeCameraReps(s, 0, { poseAuto: true, target: 9 }), { reps: 0, testReps: 0, finish: false });
  });

  test('the counting test counts while the exercise is paused and leaves the workout count alone', () => {
    const s = newCountingState();
    s.coach.count = 4;
    startCountTest(s);
    const paused = { ...ON, running: false };
    const { last } = feed(s, timed(10000, STEP, [...START, SQUAT.down, SQUAT.down, SQUAT.up, SQUAT.up]), paused);
    assert.equal(s.coach.count, 4);
    assert.equal(s.repTest.count, 1);
    assert.equal(last.testReps, 1);
    assert.match(last.status, /^Counting test · \d+ AI FPS$/);
    assert.equal(countTestLine(s.repTest), 'TEST ONLY: 1 reps detected · workout count unchanged');
    endCountTest(s);
    assert.deepEqual(s.repTest, { active: false, count: 0 });
    const idle = feed(s, timed(12000, STEP, [SQUAT.up, SQUAT.up, SQUAT.down, SQUAT.down, SQUAT.up, SQUAT.up]), paused);
    assert.equal(s.coach.count, 4);
    assert.match(idle.last.status, /^Body detected — start exercise · /);
    assert.equal(s.motion.phase, '');
  });

  test('binding the count to another exercise clears the phase', () => {
    Object.assign(counting.motion, { phase: 'down', candidate: 'up', lastRep: 5 });
    bindCount('session:1', 2);
    // What the page does on "exercise-changed" (pose-flow.js).
    restartRepGap(counting);
    resetMotion(counting);
    assert.deepEqual([counting.motion.phase, counting.motion.candidate, counting.motion.lastRep, counting.coach.count], ['', '', 0, 2]);
  });

  test('every start of counting begins from a clean phase', () => {
    const s = newCountingState();
    feed(s, timed(10000, STEP, [...START, SQUAT.down, SQUAT.down]));
    // Paused at the bottom, started again: standing up only arms.
    feed(s, timed(10700, STEP, [SQUAT.down]), { ...ON, running: false });
    assert.equal(feed(s, timed(11000, STEP, [SQUAT.up, SQUAT.up])).counts.at(-1), 0);
  });
});

describe('status and diagnostics', () => {
  test('no pose, no session, no kind and counting texts', () => {
    const s = newCountingState();
    const none = countStep(s, null, 10000, ON);
    assert.equal(none.status, 'Searching for body · 0 AI FPS');
    assert.equal(none.detail, 'Step back until your full body fits in the camera. Tracking will reacquire automatically.');
    assert.equal(none.pose, false);
    assert.equal(countStep(s, SQUAT.up, 10030, { ...ON, sessionShown: false }).detail, 'Core joints in frame: 4/8 · Ready');
    assert.equal(countStep(s, SQUAT.up, 10060, { ...ON, kind: null }).detail, 'Core joints in frame: 4/8 · Timed or manual exercise');
    assert.equal(countStep(s, SQUAT.up, 10090, { ...ON, kind: null }).status, 'Body detected · 0 AI FPS');
    s.coach.count = 3;
    const { last } = feed(s, timed(10100, STEP, [...START, SQUAT.down]));
    assert.equal(last.detail, 'Knee angle 90° · down · up · 3 reps');
    assert.equal(last.status, 'Counting · 0 AI FPS');
    assert.equal(countStep(s, SQUAT.mid, 10700, ON).detail, 'Knee angle 145° · down · up · 3 reps');
  });

  test('frame rate over windows of at least 1000 ms', () => {
    const m = newCountingState().motion;
    for (let t = 10000; t < 11000; t += 100) measureFps(m, t);
    assert.equal(m.fps, 0);
    measureFps(m, 11000);
    assert.equal(m.fps, 11);
    for (let t = 11250; t <= 12000; t += 250) measureFps(m, t);
    assert.equal(m.fps, 4);
  });

  test('burpees: ready, partial tracking and counting texts; a completed burpee is one camera rep', () => {
    const s = newCountingState();
    const side = camera({ yaw: Math.PI / 2 });
    const options = { ...ON, kind: 'burpee' };
    const [st, cr, pl] = [standing, crouch, plank].map((p) => toLandmarks(p, side));
    const idle = countStep(s, st, 10000, { ...options, running: false });
    assert.deepEqual([idle.status, idle.detail], ['Burpee ready · 0 AI FPS', 'Start the exercise or counting test. Side view recommended.']);
    assert.equal(s.motion.burpee, null);
    const { counts, last } = feed(s, timed(10100, 250, [st, st, cr, pl, pl, cr, st]), options);
    assert.deepEqual(counts, [0, 0, 0, 0, 0, 0, 1]);
    assert.match(last.detail, /^Stand detected — go down · stand · torso 1\.00 · knee 18\d° · 0 reps$/);
    assert.equal(last.status, 'Burpee counting · 5 AI FPS');
    const partial = countStep(s, st.map((lm, i) => (i === 11 || i === 12 ? null : lm)), 11700, options);
    assert.deepEqual([partial.status, partial.detail], ['Burpee: partial tracking · 5 AI FPS', 'Waiting for shoulder and hip landmarks · ready']);
  });
});

describe('bad input', () => {
  const junk = [
    null, undefined, [], 'landmarks', 7, {}, Array(32).fill({ x: 0.5, y: 0.5 }), Array(33).fill(null),
    Array(33).fill({ x: NaN, y: NaN, visibility: 1 }), Array(33).fill({ x: 0.5, y: 0.5, visibility: 0 }),
    SQUAT.down.map((lm) => lm && { ...lm, x: lm.x * 40 }), SQUAT.down.map((lm) => lm && { ...lm, visibility: 'high' }),
    SQUAT.down.map((lm) => lm && { x: lm.x, y: lm.y, visibility: NaN }), Array(33).fill([0.5, 0.5]),
  ];

  test('never throws and never counts, for every kind', () => {
    for (const kind of ['jack', 'squat', 'lunge', 'push', 'pike', 'sit', 'knees', 'climb', 'burpee']) {
      const s = newCountingState();
      for (let i = 0; i < 200; i++) {
        const out = countStep(s, junk[i % junk.length], 10000 + i * 33, { ...ON, kind });
        assert.equal(out.reps, 0, `${kind} ${i}`);
        assert.equal(typeof out.status, 'string');
      }
    }
  });

  test('junk between real results counts no extra repetitions', () => {
    const s = newCountingState();
    const results = [];
    for (let rep = 0; rep < 4; rep++) for (const lms of [SQUAT.up, SQUAT.up, SQUAT.down, SQUAT.down]) results.push(lms, junk[results.length % junk.length]);
    results.push(SQUAT.up, SQUAT.up);
    assert.ok(feed(s, timed(10000, 40, results)).counts.at(-1) <= 4);
  });

  test('a result without a frame size or clock is ignored', () => {
    const s = newCountingState();
    assert.deepEqual(countStep(s, SQUAT.up, 10000, { ...ON, width: 0 }).status, null);
    assert.deepEqual(countStep(s, SQUAT.up, NaN, ON).status, null);
    assert.equal(s.motion.frames, 0);
  });
});

describe('synthetic sequences', () => {
  test('every counted exercise counts exactly on clean sequences at 30 and 12 results per second', async () => {
    for (const ex of EXERCISES) {
      for (const fps of [30, 12]) {
        const seq = sequence(ex.name, { fps, cycles: 4, seed: fps });
        const { reps } = await countInNode(seq);
        assert.equal(reps, seq.expected, `${ex.name} at ${fps}/s`);
      }
    }
  });

  test('clean sequences count exactly at every sensitivity, with mild noise and jitter', async () => {
    for (const ex of EXERCISES) {
      for (const sensitivity of ['high', 'strict']) {
        const seq = sequence(ex.name, { fps: 30, cycles: 3, sensitivity, noise: 1.5, jitter: 4, seed: 3 });
        assert.equal((await countInNode(seq)).reps, seq.expected, `${ex.name} ${sensitivity}`);
      }
    }
  });
});

describe('world landmarks', () => {
  test('seen straight from the front, squats, lunges and sit-ups count from the engine\'s world landmarks', async () => {
    const wrong = [];
    for (const name of ['Squats', 'Reverse lunges', 'Sit-ups', 'Regular push-ups']) {
      for (const fps of [30, 12]) {
        const seq = sequence(name, { cycles: 3, fps, yaw: 0, world: true });
        const { reps } = await countInNode(seq);
        if (reps !== seq.expected) wrong.push(`${name} at ${fps}/s: ${reps} of ${seq.expected}`);
      }
    }
    assert.deepEqual(wrong, []);
  });

  test('high knees and mountain climbers count straight from the side, and from the front with world landmarks', async () => {
    const wrong = [];
    for (const name of ['High knees', 'Mountain climbers']) {
      for (const [view, yaw, world] of [['side', Math.PI / 2, false], ['front', 0, true]]) {
        const seq = sequence(name, { cycles: 3, yaw, world, noise: 1.5 });
        const { reps } = await countInNode(seq);
        if (reps !== seq.expected) wrong.push(`${name} from the ${view}: ${reps} of ${seq.expected}`);
      }
    }
    assert.deepEqual(wrong, []);
  });

  test('the knee angle from world landmarks is the same from the front and the side', () => {
    const knee = (yaw, world) => {
      const cam = camera({ yaw });
      const s = newCountingState();
      countStep(s, toLandmarks(crouch, cam), 10000, { ...ON, world: world ? toWorldLandmarks(crouch, cam) : null });
      return Number(/Knee angle (\d+)°/.exec(s.motion.diagnostic)[1]);
    };
    const side = knee(Math.PI / 2, true);
    assert.ok(Math.abs(knee(0, true) - side) <= 1, `${knee(0, true)} against ${side}`);
    assert.ok(side < 135, `a crouch: ${side}°`);
    // From x and y in the picture the front view hides the bend.
    assert.ok(knee(0, false) > 150, `picture from the front: ${knee(0, false)}°`);
  });
});

describe("the person's own range", () => {
  const squat = squatBody;
  const reps = (kind, list, sensitivity = 'normal') => feed(newCountingState(), timed(10000, STEP, list), { ...ON, kind, sensitivity }).counts.at(-1);
  const cycles = (top, bottom, n) => [top, top, top, ...Array.from({ length: n }, () => [bottom, bottom, top, top]).flat()];

  test('squats that never reach the fixed thresholds count once their swing is large enough', () => {
    // Seen from the front the knee angle in the picture swings 178° → 141°.
    assert.equal(reps('squat', cycles(178, 141, 4).map(squat)), 4);
    // Resting below the fixed up threshold (150°) and going down to 118°.
    assert.equal(reps('squat', cycles(150, 118, 3).map(squat)), 3);
  });

  test('squats count when the standing height taken at the start was off (the feet tracked low then)', () => {
    const feetLow = (lms) => lms.map((p, i) => (i >= 27 && p ? { ...p, y: lms[23].y + (p.y - lms[23].y) * 1.3 } : p));
    const list = [...held(feetLow(squat(178))), ...cycles(178, 95, 4).slice(3).map(squat)];
    assert.equal(reps('squat', list), 4);
  });

  test('swings smaller than the minimum amplitude never count, at any sensitivity', () => {
    for (const sensitivity of ['normal', 'high', 'strict']) {
      assert.equal(reps('squat', cycles(178, 162, 6).map(squat), sensitivity), 0, sensitivity);
    }
  });

  test('strict needs more of the swing than normal, high less', () => {
    const shallow = cycles(178, 150, 4).map(squat);
    assert.deepEqual(['high', 'normal', 'strict'].map((sens) => reps('squat', shallow, sens)), [4, 4, 0]);
  });

  test('sit-ups lying at a torso angle above the fixed threshold still count', () => {
    const lying = body(sideJoints('L', { vertical: 0.5, hipAngle: 130, knee: 300 }));
    const up = body(sideJoints('L', { vertical: 0.92, hipAngle: 80 }));
    assert.equal(reps('sit', [lying, lying, lying, up, up, lying, lying, up, up, lying, lying]), 2);
  });
});

