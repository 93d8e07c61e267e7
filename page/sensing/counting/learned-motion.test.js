import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  armStep,
  buildArmPattern,
  buildPattern,
  cycleStep,
  motionFeatures,
  newArmState,
  newCycle,
  usablePattern,
  withoutOldArmPattern,
} from './learned-motion.js';
import { MSG, MotionLearner } from './motion-learner.js';

// A standing body in a 640 x 480 frame, facing the camera; `over` replaces
// landmarks by index.
function body(over = {}) {
  const lm = Array.from({ length: 33 }, () => ({ x: 0.5, y: 0.2, z: 0, visibility: 0.9 }));
  const set = (i, x, y, z = 0) => (lm[i] = { x, y, z, visibility: 0.9 });
  set(11, 0.55, 0.3); set(12, 0.45, 0.3); // shoulders
  set(13, 0.6, 0.42); set(14, 0.4, 0.42); // elbows
  set(15, 0.62, 0.52); set(16, 0.38, 0.52); // wrists
  set(23, 0.54, 0.55); set(24, 0.46, 0.55); // hips
  set(25, 0.54, 0.72); set(26, 0.46, 0.72); // knees
  set(27, 0.54, 0.9); set(28, 0.46, 0.9); // ankles
  for (const [i, p] of Object.entries(over)) lm[i] = p === null ? undefined : { visibility: 0.9, z: 0, ...p };
  return lm;
}

// Samples of one feature: value(t) every 33 ms for `ms` milliseconds.
function recording(name, value, ms, { extra = {}, step = 33 } = {}) {
  const out = [];
  for (let t = 0; t <= ms; t += step) out.push({ t, f: { [name]: value(t), ...Object.fromEntries(Object.entries(extra).map(([k, fn]) => [k, fn(t)])) } });
  return out;
}
// Repetitions of a smooth swing between a and b, `period` ms each, with a
// short rest before and after.
const swing = (a, b, reps, period = 1500) => (t) => {
  const u = t - 400;
  if (u < 0 || u > reps * period) return a;
  return a + ((b - a) * (1 - Math.cos((2 * Math.PI * u) / period))) / 2;
};
// Deterministic noise.
const noise = (amp) => {
  let seed = 7;
  return () => {
    seed = (seed * 16807) % 2147483647;
    return ((seed / 2147483647) * 2 - 1) * amp;
  };
};

describe('motionFeatures', () => {
  test('arm features for circles and jacks, per side, with feet spread only for jacks', () => {
    const f = motionFeatures('jack', body(), 640, 480);
    assert.deepEqual(Object.keys(f), [
      'L wrist height', 'L wrist depth', 'L wrist reach', 'L elbow height',
      'R wrist height', 'R wrist depth', 'R wrist reach', 'R elbow height',
      'feet spread',
    ]);
    const scale = Math.hypot((0.55 - 0.54) * 640, (0.3 - 0.55) * 480);
    assert.ok(Math.abs(f['L wrist height'] - ((0.52 - 0.3) * 480) / scale) < 1e-9);
    assert.ok(Math.abs(f['feet spread'] - (0.08 * 640) / (0.1 * 640)) < 1e-9);
    assert.equal('feet spread' in motionFeatures('circle', body(), 640, 480), false);
  });

  test('squats give only knee angles; a straight leg is 1 and a right angle 0.5', () => {
    const straight = motionFeatures('squat', body(), 640, 480);
    assert.deepEqual(Object.keys(straight), ['L knee angle', 'R knee angle']);
    assert.ok(Math.abs(straight['L knee angle'] - 1) < 1e-9);
    const bent = motionFeatures('squat', body({ 27: { x: 0.54 + (0.17 * 480) / 640, y: 0.72 } }), 640, 480);
    assert.ok(Math.abs(bent['L knee angle'] - 0.5) < 1e-9);
  });

  const cases = [
    ['a hidden wrist drops its features', { 15: { x: 0.62, y: 0.52, visibility: 0.2 } }, 'circle', (f) => !('L wrist height' in f) && 'R wrist height' in f],
    ['missing visibility counts as seen', { 15: { x: 0.62, y: 0.52, visibility: undefined } }, 'circle', (f) => 'L wrist height' in f],
    ['a wrist outside the frame is not usable', { 15: { x: 1.04, y: 0.52 } }, 'circle', (f) => !('L wrist height' in f)],
    ['a side without its hip is skipped', { 23: null }, 'sit', (f) => Object.keys(f).join() === 'R torso tilt'],
    ['a torso under 12 pixels is skipped', { 23: { x: 0.55, y: 0.31 } }, 'sit', (f) => !('L torso tilt' in f)],
    ['a missing depth counts as 0', { 15: { x: 0.62, y: 0.52, z: undefined } }, 'circle', (f) => f['L wrist depth'] === 0],
  ];
  for (const [name, over, kind, check] of cases) test(name, () => assert.ok(check(motionFeatures(kind, body(over), 640, 480))));

  test('no landmarks or no frame size give no features and never throw', () => {
    assert.deepEqual(motionFeatures('jack', null, 640, 480), {});
    assert.deepEqual(motionFeatures('jack', [], 640, 480), {});
    assert.deepEqual(motionFeatures('jack', body(), 0, 0), {});
    assert.deepEqual(motionFeatures('jack', Array(33).fill(null), 640, 480), {});
  });
});

