import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { body, H, jackBody, legJoints, sideJoints, turn, W } from '../../../tests/lib/posed-bodies.mjs';
import { camera, toLandmarks } from '../../../tests/lib/synthetic-landmarks.mjs';
import { crouch, jump, plank, standing } from '../../workouts/catalogue.js';
import { BURPEE_PROMPTS, burpeePosition, burpeeStep, detectState, newBurpee, SENSITIVITIES, THRESHOLDS } from './rep-state.js';

const detect = (kind, points, sensitivity = 'normal', vis) => {
  const motion = { diagnostic: '' };
  const state = detectState(kind, body(points, vis), W, H, sensitivity, motion);
  return { state, diagnostic: motion.diagnostic };
};
const legsOf = (state) => state.limbs.map((l) => (l === null ? null : l.high ? 'high' : l.low ? 'low' : 'moving'));

describe('jumping jacks', () => {
  for (const sens of SENSITIVITIES) {
    const { jackOpen: open, jackClosed: closed } = THRESHOLDS[sens];
    test(`${sens}: open above ${open}, closed below ${closed}, transition between`, () => {
      const cases = [
        [{ spread: open + 0.01, hands: -0.5 }, 'down'],
        [{ spread: open - 0.01, hands: -0.5 }, ''],
        [{ spread: closed - 0.01, hands: 0.5 }, 'up'],
        [{ spread: closed + 0.01, hands: 0.5 }, ''],
        // Hands must be up for open and down for closed.
        [{ spread: open + 0.3, hands: 0.5 }, ''],
        [{ spread: closed - 0.3, hands: -0.5 }, ''],
      ];
      for (const [pose, want] of cases) assert.equal(detect('jack', jackBody(pose), sens).state, want, JSON.stringify(pose));
    });
  }

  test('feet 1.10 shoulder widths apart at normal is a transition; the diagnostic names the spread', () => {
    assert.deepEqual(detect('jack', jackBody({ spread: 1.1, hands: -0.5 })), { state: '', diagnostic: 'Feet spread 1.10× shoulder width' });
  });

  test('feet wide with one hand below shoulder height + 0.15 shoulder widths stays a transition', () => {
    assert.equal(detect('jack', jackBody({ spread: 2, hands: -0.5, handsR: 0.16 })).state, '');
    assert.equal(detect('jack', jackBody({ spread: 2, hands: -0.5, handsR: 0.14 })).state, 'down');
  });

  test('a missing ankle, wrist or shoulder gives null', () => {
    for (const gone of [11, 12, 15, 16, 27, 28]) {
      const points = jackBody();
      delete points[gone];
      assert.equal(detect('jack', points).state, null, `without ${gone}`);
    }
  });
});

describe('high knees and mountain climbers', () => {
  for (const sens of SENSITIVITIES) {
    const t = THRESHOLDS[sens];
    test(`${sens}: knees lifted by lift or bend, lowered by lift and bend`, () => {
      const mid = (t.kneesHighLift + t.kneesLowLift) / 2;
      const cases = [
        [{ bend: 150, lift: t.kneesHighLift - 0.01 }, 'high'],
        [{ bend: 150, lift: t.kneesHighLift + 0.01 }, 'moving'],
        [{ bend: t.kneesHighBend - 0.5, lift: mid }, 'high'],
        [{ bend: t.kneesHighBend + 0.5, lift: mid }, 'moving'],
        [{ bend: t.kneesLowBend + 0.5, lift: t.kneesLowLift + 0.01 }, 'low'],
        [{ bend: t.kneesLowBend - 0.5, lift: t.kneesLowLift + 0.01 }, t.kneesLowBend - 0.5 < t.kneesHighBend ? 'high' : 'moving'],
        [{ bend: 170, lift: t.kneesLowLift - 0.01 }, 'moving'],
      ];
      for (const [leg, want] of cases) {
        const { state } = detect('knees', { ...legJoints('L', leg), ...legJoints('R', { bend: 175, lift: 0.9 }) }, sens);
        assert.deepEqual(legsOf(state), [want, 'low'], `${JSON.stringify(leg)}`);
      }
    });

    test(`${sens}: climber lifted below ${t.climbHighBend}°, lowered above ${t.climbLowBend}°`, () => {
      const cases = [
        [t.climbHighBend - 0.5, 'high'],
        [t.climbHighBend + 0.5, 'moving'],
        [t.climbLowBend - 0.5, 'moving'],
        [t.climbLowBend + 0.5, 'low'],
      ];
      for (const [bend, want] of cases) {
        const { state } = detect('climb', { ...legJoints('R', { bend, lift: 0.3 }) }, sens);
        assert.deepEqual(legsOf(state), [null, want], `bend ${bend}`);
      }
    });
  }

  test('diagnostic per leg, a hidden leg as a dash; both hidden gives null', () => {
    const { diagnostic } = detect('knees', legJoints('L', { bend: 80, lift: -0.04 }));
    assert.equal(diagnostic, 'L 80° / -0.04 · R —');
    assert.equal(detect('knees', { 11: [300, 150], 23: [300, 250] }).state, null);
    // A torso under 10 pixels makes the leg not visible.
    assert.equal(detect('climb', { 12: [300, 245], 24: [300, 250], 26: [300, 300] }).state, null);
  });
});

