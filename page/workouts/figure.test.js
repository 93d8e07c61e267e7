import assert from 'node:assert/strict';
import { test } from 'node:test';
import { stages, standing } from './catalogue.js';
import { advancePhase, drawList, figureScale, gridLines, interpolate, projector } from './figure.js';

const close = (a, b, msg) => assert.ok(Math.abs(a - b) < 1e-9, `${msg}: ${a} vs ${b}`);

test('the cycle advances by speed, wraps, and caps long gaps at 50 ms', () => {
  // Jumping jacks: 1000 ms per cycle; at speed 0.5 a cycle takes 2 s.
  let phase = 0;
  for (let t = 0; t < 2000; t += 20) phase = advancePhase(phase, 20, 0.5, 1000);
  close(phase, 0, 'one full cycle at half speed');
  close(advancePhase(0.5, 5000, 1, 1000), 0.55, 'gap capped');
  close(advancePhase(0.9, 40, 1.5, 1000), 0.96, 'speed 1.5');
  close(advancePhase(0.2, -30, 1, 1000), 0.2, 'time going backwards');
});

test('interpolation eases between neighbouring frames; one frame stands still', () => {
  const jacks = stages[0].items[0].frames;
  assert.deepEqual(interpolate(jacks, 0), jacks[0]);
  assert.deepEqual(interpolate(jacks, 0.5), jacks[1].map((p) => [...p]));
  const quarter = interpolate(jacks, 0.25); // halfway from frame 0 to 1, eased 0.5
  close(quarter[6][1], (jacks[0][6][1] + jacks[1][6][1]) / 2, 'wrist height');
  const wallSit = stages[2].items[0].frames;
  assert.equal(interpolate(wallSit, 0.7), wallSit[0]);
});

test('front view: figure faces the viewer, -x on the left, floor grid is one line', () => {
  const view = { w: 400, h: 300, s: figureScale(400, 300, 1, false), yaw: 0, pitch: 0 };
  const project = projector(view);
  const pts = standing.map(project);
  assert.ok(pts[2][0] < pts[3][0], 'right shoulder (-x) on the viewer\'s left');
  const nose = project([standing[0][0], standing[0][1], standing[0][2] + 0.1]);
  assert.ok(nose[2] > pts[0][2], 'nose points toward the viewer');
  const ys = new Set(gridLines.flatMap(([a, b]) => [project(a)[1], project(b)[1]]).map((y) => y.toFixed(6)));
  assert.equal(ys.size, 1);
  const back = projector({ ...view, yaw: Math.PI });
  assert.ok(back([0, 1.75, 0.1])[2] < back([0, 1.75, 0])[2], 'back view: nose points away');
});

test('draw list is sorted far to near with bones before joints on ties', () => {
  const flat = standing.map(() => [0, 0, 0]);
  const list = drawList(flat);
  assert.equal(list.length, 17 + 16);
  assert.ok(list.slice(0, 17).every((e) => e.kind === 'bone'));
  const project = projector({ w: 400, h: 300, s: 100, yaw: 0.65, pitch: 0.13 });
  const sorted = drawList(standing.map(project));
  for (let i = 1; i < sorted.length; i++) assert.ok(sorted[i - 1].depth <= sorted[i].depth);
});