describe('cycleStep', () => {
  // Each case: values with times, the counted ones expected.
  const run = (steps, delay) => {
    const state = newCycle();
    return steps.filter(([t, v]) => cycleStep(state, v, 0.3, 0.7, t, delay)).map(([t]) => t);
  };
  const cases = [
    ['origin -> opposite -> origin counts on the return', [[0, 0.1], [100, 0.9], [400, 0.1]], [400]],
    ['the first decisive value is the origin, whichever end', [[0, 0.9], [100, 0.1], [400, 0.9]], [400]],
    ['the dead zone between the thresholds does nothing', [[0, 0.1], [100, 0.5], [200, 0.1], [300, 0.6]], []],
    ['values on the thresholds count as beyond them', [[0, 0.3], [100, 0.7], [400, 0.3]], [400]],
    ['a return 200 ms after the last counted cycle is not counted', [[0, 0.1], [50, 0.9], [100, 0.1], [200, 0.9], [300, 0.1], [400, 0.9], [700, 0.1]], [100, 700]],
    ['not a number is ignored', [[0, 0.1], [100, NaN], [200, 0.9], [300, null], [400, 0.1]], [400]],
  ];
  for (const [name, steps, want] of cases) test(name, () => assert.deepEqual(run(steps), want));
  test('the delay can be given', () => assert.deepEqual(run([[0, 0.1], [50, 0.9], [100, 0.1], [150, 0.9], [250, 0.1]], 100), [100, 250]));
});

