import assert from 'node:assert/strict';
import { test } from 'node:test';
import { skeletonDrawList } from './camera-skeleton.js';

const body = (visibility = 0.9) => Array.from({ length: 33 }, (_, i) => ({ x: 0.3 + i / 100, y: 0.2 + i / 50, z: 0, visibility }));

test('the skeleton over the camera image: every bone of visible joints, the main joints as dots', () => {
  const ops = skeletonDrawList(body(), 640, 480);
  const lines = ops.filter((o) => o.op === 'line');
  const dots = ops.filter((o) => o.op === 'dot');
  assert.equal(lines.length, 16);
  assert.equal(dots.length, 12);
  const [l, r] = [body()[11], body()[12]];
  assert.deepEqual(lines[0], { op: 'line', color: '#d5f85a', width: 640 / 240, from: { x: l.x * 640, y: l.y * 480 }, to: { x: r.x * 640, y: r.y * 480 } });
  assert.equal(dots[0].r, 640 / 150);
  assert.equal(dots[0].color, '#f5ffdd');
  // Small frames keep the least sizes.
  const small = skeletonDrawList(body(), 100, 80);
  assert.equal(small.find((o) => o.op === 'line').width, 2);
  assert.equal(small.find((o) => o.op === 'dot').r, 3);
});

test('weakly seen, damaged or missing points are left out and never throw', () => {
  const cases = [
    ['below the visibility limit', body(0.34), 0, 0],
    ['at the visibility limit', body(0.35), 16, 12],
    ['no visibility counts as seen', body().map(({ x, y }) => ({ x, y })), 16, 12],
  ];
  for (const [name, landmarks, lines, dots] of cases) {
    const ops = skeletonDrawList(landmarks, 640, 480);
    assert.equal(ops.filter((o) => o.op === 'line').length, lines, name);
    assert.equal(ops.filter((o) => o.op === 'dot').length, dots, name);
  }
  const damaged = body();
  damaged[0] = null;
  damaged[13] = { x: NaN, y: 0.5 };
  const ops = skeletonDrawList(damaged, 640, 480);
  // The two neck lines and both bones at the left elbow go, and its dot.
  assert.equal(ops.filter((o) => o.op === 'line').length, 12);
  assert.equal(ops.filter((o) => o.op === 'dot').length, 11);
  assert.deepEqual(skeletonDrawList(null, 640, 480), []);
  assert.deepEqual(skeletonDrawList(body().slice(0, 10), 640, 480), []);
});
