import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { WAITING_TEXT, avatarDrawList, drawPrivateAvatar } from './avatar-paint.js';
import { handEdges, handSegments } from './hand-lines.js';

function body(over = {}) {
  const lm = Array.from({ length: 33 }, () => ({ x: 0.5, y: 0.5, visibility: 0.9 }));
  const put = { 0: [0.5, 0.12], 7: [0.54, 0.13], 8: [0.46, 0.13], 11: [0.6, 0.3], 12: [0.4, 0.3], 23: [0.57, 0.6], 24: [0.43, 0.6] };
  for (const [i, [x, y]] of Object.entries(put)) lm[i] = { x, y, visibility: 0.9 };
  for (const [i, p] of Object.entries(over)) lm[i] = p && { visibility: 0.9, ...p };
  return lm;
}
const ops = (lm, w = 640, h = 480) => avatarDrawList(lm, w, h);
const heads = (list) => list.filter((o) => o.op === 'head');

describe('private avatar', () => {
  test('background first; no face point is drawn, only one featureless head between the ears', () => {
    const list = ops(body());
    assert.deepEqual(list[0], { op: 'fill', color: '#111617', x: 0, y: 0, w: 640, h: 480 });
    const [head] = heads(list);
    assert.deepEqual([head.x, head.y, head.fill, head.stroke], [320, 0.13 * 480, '#111617', '#d5f85a']);
    const dots = list.filter((o) => o.op === 'dot');
    assert.equal(dots.length, 14);
    for (const face of [[0.5, 0.12], [0.54, 0.13], [0.46, 0.13]]) {
      assert.equal(dots.some((d) => d.x === face[0] * 640 && d.y === face[1] * 480), false);
    }
    assert.equal(list.filter((o) => o.op === 'line').length, 14 + 1); // bones and the neck
  });

  test('head size follows the torso within its limits; the neck stops at the circle', () => {
    const list = ops(body());
    const torso = Math.hypot(0, (0.6 - 0.3) * 480);
    const [head] = heads(list);
    assert.ok(Math.abs(head.r - 0.23 * torso) < 1e-9);
    const neck = list.filter((o) => o.op === 'line').at(-1);
    assert.deepEqual(neck.from, { x: 320, y: 144 });
    assert.ok(Math.abs(neck.to.y - (head.y + head.r)) < 1e-9);
    // A very short torso: the radius floor of 0.018 x height.
    const [small] = heads(ops(body({ 23: { x: 0.57, y: 0.31 }, 24: { x: 0.43, y: 0.31 } })));
    assert.ok(Math.abs(small.r - 0.018 * 480) < 1e-9);
  });

  const headCases = [
    ['nose when an ear is hidden', { 7: { x: 0.54, y: 0.13, visibility: 0.1 } }, { x: 320, y: 0.12 * 480 }],
    ['above the shoulders from the hips without ears and nose', { 0: null, 7: null, 8: null }, { x: 320, y: 144 + 0.4 * (144 - 288) }],
    ['none without ears, nose and hips', { 0: null, 7: null, 8: null, 23: null, 24: null }, null],
  ];
  for (const [name, over, want] of headCases) {
    test(`head: ${name}`, () => {
      const [head] = heads(ops(body(over)));
      assert.deepEqual(head ? { x: head.x, y: head.y } : null, want);
    });
  }

  test('without shoulders: the waiting text, centred', () => {
    const list = ops(body({ 11: { x: 0.6, y: 0.3, visibility: 0.2 }, 12: null }), 640, 480);
    assert.deepEqual(list[1], { op: 'text', text: WAITING_TEXT, color: '#a2abad', x: 320, y: 240, size: 16.8, maxWidth: 0.92 * 640 });
    assert.equal(list.length, 2);
    // Shown at a third of its size, the text is drawn three times as large,
    // so it still stands 15 CSS pixels tall.
    assert.equal(avatarDrawList(null, 640, 480, { pixelsPerCss: 3 })[1].size, 45);
    assert.equal(avatarDrawList(null, 640, 480, { pixelsPerCss: NaN })[1].size, 16.8);
    assert.equal(ops(null)[1].text, WAITING_TEXT);
    assert.equal(ops([{ x: NaN, y: 1 }])[1].text, WAITING_TEXT);
  });

  test('painting never throws on odd input', () => {
    const calls = [];
    const ctx = new Proxy({}, { get: (t, k) => (k in t ? t[k] : (...a) => calls.push([k, a])), set: (t, k, v) => ((t[k] = v), true) });
    drawPrivateAvatar(ctx, 'junk', 10, 10);
    drawPrivateAvatar(ctx, body(), 0, 0);
    drawPrivateAvatar(null, body(), 10, 10);
    assert.ok(calls.some(([k]) => k === 'fillText'));
  });

  test('on a mirrored canvas the waiting text is flipped back around its centre, the figure is not', () => {
    const record = () => {
      const calls = [];
      return { calls, ctx: new Proxy({}, { get: (t, k) => (k in t ? t[k] : (...a) => calls.push([k, a])), set: (t, k, v) => ((t[k] = v), true) }) };
    };
    const waiting = record();
    drawPrivateAvatar(waiting.ctx, null, 640, 480, { mirrored: true });
    assert.deepEqual(waiting.calls.filter(([k]) => ['translate', 'scale', 'fillText'].includes(k)), [['translate', [320, 240]], ['scale', [-1, 1]], ['fillText', [WAITING_TEXT, 0, 0, 0.92 * 640]]]);
    const figure = record();
    drawPrivateAvatar(figure.ctx, body(), 640, 480, { mirrored: true });
    assert.equal(figure.calls.some(([k]) => k === 'scale'), false);
  });
});

describe('hands at the wrists', () => {
  const points = body({ 15: { x: 0.3, y: 0.5 }, 16: { x: 0.7, y: 0.5 }, 17: { x: 0.32, y: 0.55 }, 19: { x: 0.3, y: 0.56 }, 21: { x: 0.9, y: 0.9 } });
  const hand = (x, y) => Array.from({ length: 21 }, (_, i) => ({ x: x + i * 0.001, y: y + i * 0.001 }));

  test('each wrist takes the nearest detected hand not yet taken', () => {
    const segs = handSegments(points, [hand(0.71, 0.5), hand(0.31, 0.51)], 1000, 1100, 640, 480);
    assert.equal(segs.length, 2 * handEdges.length);
    // The left wrist's hand is moved so its point 0 sits on the wrist.
    assert.deepEqual(segs[0].slice(0, 2), [0.3 * 640, 0.5 * 480]);
    assert.deepEqual(segs[handEdges.length].slice(0, 2), [0.7 * 640, 0.5 * 480]);
  });

  test('old hand data or a hand too far away: the pose fingers within reach', () => {
    const old = handSegments(points, [hand(0.3, 0.5)], 1000, 1240, 640, 480);
    const far = handSegments(points, [hand(0.3, 0.62)], 1000, 1100, 640, 480);
    for (const segs of [old, far]) {
      // Pinky and index of the left hand; the far thumb is left out; the right arm has no fingers.
      assert.deepEqual(segs.map((s) => s.slice(2)), [[0.32 * 640, 0.55 * 480], [0.3 * 640, 0.56 * 480]]);
    }
    assert.deepEqual(handSegments(null, null, 0, 0, 640, 480), []);
  });
});
