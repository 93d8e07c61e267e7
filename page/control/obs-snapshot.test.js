import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { stages } from '../workouts/catalogue.js';
import { finalSnapshot, headJoint, jointsFrom, snapshotFrom, toJoint } from './obs-snapshot.js';

const point = (x, y, visibility) => ({ x, y, z: 0, visibility });
// 33 well-seen display points with distinct positions.
const body = () => Array.from({ length: 33 }, (_, i) => point(0.1 + i * 0.02, 0.2 + i * 0.01, 0.9));

const live = (over = {}) => ({
  camera: true,
  poseAge: 40,
  points: body(),
  mirror: true,
  width: 640,
  height: 480,
  bpm: 0,
  session: null,
  repsText: '',
  ...over,
});

describe('joints', () => {
  test('a point becomes a joint only with finite x and y; v is bounded and defaults to 1', () => {
    const cases = [
      [point(0.123456, 0.98765, 0.5), { x: 0.1235, y: 0.9877, v: 0.5 }],
      [{ x: 0.5, y: 0.5 }, { x: 0.5, y: 0.5, v: 1 }],
      [point(0.5, 0.5, 1.7), { x: 0.5, y: 0.5, v: 1 }],
      [point(0.5, 0.5, -0.2), { x: 0.5, y: 0.5, v: 0 }],
      [point(NaN, 0.5, 1), null],
      [point(0.5, Infinity, 1), null],
      [{ x: '0.5', y: 0.5 }, null],
      [null, null],
      [undefined, null],
    ];
    for (const [input, want] of cases) assert.deepEqual(toJoint(input), want, JSON.stringify(input));
  });

  test('the head is between the ears, else the nose, else nothing', () => {
    const withHead = (nose, left, right) => {
      const p = body();
      p[0] = nose;
      p[7] = left;
      p[8] = right;
      return p;
    };
    const nose = point(0.5, 0.1, 0.8);
    const cases = [
      ['both ears seen', withHead(nose, point(0.4, 0.12, 0.9), point(0.6, 0.14, 0.7)), { x: 0.5, y: 0.13, v: 0.7 }],
      ['one ear at the limit', withHead(nose, point(0.4, 0.12, 0.9), point(0.6, 0.14, 0.24)), { x: 0.5, y: 0.1, v: 0.8 }],
      ['one ear missing', withHead(nose, point(0.4, 0.12, 0.9), null), { x: 0.5, y: 0.1, v: 0.8 }],
      ['nose too faint', withHead(point(0.5, 0.1, 0.2), point(0.4, 0.12, 0.9), null), null],
      ['nothing of the head', withHead(null, null, null), null],
    ];
    for (const [name, points, want] of cases) assert.deepEqual(headJoint(points), want, name);
  });

  test('the face points other than the head are never sent', () => {
    const joints = jointsFrom(body());
    assert.equal(joints.length, 33);
    assert.deepEqual(joints.slice(1, 11), Array(10).fill(null));
    assert.deepEqual(joints[11], { x: 0.32, y: 0.31, v: 0.9 });
    assert.deepEqual(joints[32], { x: 0.74, y: 0.52, v: 0.9 });
    assert.equal(jointsFrom(null), null);
  });
});

describe('snapshot', () => {
  test('the pose is sent only with the camera on and a pose younger than 500 ms', () => {
    const cases = [
      [{}, true],
      [{ poseAge: 499 }, true],
      [{ poseAge: 500 }, false],
      [{ poseAge: null }, false],
      [{ camera: false }, false],
    ];
    for (const [over, posed] of cases) {
      const s = snapshotFrom(live(over));
      assert.equal(Array.isArray(s.joints), posed, JSON.stringify(over));
      assert.equal(s.camera, over.camera ?? true);
    }
  });

  test('aspect from the video size, else 16/9; mirror as given', () => {
    assert.equal(snapshotFrom(live()).aspect, 640 / 480);
    for (const [width, height] of [[0, 480], [640, 0], [undefined, undefined], [NaN, 480]]) {
      assert.equal(snapshotFrom(live({ width, height })).aspect, 16 / 9);
    }
    assert.equal(snapshotFrom(live({ mirror: false })).mirror, false);
  });

  test('bpm: a fresh reading as a whole number, else 0', () => {
    for (const [bpm, want] of [[142, 142], [88.6, 89], [0, 0], [-3, 0], [NaN, 0], [undefined, 0]]) {
      assert.equal(snapshotFrom(live({ bpm })).bpm, want, String(bpm));
    }
  });

  test('without a session the workout texts are empty', () => {
    const s = snapshotFrom(live());
    assert.deepEqual([s.phase, s.exercise, s.reps, s.next], ['', '', '', []]);
  });

  test('with a session: stage, exercise, the counter text and at most four next items', () => {
    const plan = [0, 1, 2, 3, 4].map((i) => ({ si: 0, r: 0, item: stages[0].items[i] }));
    plan.push({ si: 1, r: 0, item: stages[1].items[0] });
    const session = { plan, index: 1, rounds: 3, config: {} };
    const s = snapshotFrom(live({ session, repsText: '7 / 20' }));
    assert.equal(s.phase, stages[0].name);
    assert.equal(s.exercise, stages[0].items[1].name);
    assert.equal(s.reps, '7 / 20');
    assert.deepEqual(
      s.next,
      plan.slice(2, 6).map((e) => ({ name: e.item.name, target: e.item.target })),
    );
    const last = snapshotFrom(live({ session: { ...session, index: 5 } }));
    assert.equal(last.phase, `${stages[1].name} · Round 1 / 3`);
    assert.deepEqual(last.next, []);
  });

  test('the final record is empty and its own object each time', () => {
    assert.deepEqual(finalSnapshot(), {
      camera: false,
      mirror: false,
      aspect: 16 / 9,
      joints: null,
      bpm: 0,
      phase: '',
      exercise: '',
      reps: '',
      next: [],
    });
    assert.notEqual(finalSnapshot().next, finalSnapshot().next);
  });
});