describe('buildPattern', () => {
  test('three clean squats: the knee angle, thresholds at 28 % and 72 % of the taught range', () => {
    // Landmarks of a squat: the left ankle swings out so the knee bends to about 90 degrees.
    const samples = [];
    const bend = swing(0, 1, 3);
    for (let t = 0; t <= 5200; t += 33) {
      const k = bend(t);
      const lm = body({
        27: { x: 0.54 + k * ((0.17 * 480) / 640), y: 0.9 - k * 0.18 },
        28: { x: 0.46 - k * ((0.17 * 480) / 640), y: 0.9 - k * 0.18 },
      });
      samples.push({ t, f: motionFeatures('squat', lm, 640, 480) });
    }
    const p = buildPattern(samples, 'squat');
    assert.match(p.key, /^[LR] knee angle$/);
    assert.equal(p.hits, 3);
    const sorted = samples.map((s) => s.f[p.key]).sort((a, b) => a - b);
    const min = sorted[Math.floor(sorted.length * 0.08)];
    const span = sorted[Math.floor(sorted.length * 0.92)] - min;
    assert.ok(Math.abs(p.lo - (min + 0.28 * span)) < 1e-12);
    assert.ok(Math.abs(p.hi - (min + 0.72 * span)) < 1e-12);
    assert.ok(Math.abs(p.score - (span / 0.5) * 1.5) < 1e-12);
  });

  test('one repetition finds nothing; nor do tiny or sparse swings', () => {
    assert.equal(buildPattern(recording('L torso tilt', swing(0.2, 1, 1), 2500), 'sit'), null);
    assert.equal(buildPattern(recording('L torso tilt', swing(0.5, 0.55, 3), 5200), 'sit'), null);
    // Seen in fewer than 60 % of the samples.
    const sparse = recording('L torso tilt', swing(0.2, 1, 3), 5200).map((s, i) => (i % 2 ? { t: s.t, f: {} } : s));
    assert.equal(buildPattern(sparse, 'sit'), null);
    assert.equal(buildPattern([], 'sit'), null);
  });

  test('noisy repetitions still give their feature; three swings beat a bigger feature with six', () => {
    const jitter = noise(0.04);
    const samples = recording('L wrist height', (t) => swing(-0.2, 1.0, 3)(t) + jitter(), 5200, {
      extra: { 'feet spread': swing(0.5, 2.5, 6, 750) },
    });
    const p = buildPattern(samples, 'jack');
    assert.equal(p.key, 'L wrist height');
    assert.equal(p.hits, 3);
  });

  test('depth features count three quarters', () => {
    const samples = recording('L wrist depth', swing(0, 1, 3), 5200, { extra: { 'L wrist height': swing(0, 0.8, 3) } });
    assert.equal(buildPattern(samples, 'jack').key, 'L wrist height');
  });
});

describe('arm excursions', () => {
  // Steps a wrist feature given as value(t) every 33 ms; the count times.
  const counted = (value, ms, span = 0.24, minMs = 700, state = newArmState()) => {
    const out = [];
    for (let t = 0; t <= ms; t += 33) if (armStep(state, value(t), t, span, minMs)) out.push(t);
    return out;
  };

  test('normal: out by 0.24 from the rest and back within 0.048 counts once per circle', () => {
    assert.equal(counted(swing(0, 0.4, 3), 5200).length, 3);
    // Out far enough but stopping 0.08 short of the rest: never counted.
    assert.equal(counted((t) => Math.min(swing(0, 0.4, 3)(t), 0.4) + (t > 1200 ? 0.08 : 0), 5200).length, 0);
    // Not far enough out.
    assert.equal(counted(swing(0, 0.2, 3), 5200).length, 0);
  });

  test('two circles closer than 700 ms count once', () => {
    assert.equal(counted(swing(0, 0.5, 2, 560), 2000).length, 1);
    assert.equal(counted(swing(0, 0.5, 2, 900), 2500).length, 2);
  });

  test('holding the arm out for more than 10 s abandons the excursion', () => {
    const holdOut = (t) => (t < 400 ? 0 : t < 11500 ? 0.5 : 0);
    assert.deepEqual(counted(holdOut, 12500), []);
  });

  test('a gap of more than 400 ms restarts from the next value', () => {
    const state = newArmState();
    for (let t = 0; t <= 600; t += 33) armStep(state, t < 300 ? 0 : 0.5, t, 0.24, 700);
    assert.equal(state.dir, 1);
    armStep(state, 0, 1200, 0.24, 700);
    assert.equal(state.dir, 0);
    assert.equal(state.anchor, 0);
    assert.equal(armStep(state, NaN, 1233, 0.24, 700), false);
  });

  test('the arm pattern: exactly three excursions of one wrist', () => {
    const samples = recording('L wrist height', swing(0, 0.6, 3), 5200, { extra: { 'R wrist height': () => 0.3, 'L wrist depth': swing(0, 0.1, 3) } });
    const p = buildArmPattern(samples);
    assert.equal(p.key, 'L wrist height');
    assert.equal(p.version, 2);
    assert.equal(p.hits, 3);
    assert.ok(Math.abs(p.span - 0.62 * (p.hi - p.lo)) < 1e-12);
    assert.equal(buildPattern(samples, 'circle').key, 'L wrist height');
    assert.equal(buildArmPattern(recording('L wrist height', swing(0, 0.6, 2), 4000)), null);
    assert.equal(buildArmPattern(recording('L wrist height', swing(0, 0.6, 4), 6800)), null);
    assert.equal(buildArmPattern(recording('L wrist height', swing(0, 0.15, 3), 5200)), null);
  });
});