describe('squats and lunges', () => {
  for (const sens of SENSITIVITIES) {
    const { kneeDown: down, kneeUp: up } = THRESHOLDS[sens];
    test(`${sens}: down below ${down}°, up above ${up}°`, () => {
      for (const kind of ['squat', 'lunge']) {
        const cases = [[down - 0.5, 'down'], [down + 0.5, ''], [up - 0.5, ''], [up + 0.5, 'up']];
        for (const [knee, want] of cases) assert.equal(detect(kind, sideJoints('L', { knee }), sens).state, want, `${kind} ${knee}`);
      }
    });
  }

  test('the torso must be upright enough: above 0.30 for down, above 0.45 for up', () => {
    assert.equal(detect('squat', sideJoints('L', { knee: 90, vertical: 0.31 })).state, 'down');
    assert.equal(detect('squat', sideJoints('L', { knee: 90, vertical: 0.29 })).state, '');
    assert.equal(detect('squat', sideJoints('L', { knee: 175, vertical: 0.46 })).state, 'up');
    assert.equal(detect('squat', sideJoints('L', { knee: 175, vertical: 0.44 })).state, '');
  });

  test('both sides equally visible: the left is measured; else the more visible side', () => {
    const both = { ...sideJoints('L', { elbow: 100 }), ...sideJoints('R', { elbow: 170, dx: 20 }) };
    const flat = { ...sideJoints('L', { elbow: 100, vertical: 0.2, hipAngle: 180 }), ...sideJoints('R', { elbow: 170, vertical: 0.2, hipAngle: 180, dx: 20 }) };
    assert.deepEqual(detect('push', flat), { state: 'down', diagnostic: 'Elbow angle 100°' });
    const rightClearer = Object.fromEntries([11, 13, 15, 23].map((i) => [i, 0.7]));
    assert.deepEqual(detect('push', flat, 'normal', rightClearer), { state: 'up', diagnostic: 'Elbow angle 170°' });
    const noLeftWrist = { ...both };
    delete noLeftWrist[15];
    assert.equal(detect('pike', noLeftWrist).diagnostic, 'Elbow angle 170°');
    assert.equal(detect('squat', { 11: [1, 1], 23: [1, 50] }).state, null);
  });

  test('squats measure both knees when they agree; one bent knee with the hips not down (a step) is no squat', () => {
    const step = { ...sideJoints('L', { knee: 100 }), ...sideJoints('R', { knee: 170, dx: 20 }) };
    assert.deepEqual(detect('squat', step), { state: 'up', diagnostic: 'Knee angle 170°' });
    const squat = { ...sideJoints('L', { knee: 100 }), ...sideJoints('R', { knee: 110, dx: 20 }) };
    assert.deepEqual(detect('squat', squat), { state: 'down', diagnostic: 'Knee angle 105°' });
    const rightHidden = Object.fromEntries([26, 28].map((i) => [i, 0.1]));
    assert.deepEqual(detect('squat', step, 'normal', rightHidden), { state: 'down', diagnostic: 'Knee angle 100°' });
  });

  test('a torso under 12 pixels gives null', () => {
    const tiny = { 11: [300, 239], 23: [300, 250], 25: [300, 300], 27: [300, 350] };
    assert.equal(detect('squat', tiny).state, null);
    assert.equal(detect('squat', { ...tiny, 11: [300, 237] }).state, 'up');
  });

  test('reverse lunge, back knee 80° and front knee 95°: 80°, down at every sensitivity', () => {
    const lunge = { ...sideJoints('L', { knee: 95 }), ...sideJoints('R', { knee: 80, dx: 10 }) };
    for (const sens of SENSITIVITIES) assert.deepEqual(detect('lunge', lunge, sens), { state: 'down', diagnostic: 'Knee angle 80°' }, sens);
    // A squat measures both knees, which agree here.
    assert.equal(detect('squat', lunge).diagnostic, 'Knee angle 88°');
  });
});

