import assert from 'node:assert/strict';
import { test } from 'node:test';
import vm from 'node:vm';
import { buildOverlay, inlineModule } from './build-overlay.mjs';
import {
  EDGES,
  acceptReply,
  blendFraction,
  blendPose,
  cardTexts,
  counts,
  dropReply,
  figure,
  frameBox,
  frameState,
  headFor,
  newState,
  screenPoints,
  toScreen,
} from './logic.mjs';

const pt = (x, y, v = 1) => ({ x, y, v });

test('only a new seq moves the poses and the snapshot on', () => {
  const s = newState();
  const first = { seq: 4, camera: true, joints: [pt(0.1, 0.1)] };
  assert.equal(acceptReply(s, first, 100), true);
  assert.equal(s.poseAt, 100);
  assert.equal(s.previous, null);
  const same = { seq: 4, camera: true, joints: [pt(0.9, 0.9)], exercise: 'changed' };
  assert.equal(acceptReply(s, same, 160), false);
  assert.equal(s.snapshot, first, 'the same seq changes nothing');
  assert.equal(s.poseAt, 100);
  assert.equal(s.lastPollAt, 160, 'but counts as a successful poll');
  const next = { seq: 5, camera: true, joints: [pt(0.3, 0.3)] };
  assert.equal(acceptReply(s, next, 220), true);
  assert.deepEqual(s.previous, first.joints);
  assert.deepEqual(s.lastPose, next.joints);
  dropReply(s);
  assert.equal(s.snapshot, null);
  assert.equal(s.lastSeq, -1);
  assert.equal(acceptReply(s, next, 300), true, 'after a failure the same seq counts again');
});

test('four visible states', () => {
  const s = newState();
  assert.equal(frameState(s, 0), 'waiting');
  acceptReply(s, { seq: 1, camera: false, joints: null }, 1000);
  assert.equal(frameState(s, 1500), 'camera-off');
  acceptReply(s, { seq: 2, camera: true, joints: null }, 1500);
  assert.equal(frameState(s, 1600), 'no-pose');
  acceptReply(s, { seq: 3, camera: true, joints: [pt(0.5, 0.5)] }, 1600);
  assert.equal(frameState(s, 3600), 'drawing', '2000 ms exactly still counts');
  assert.equal(frameState(s, 3601), 'waiting');
});

test('cards: defaults, bpm, queue as given', () => {
  assert.deepEqual(cardTexts(null), { bpm: '—', phase: 'Workout', exercise: 'Waiting for session', reps: '—', queue: [] });
  assert.equal(cardTexts({ bpm: 0 }).bpm, '—');
  assert.equal(cardTexts({ bpm: 131 }).bpm, '131');
  const next = [1, 2, 3, 4].map((i) => ({ name: `<b>${i}</b>`, target: `${i}0 s` }));
  assert.deepEqual(cardTexts({ next }).queue, next, 'kept in order and as text');
});

test('blending moves from the previous pose for 65 ms with the latest visibility', () => {
  assert.equal(blendFraction(100, 100), 0);
  assert.equal(blendFraction(132.5, 100), 0.5);
  assert.equal(blendFraction(500, 100), 1);
  assert.equal(blendFraction(50, 100), 0);
  const previous = [pt(0, 0, 0.2), null, pt(1, 1)];
  const latest = [pt(1, 0.5, 0.9), pt(0.4, 0.4), null];
  assert.deepEqual(blendPose(previous, latest, 0.5), [pt(0.5, 0.25, 0.9), pt(0.4, 0.4), null]);
  assert.deepEqual(blendPose(null, latest, 0.5), latest);
});