describe('stored patterns', () => {
  test('only usable fields are taken; the entry itself is not touched', () => {
    const stored = { key: 'L knee angle', lo: 0.6, hi: 0.8, score: 'x', hits: 3, note: 'kept' };
    assert.deepEqual(usablePattern(stored), { key: 'L knee angle', lo: 0.6, hi: 0.8, hits: 3 });
    assert.equal(stored.score, 'x');
    for (const bad of [null, 'text', [], { key: 3, lo: 0, hi: 1 }, { key: 'a', lo: '0', hi: 1 }, { key: 'a', lo: 0 }]) assert.equal(usablePattern(bad), null);
  });
  test('an arm-circle pattern without version 2 is removed at start', () => {
    assert.deepEqual(withoutOldArmPattern({ 'Arm circles': { key: 'L wrist height', lo: 0, hi: 1 }, Squats: { key: 'L knee angle', lo: 0, hi: 1 } }), { Squats: { key: 'L knee angle', lo: 0, hi: 1 } });
    assert.equal(withoutOldArmPattern({ 'Arm circles': { key: 'L wrist height', lo: 0, hi: 1, version: 2 } }), null);
    assert.equal(withoutOldArmPattern({ Squats: {} }), null);
    assert.equal(withoutOldArmPattern('junk'), null);
  });
});

