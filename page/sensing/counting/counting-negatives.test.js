// What people do between repetitions must never count: walking into the
// picture, bending the arms while standing, leaning forward to reach for
// something (resting in the start position with tracking noise is part of
// the perturbation suite's negatives, at every sensitivity). Each case is
// the catalogue's figure moved by hand and filmed by the synthetic camera,
// fed through the pure counting step with the exercise running.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { countInNode, filmed } from '../../../tests/lib/synthetic-landmarks.mjs';
import { standing } from '../../workouts/catalogue.js';
import { HIP_Y, walking } from '../../../tests/lib/lead-ins.mjs';

const DEG = Math.PI / 180;
const FOREARM = 0.27;

// Standing, both forearms curled up to `angle` degrees and down again every 1.6 s.
function armCurls(t) {
  const bend = 140 * (0.5 - 0.5 * Math.cos((2 * Math.PI * t) / 1600));
  const points = standing.map((p) => [...p]);
  for (const [elbow, wrist] of [[4, 6], [5, 7]]) {
    const e = points[elbow];
    points[wrist] = [e[0], e[1] - FOREARM * Math.cos(bend * DEG), e[2] + FOREARM * Math.sin(bend * DEG)];
  }
  return points;
}

// Bending forward at the hips towards +z by up to 70°, the arms reaching out
// (straight) and pulled back (bent) every 1.8 s.
function reaching(t) {
  const lean = 70 * DEG * Math.min(1, t / 1500);
  const pull = 0.5 - 0.5 * Math.cos((2 * Math.PI * t) / 1800);
  const points = standing.map((p) => [...p]);
  // Arms pointing forward from the shoulders, the elbow bending as they pull back.
  for (const [shoulder, elbow, wrist] of [[2, 4, 6], [3, 5, 7]]) {
    const s = points[shoulder];
    const upper = 0.3;
    const bend = 110 * pull * DEG;
    points[elbow] = [s[0], s[1] - upper * Math.sin(0.3 - pull * 0.3), s[2] + upper * Math.cos(0.3 - pull * 0.3) * (1 - pull)];
    const e = points[elbow];
    points[wrist] = [e[0], e[1] - FOREARM * Math.sin(bend / 2), e[2] + FOREARM * Math.cos(bend)];
  }
  // Everything above the hips turns forward about the hip axis.
  for (const i of [0, 1, 2, 3, 4, 5, 6, 7]) {
    const [x, y, z] = points[i];
    const dy = y - HIP_Y;
    points[i] = [x, HIP_Y + dy * Math.cos(lean) - z * Math.sin(lean), dy * Math.sin(lean) + z * Math.cos(lean)];
  }
  return points;
}

const counted = async (seq, kind) => (await countInNode(seq, kind ? { kind } : {})).reps;

describe('no phantom repetitions', () => {
  test('walking into the picture and stopping is no squat, lunge-free kinds stay at zero', async () => {
    const wrong = [];
    for (const [name, yaw] of [['side', Math.PI / 2], ['slight angle', 1.1]]) {
      for (const exercise of ['Squats', 'Regular push-ups', 'Sit-ups', 'Pike push-ups']) {
        const reps = await counted(filmed(exercise, 6, (t) => walking(t), { yaw }));
        if (reps !== 0) wrong.push(`${exercise} from the ${name}: ${reps}`);
      }
    }
    assert.deepEqual(wrong, []);
  });

  test('arm bends while standing are no push-ups, seen from the front or the side', async () => {
    for (const yaw of [0, Math.PI / 2, 0.6]) {
      assert.equal(await counted(filmed('Regular push-ups', 12, armCurls, { yaw })), 0, `yaw ${yaw}`);
      assert.equal(await counted(filmed('Diamond push-ups', 12, armCurls, { yaw })), 0, `yaw ${yaw}`);
    }
  });

  test('leaning forward to reach for something is no push-up and no squat', async () => {
    for (const yaw of [0, Math.PI / 2]) {
      for (const exercise of ['Regular push-ups', 'Squats']) {
        assert.equal(await counted(filmed(exercise, 12, reaching, { yaw })), 0, `${exercise} at yaw ${yaw}`);
      }
    }
  });
});