describe('push-ups and pike push-ups', () => {
  for (const sens of SENSITIVITIES) {
    const { elbowDown: down, elbowUp: up } = THRESHOLDS[sens];
    test(`${sens}: down below ${down}°, up above ${up}°`, () => {
      for (const kind of ['push', 'pike']) {
        const cases = [[down - 0.5, 'down'], [down + 0.5, ''], [up - 0.5, ''], [up + 0.5, 'up']];
        for (const [elbow, want] of cases) {
          assert.equal(detect(kind, sideJoints('L', { elbow, vertical: 0.2, hipAngle: 180 }), sens).state, want, `${kind} ${elbow}`);
        }
      }
    });
  }

  test('standing upright: push-ups never count, pike push-ups do', () => {
    for (const elbow of [60, 175]) {
      assert.deepEqual(detect('push', sideJoints('L', { elbow, vertical: 0.9 })), { state: '', diagnostic: `Elbow angle ${elbow}°` });
      assert.equal(detect('pike', sideJoints('L', { elbow, vertical: 0.9 })).state, elbow < 100 ? 'down' : 'up');
    }
    assert.equal(detect('push', sideJoints('L', { elbow: 60, vertical: 0.74, hipAngle: 180 })).state, 'down');
    assert.equal(detect('push', sideJoints('L', { elbow: 60, vertical: 0.76, hipAngle: 180 })).state, '');
    // Bent over at the hips: the torso lies but the legs stand.
    assert.equal(detect('push', sideJoints('L', { elbow: 60, vertical: 0.2 })).state, '');
    assert.equal(detect('push', sideJoints('L', { elbow: 60, vertical: 0.2, hipAngle: 150 })).state, 'down');
  });

  test('the arm side needs shoulder, elbow, wrist and hip; legs are not needed', () => {
    const arm = sideJoints('L', { elbow: 60, vertical: 0.2, hipAngle: 180 });
    delete arm[25];
    delete arm[27];
    assert.equal(detect('push', arm).state, 'down');
    delete arm[15];
    assert.equal(detect('push', arm).state, null);
  });
});

describe('sit-ups', () => {
  test('lying below 0.43 with the hip open, sitting above 0.65 with the hip closed, at every sensitivity', () => {
    const cases = [
      [{ vertical: 0.42, hipAngle: 101 }, 'down'],
      [{ vertical: 0.42, hipAngle: 99 }, ''],
      [{ vertical: 0.44, hipAngle: 130 }, ''],
      [{ vertical: 0.66, hipAngle: 124 }, 'up'],
      [{ vertical: 0.66, hipAngle: 126 }, ''],
      [{ vertical: 0.64, hipAngle: 60 }, ''],
    ];
    for (const sens of SENSITIVITIES) {
      for (const [pose, want] of cases) assert.equal(detect('sit', sideJoints('L', pose), sens).state, want, `${sens} ${JSON.stringify(pose)}`);
    }
  });

  test('diagnostic is the torso angle above horizontal', () => {
    assert.equal(detect('sit', sideJoints('L', { vertical: 0.5, hipAngle: 110 })).diagnostic, 'Torso angle 30°');
    assert.equal(detect('sit', sideJoints('L', { vertical: 1, hipAngle: 90 })).diagnostic, 'Torso angle 90°');
  });
});

