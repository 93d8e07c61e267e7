import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as cat from './catalogue.js';

const { stages, bones, burpeeFrames } = cat;
const items = stages.flatMap((s) => s.items);

test('the catalogue has 22 items in stages of 5, 8, 4 and 5', () => {
  assert.deepEqual(stages.map((s) => s.name), ['Warm-up', 'Main circuit', 'Finisher', 'Cooldown']);
  assert.deepEqual(stages.map((s) => s.items.length), [5, 8, 4, 5]);
  assert.equal(items.length, 22);
  assert.equal(new Set(items.map((i) => i.name)).size, 21, 'only Burpees occurs twice');
  assert.deepEqual(stages[1].items.map((i) => i.name), ['Burpees', 'Regular push-ups', 'Squats', 'Diamond push-ups', 'Mountain climbers', 'Reverse lunges', 'Pike push-ups', 'Sit-ups']);
});

test('targets, hold times and walls agree with each other', () => {
  for (const item of items) {
    assert.match(item.target, /^\d+ (reps|total|sec|sec \/ side)$/, item.name);
    const base = parseInt(item.target, 10);
    if (item.target.endsWith('/ side')) assert.equal(item.secs, base * 2, item.name);
    else if (item.target.endsWith('sec')) assert.equal(item.secs, base, item.name);
    else assert.equal(item.secs, 0, item.name);
    assert.ok(item.duration > 0 && item.desc && item.cue, item.name);
  }
  assert.deepEqual(items.filter((i) => i.wallType).map((i) => [i.name, i.wallType]), [['Wall sit', 'back'], ['Calf stretch', 'front']]);
  assert.deepEqual(items.filter((i) => i.frames.length === 1).map((i) => i.name), ['Wall sit', 'Plank', 'Chest stretch']);
  assert.equal(items.find((i) => i.name === 'Arm circles').frames.length, 17);
  assert.equal(burpeeFrames.length, 7);
});

test('every frame of every item has 16 finite points', () => {
  for (const item of items) {
    for (const frame of item.frames) {
      assert.equal(frame.length, 16, item.name);
      for (const p of frame) assert.ok(p.length === 3 && p.every(Number.isFinite), item.name);
    }
  }
  assert.equal(bones.length, 17);
  assert.ok(bones.every(([a, b]) => a >= 0 && b < 16 && a !== b));
});

test('key poses stand on the floor with the head at 1.75', () => {
  assert.deepEqual(cat.standing[0], [0, 1.75, 0]);
  assert.deepEqual(cat.standing[14], [-0.135, 0.025, 0.17]);
  assert.deepEqual(cat.jump[0], [0, 1.92, 0]);
  assert.deepEqual(cat.jump[7], [0.16, 2.15, 0.02]);
  assert.deepEqual(cat.lunge(1)[0], [0, 1.75 - 0.37, 0]);
  assert.deepEqual(cat.guard[12], [-0.18, 0.08, 0.12]);
});

// Mirror image of a pose: swap each pair and negate x.
function mirror(pose) {
  return pose.map((_, i) => {
    const j = i < 2 ? i : i % 2 === 0 ? i + 1 : i - 1;
    const [x, y, z] = pose[j];
    return [x === 0 ? 0 : -x, y, z];
  });
}
const near = (a, b) => a.every((p, i) => p.every((v, k) => Math.abs(v - b[i][k]) < 1e-9));

test('generators mirror by side', () => {
  for (const name of ['highKnee', 'climber', 'lunge', 'flutter', 'shoulder', 'quad', 'ham', 'calf']) {
    assert.ok(near(cat[name](1), mirror(cat[name](-1))), name);
    assert.ok(!near(cat[name](1), cat[name](-1)), `${name} differs by side`);
  }
  // The guard stance is staggered, so only the punching arm mirrors.
  assert.ok(near(cat.punch(1).slice(0, 8), mirror(cat.punch(-1)).slice(0, 8)));
  assert.deepEqual(cat.punch(-1)[6], [-0.05, 1.46, 0.68]);
  assert.deepEqual(cat.highKnee(-1)[10], [-0.14, 1.0, 0.44]);
  assert.ok(near(cat.circleArms(0.7), mirror(cat.circleArms(0.7))));
});