describe('MotionLearner', () => {
  // A learner and a context maker; seen.reps adds up the hits returned.
  function setup(patterns = {}) {
    const seen = { reps: 0 };
    class Counted extends MotionLearner {
      onResult(ctx) {
        const out = super.onResult(ctx);
        seen.reps += out.hits;
        return out;
      }
    }
    const learner = new Counted(patterns);
    const ctx = (over) => ({
      kind: 'squat', landmarks: body(), width: 640, height: 480, now: 0, active: true, name: 'Squats',
      clockRunning: false, sensitivity: 'normal', count: () => seen.reps, ...over,
    });
    return { learner, seen, ctx };
  }

  test('teaching, saving and counting with the pattern', () => {
    const { learner, seen, ctx } = setup();
    assert.equal(learner.onResult(ctx()).handled, false); // nothing learned, not circles
    learner.startLearning('Squats', 1000);
    const bend = swing(0, 1, 3);
    let last;
    for (let t = 0; t <= 5200; t += 33) {
      const k = bend(t);
      last = learner.onResult(ctx({ now: 1000 + t, active: false, landmarks: body({ 27: { x: 0.54 + k * 0.1275, y: 0.9 - k * 0.18 } }) }));
    }
    assert.equal(last.status, 'Learning movement');
    assert.equal(last.diagnostics, 'Learning pattern · 158 usable frames · 5 sec');
    assert.equal(seen.reps, 0);
    const p = learner.saveLearning('squat');
    assert.equal(p.key, 'L knee angle');
    assert.equal(learner.learning, false);
    assert.equal(learner.learned.Squats, p);

    // Counting: straight, bent, straight is one repetition.
    for (const [t, k] of [[0, 0], [100, 1], [400, 0], [500, 1], [600, 0]]) {
      learner.onResult(ctx({ now: 10000 + t, landmarks: body({ 27: { x: 0.54 + k * 0.1275, y: 0.9 - k * 0.18 } }) }));
    }
    assert.equal(seen.reps, 1); // the second return came 200 ms after the first
    const hidden = learner.onResult(ctx({ now: 10700, landmarks: body({ 25: null }) }));
    assert.deepEqual([hidden.status, hidden.diagnostics], ['Partial body tracking', 'Personal pattern: required joint hidden · L knee angle']);
    assert.equal(learner.onResult(ctx({ now: 10800, active: false })).diagnostics, 'Personal pattern ready · start exercise or test');
    assert.equal(learner.learnedCycle, null);
  });

  test('learning stops when the clock starts, on another exercise, and after 45 s', () => {
    const { learner, ctx } = setup();
    learner.startLearning('Squats', 0);
    const cancelled = learner.onResult(ctx({ now: 100, clockRunning: true }));
    assert.equal(cancelled.message, MSG.cancelled);
    assert.equal(cancelled.handled, false);
    learner.startLearning('Squats', 0);
    assert.equal(learner.onResult(ctx({ now: 100, name: 'Sit-ups' })).message, null);
    assert.equal(learner.learning, false);
    learner.startLearning('Squats', 0);
    learner.onResult(ctx({ now: 45000 }));
    const late = learner.onResult(ctx({ now: 45001 }));
    assert.deepEqual([late.message, late.handled, learner.learning], [MSG.timedOut, true, false]);
  });

  test('saving one repetition keeps the previous pattern', () => {
    const old = { key: 'L torso tilt', lo: 0.4, hi: 0.7 };
    const { learner, ctx } = setup({ 'Sit-ups': old });
    learner.startLearning('Sit-ups', 0);
    for (let t = 0; t < 2500; t += 33) learner.onResult(ctx({ kind: 'sit', name: 'Sit-ups', now: t, landmarks: body({ 11: { x: 0.55, y: 0.3 + swing(0, 0.2, 1)(t) } }) }));
    assert.equal(learner.saveLearning('sit'), null);
    assert.equal(learner.learned['Sit-ups'], old);
    learner.removePattern('Sit-ups');
    assert.deepEqual(learner.learned, {});
  });

  test('arm circles without a pattern count by sensitivity; hidden wrists count nothing', () => {
    const { learner, seen, ctx } = setup();
    const arm = swing(0, 0.6, 3);
    const scale = Math.hypot(0.01 * 640, 0.25 * 480);
    let out;
    for (let t = 0; t <= 5200; t += 33) {
      out = learner.onResult(ctx({ kind: 'circle', name: 'Arm circles', now: t, landmarks: body({ 15: { x: 0.62, y: 0.52 - (arm(t) * scale) / 480 } }) }));
    }
    assert.equal(seen.reps, 3);
    assert.deepEqual([out.status, out.diagnostics], ['Arm circle counting', 'L wrist height · Ready · minimum excursion 0.24 · 3 reps']);
    const lost = learner.onResult(ctx({ kind: 'circle', name: 'Arm circles', now: 5300, landmarks: body({ 15: null }) }));
    assert.equal(lost.status, 'Partial arm tracking');
    assert.equal(learner.onResult(ctx({ kind: 'circle', name: 'Arm circles', now: 5400, active: false })).diagnostics, 'Arm circles ready · start exercise or test');
  });

  test('a taught arm pattern supplies the key and the span', () => {
    const { learner, ctx } = setup({ 'Arm circles': { key: 'R wrist depth', lo: 0, hi: 0.2, span: 0.1, version: 2 } });
    const out = learner.onResult(ctx({ kind: 'circle', name: 'Arm circles', now: 0 }));
    assert.equal(out.diagnostics, 'R wrist depth · Ready · minimum excursion 0.14 · 0 reps');
  });

  test('stale cycles are dropped on results without a pose', () => {
    const { learner, ctx } = setup({ Squats: { key: 'L knee angle', lo: 0.6, hi: 0.9 } });
    learner.onResult(ctx({ now: 0 }));
    learner.dropStale(400);
    assert.notEqual(learner.learnedCycle, null);
    learner.dropStale(501);
    assert.equal(learner.learnedCycle, null);
  });
});