describe('visibility and bad input', () => {
  test('the visibility floor follows the sensitivity; a missing visibility counts as 1', () => {
    const squat = sideJoints('L', { knee: 90 });
    const dim = Object.fromEntries(Object.keys(squat).map((i) => [i, 0.25]));
    assert.equal(detect('squat', squat, 'normal', dim).state, null);
    assert.equal(detect('squat', squat, 'strict', dim).state, null);
    assert.equal(detect('squat', squat, 'high', dim).state, 'down');
    const lms = body(squat);
    for (const lm of lms) if (lm) delete lm.visibility;
    assert.equal(detectState('squat', lms, W, H), 'down');
  });

  test('landmarks must lie inside the frame widened by 0.025', () => {
    const lms = body(jackBody({ spread: 0.6 }));
    lms[27].x = 1.02;
    assert.notEqual(detectState('jack', lms, W, H), null);
    lms[27].x = 1.03;
    assert.equal(detectState('jack', lms, W, H), null);
    lms[27].x = -0.03;
    assert.equal(detectState('jack', lms, W, H), null);
  });

  test('bad landmarks never throw and never give a state', () => {
    const good = body({ ...sideJoints('L', { knee: 90 }), ...jackBody(), ...legJoints('R', { bend: 80, lift: -0.05 }) });
    const broken = [
      null, undefined, 'pose', 42, [], good.slice(0, 10),
      Array(33).fill(null), Array(33).fill({}), Array(33).fill('x'),
      good.map((lm) => lm && { ...lm, x: NaN }),
      good.map((lm) => lm && { ...lm, y: Infinity }),
      good.map((lm) => lm && { ...lm, x: String(lm.x) }),
      good.map((lm) => lm && { ...lm, visibility: 0 }),
      good.map((lm) => lm && { ...lm, visibility: NaN }),
      good.map((lm) => lm && { ...lm, x: lm.x + 5 }),
    ];
    for (const [i, lms] of broken.entries()) {
      for (const kind of ['jack', 'squat', 'lunge', 'push', 'pike', 'sit', 'knees', 'climb']) {
        for (const sens of SENSITIVITIES) assert.equal(detectState(kind, lms, W, H, sens), null, `case ${i} ${kind} ${sens}`);
      }
      assert.equal(burpeePosition(lms, W, H), null, `burpee case ${i}`);
    }
  });

  test('a kind without a detector gives an empty state', () => {
    assert.equal(detectState('circle', body(jackBody()), W, H), '');
    assert.equal(detectState('nothing', body(jackBody()), W, H), '');
  });
});

describe('burpee position', () => {
  const side = camera({ yaw: Math.PI / 2 });
  test('the catalogue burpee poses from the side: stand, crouch, floor, stand at every sensitivity', () => {
    for (const sens of SENSITIVITIES) {
      const states = [standing, crouch, plank, jump].map((p) => burpeePosition(toLandmarks(p, side), W, H, sens)?.state);
      assert.deepEqual(states, ['stand', 'crouch', 'floor', 'stand'], sens);
    }
  });

  // A side of a body: hip at (300, 300) plus dx, torso 100 px with signed
  // verticality v, then thigh and shin at the given angles.
  const burpeeSide = ({ v, extension, knee = 175, wrist = true, ankle = true, right = false, dx = 0 }) => {
    const [s, w, h, k, a] = right ? [12, 16, 24, 26, 28] : [11, 15, 23, 25, 27];
    const hip = [300 + dx, 300];
    const shoulder = [hip[0] + 100 * Math.sqrt(1 - v * v), hip[1] - 100 * v];
    const kneeAt = turn(hip, shoulder, -extension, 90);
    const points = { [s]: shoulder, [h]: hip, [k]: kneeAt };
    if (ankle) points[a] = turn(kneeAt, hip, knee, 90);
    if (wrist) points[w] = [shoulder[0], shoulder[1] + 40];
    return points;
  };

  for (const sens of SENSITIVITIES) {
    const t = THRESHOLDS[sens];
    test(`${sens}: upright above ${t.burpeeUpright}°, floor below |v| ${t.burpeeFloor}, stretched above ${t.burpeeStretched}°`, () => {
      const at = (points) => burpeePosition(body(points), W, H, sens).state;
      assert.equal(at(burpeeSide({ v: 0.95, extension: 178, knee: t.burpeeUpright + 0.5 })), 'stand');
      assert.notEqual(at(burpeeSide({ v: 0.95, extension: 178, knee: t.burpeeUpright - 0.5 })), 'stand');
      assert.equal(at(burpeeSide({ v: t.burpeeFloor - 0.01, extension: 178 })), 'floor');
      assert.notEqual(at(burpeeSide({ v: t.burpeeFloor + 0.01, extension: 178 })), 'floor');
      assert.equal(at(burpeeSide({ v: -Math.min(0.4, t.burpeeFloor - 0.01), extension: 178 })), 'floor');
      // Without the ankle only a stretched, supported body is on the floor.
      const v = Math.min(0.5, t.burpeeFloor - 0.05);
      assert.equal(at(burpeeSide({ v, extension: t.burpeeStretched + 0.5, ankle: false })), 'floor');
      assert.notEqual(at(burpeeSide({ v, extension: t.burpeeStretched - 0.5, ankle: false })), 'floor');
      assert.notEqual(at(burpeeSide({ v, extension: t.burpeeStretched + 0.5, ankle: false, wrist: false })), 'floor');
    });
  }

  test('visibility floor 0.23 (0.17 at high) and the 0.07 margin', () => {
    const points = burpeeSide({ v: 0.95, extension: 178 });
    assert.equal(burpeePosition(body(points, 0.2), W, H, 'normal'), null);
    assert.equal(burpeePosition(body(points, 0.2), W, H, 'high').state, 'stand');
    const lms = body(points);
    lms[23].y = 1.06;
    assert.notEqual(burpeePosition(lms, W, H), null);
    lms[23].y = 1.08;
    assert.equal(burpeePosition(lms, W, H), null);
  });

  test('the best side with a state within 0.65 of the best quality wins', () => {
    // Right: full side in no clear position; left: standing, less visible.
    const unclear = burpeeSide({ v: 0.65, extension: 150, knee: 170, right: true });
    const stand = burpeeSide({ v: 0.95, extension: 178, dx: 100 });
    const leftVis = (v) => Object.fromEntries([11, 15, 23, 25, 27].map((i) => [i, v]));
    const points = { ...unclear, ...stand };
    assert.equal(burpeePosition(body(unclear), W, H).state, '');
    assert.equal(burpeePosition(body(points, leftVis(0.85)), W, H).state, 'stand');
    const far = burpeePosition(body(points, leftVis(0.7)), W, H);
    assert.deepEqual([far.side, far.state], ['R', '']);
  });
});