test('frame box: left 69% by 87%, centred, default aspect', () => {
  const wide = frameBox(1920, 1080, 16 / 9);
  assert.equal(wide.areaW, 1920 * 0.69);
  assert.ok(Math.abs(wide.fh - 1080 * 0.87) < 1e-9 || wide.fw === wide.areaW);
  assert.ok(Math.abs(wide.oy - (1080 - wide.fh) / 2) < 1e-9);
  assert.ok(Math.abs(wide.ox - (wide.areaW - wide.fw) / 2) < 1e-9);
  assert.deepEqual(frameBox(1920, 1080, 0), frameBox(1920, 1080, 16 / 9));
  const tall = frameBox(1000, 1000, 0.5);
  assert.equal(tall.fh, 870);
  assert.equal(tall.fw, 435);
  assert.equal(frameBox(100, 100, 1).unit, 2, 'at least 2 px');
});

test('points count with visibility above 0.24 and x, y within -0.1 to 1.1', () => {
  assert.equal(counts(pt(0.5, 0.5, 0.24)), false);
  assert.equal(counts(pt(0.5, 0.5, 0.2401)), true);
  assert.equal(counts(pt(1.11, 0.5)), false);
  assert.equal(counts(pt(1.1, -0.1)), true);
  assert.equal(counts(null), false);
  const box = frameBox(1000, 1000, 1);
  assert.ok(Math.abs(toScreen(pt(0.2, 0), box, true).x - (box.ox + 0.8 * box.fw)) < 1e-9, 'mirrored');
  assert.ok(Math.abs(toScreen(pt(0.2, 0), box, false).x - (box.ox + 0.2 * box.fw)) < 1e-9);
});

test('head: from the nose, from the hips, or none', () => {
  const fh = 1000;
  const shouldersOnly = [];
  shouldersOnly[11] = { x: 400, y: 300 };
  shouldersOnly[12] = { x: 600, y: 300 };
  assert.equal(headFor(shouldersOnly, fh), null, 'no hips and no head point');

  const withHips = [...shouldersOnly];
  withHips[23] = { x: 420, y: 700 };
  withHips[24] = { x: 580, y: 700 };
  const head = headFor(withHips, fh);
  assert.deepEqual(head.centre, { x: 500, y: 300 - 0.45 * 400 });
  assert.equal(head.radius, Math.max(18, Math.min(80, 0.23 * 400)));
  assert.ok(Math.abs(head.neckTo.y - (head.centre.y + head.radius)) < 1e-9, 'the neck stops on the circle');

  const nose = [];
  nose[11] = { x: 500, y: 300 };
  nose[0] = { x: 500, y: 290 };
  const close = headFor(nose, fh);
  assert.ok(Math.abs(close.radius - 0.23 * 0.2 * fh) < 1e-9, 'no hips: L is 0.2 fh');
  assert.deepEqual(close.neckTo, close.centre, 'closer than the radius: the neck reaches the centre');
  assert.equal(headFor([], fh), null);
});

test('figure: lines only between counting points, dots for 11 to 32', () => {
  const box = frameBox(1000, 1000, 1);
  const pose = Array.from({ length: 33 }, () => pt(0.5, 0.5));
  pose[13] = pt(0.5, 0.5, 0.24);
  const f = figure(screenPoints(pose, box, false), box);
  const touching13 = EDGES.filter(([a, b]) => a === 13 || b === 13).length;
  assert.equal(f.lines.length, EDGES.length - touching13);
  assert.equal(f.dots.length, 21);
  assert.ok(f.head);
});

test('the built document inlines the logic and loads nothing else', () => {
  const html = buildOverlay();
  assert.ok(!/\b(src|href)=/.test(html), 'no external resources');
  assert.equal((html.match(/<script>/g) || []).length, 1);
  assert.ok(!/^export /m.test(html));
  const script = html.slice(html.indexOf('<script>') + 8, html.indexOf('</script>'));
  assert.doesNotThrow(() => new vm.Script(script), 'the inlined script parses');
  assert.throws(() => inlineModule("import x from 'y';\n"));
  for (const text of ['Kinovent OBS', '◇ KINOVENT', 'Live heart rate', 'Up next', 'Waiting for Kinovent…'])
    assert.ok(html.includes(text), text);
});