describe('burpee sequence', () => {
  const run = (steps, record = newBurpee()) => steps.map(([state, t]) => burpeeStep(record, state, t));

  test('the phase table', () => {
    const table = [
      ['', 'stand', 'ready'], ['', 'crouch', ''], ['', 'floor', ''],
      ['ready', 'stand', 'ready'], ['ready', 'crouch', 'down'], ['ready', 'floor', 'floor'],
      ['down', 'stand', 'ready'], ['down', 'crouch', 'down'], ['down', 'floor', 'floor'],
      ['floor', 'stand', 'ready'], ['floor', 'crouch', 'return'], ['floor', 'floor', 'floor'],
      ['return', 'stand', 'ready'], ['return', 'crouch', 'return'], ['return', 'floor', 'return'],
    ];
    for (const [phase, state, want] of table) {
      const record = { phase, started: phase === 'floor' || phase === 'return' || phase === 'down' ? 9000 : 0, seen: 9900, last: 0 };
      burpeeStep(record, state, 10000);
      assert.equal(record.phase, want, `${phase} + ${state}`);
    }
    assert.ok(BURPEE_PROMPTS.ready && BURPEE_PROMPTS.floor);
  });

  test('stand → floor → stand counts only once 650 ms have passed since reaching the floor', () => {
    assert.deepEqual(run([['stand', 10000], ['floor', 10100], ['stand', 10700]]), [false, false, false]);
    assert.deepEqual(run([['stand', 10000], ['floor', 10100], ['stand', 10800]]), [false, false, true]);
    // The clock starts at the descent when there is a crouch first.
    assert.deepEqual(run([['stand', 10000], ['crouch', 10100], ['floor', 10500], ['crouch', 10600], ['stand', 10760]]), [false, false, false, false, true]);
  });

  test('stand → crouch → stand counts nothing and returns to ready', () => {
    const record = newBurpee();
    assert.deepEqual(run([['stand', 10000], ['crouch', 10300], ['stand', 11500]], record), [false, false, false]);
    assert.equal(record.phase, 'ready');
  });

  test('two completions closer than 650 ms count once', () => {
    const record = newBurpee();
    run([['stand', 10000], ['floor', 10100], ['stand', 11000]], record);
    record.phase = 'floor';
    record.started = 10000;
    assert.equal(burpeeStep(record, 'stand', 11600), false);
  });

  test('frames without a state change nothing', () => {
    const record = newBurpee();
    run([['stand', 10000], ['floor', 10100]], record);
    assert.deepEqual(run([['', 10200], [null, 10300]], record), [false, false]);
    assert.deepEqual({ phase: record.phase, seen: record.seen }, { phase: 'floor', seen: 10100 });
  });

  test('5 s without a usable frame after the floor restarts the sequence: the next stand only arms', () => {
    const record = newBurpee();
    run([['stand', 10000], ['floor', 10100]], record);
    assert.equal(burpeeStep(record, 'stand', 15200), false);
    assert.equal(record.phase, 'ready');
  });

  test('stuck on the floor for more than 22 s restarts the sequence', () => {
    const record = newBurpee();
    const steps = [['stand', 10000], ['floor', 10100]];
    for (let t = 11000; t <= 32000; t += 1000) steps.push(['floor', t]);
    run(steps, record);
    assert.equal(record.phase, 'floor');
    burpeeStep(record, 'floor', 32200);
    assert.equal(record.phase, '');
    assert.equal(burpeeStep(record, 'stand', 32300), false);
  });
});
