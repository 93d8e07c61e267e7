import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { AVATAR_DEFAULTS, MotionSmoother, avatarPrefsFrom, cutoff } from './motion-smoother.js';

// 33 landmarks at visibility 0.9; elbow 13 at (0.5, 0.5), wrist 15 below it.
function pose(over = {}) {
  const lm = Array.from({ length: 33 }, (_, i) => ({ x: 0.2 + (i % 6) * 0.1, y: 0.1 + Math.floor(i / 6) * 0.12, z: 0, visibility: 0.9 }));
  lm[13] = { x: 0.5, y: 0.5, z: 0, visibility: 0.9 };
  lm[15] = { x: 0.5, y: 0.6, z: 0, visibility: 0.9 };
  for (const [i, p] of Object.entries(over)) lm[i] = p && { z: 0, visibility: 0.9, ...p };
  return lm;
}
const smoother = (prefs = {}) => new MotionSmoother({ ...AVATAR_DEFAULTS, ...prefs });
const near = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;

// Ten still frames 33 ms apart teach the bones; returns the time of the last.
function settle(m) {
  let t = 0;
  for (; t <= 297; t += 33) m.update(pose(), null, t, 640, 480);
  return t - 33;
}

describe('outlier rejection', () => {
  // The wrist jumps to twice its forearm length 100 ms after it was last seen.
  const jump = (m, visibility) => {
    const t = settle(m) + 100;
    m.update(pose({ 15: { x: 0.5, y: 0.7, visibility } }), null, t, 640, 480);
    return m.sample(t)[15];
  };

  test('a weakly seen wrist jump is rejected and the avatar keeps its last wrist', () => {
    const m = smoother();
    const wrist = jump(m, 0.5);
    assert.ok(near(wrist.y, 0.6));
    assert.ok(near(m.bones['13:15'].screen, 0.1));
    assert.equal(m.good, 32);
  });

  test('the same jump seen clearly is accepted', () => {
    const wrist = jump(smoother(), 0.8);
    assert.ok(wrist.y > 0.69, String(wrist.y));
  });

  test('with ik off no joint is rejected', () => {
    const m = smoother({ ik: false });
    assert.ok(jump(m, 0.5).y > 0.69);
    assert.deepEqual(m.bones, {});
  });

  test('a wrist last seen 180 ms ago or more is not rejected', () => {
    const m = smoother();
    const t = settle(m);
    for (let u = t + 33; u < t + 200; u += 33) m.update(pose({ 15: { x: 0.5, y: 0.6, visibility: 0.1 } }), null, u, 640, 480);
    m.update(pose({ 15: { x: 0.5, y: 0.7, visibility: 0.5 } }), null, t + 200, 640, 480);
    assert.ok(m.sample(t + 200)[15].y > 0.6);
  });

  test('world lengths are learned and checked too', () => {
    const m = smoother();
    const world = Array.from({ length: 33 }, () => ({ x: 0, y: 0, z: 0 }));
    world[15] = { x: 0, y: 0.25, z: 0 };
    let t = 0;
    for (; t <= 297; t += 33) m.update(pose(), world, t, 640, 480);
    assert.equal(m.world, 33);
    assert.ok(near(m.bones['13:15'].world, 0.25));
    const far = world.map((p, i) => (i === 15 ? { x: 0, y: 0.5, z: 0 } : p));
    m.update(pose({ 15: { x: 0.5, y: 0.62, visibility: 0.5 } }), far, t + 67, 640, 480);
    assert.ok(near(m.sample(t + 67)[15].y, 0.6));
  });
});

describe('filter', () => {
  test('cut-off by smoothing: 1.2 Hz at 100, 9.7 Hz at 0, 2.73 Hz at the default; speed adds up to 24 Hz', () => {
    const cases = [[100, 0, 1.2], [0, 0, 9.7], [82, 0, 2.73], [82, 1, 14.73], [82, 10, 26.73]];
    for (const [smooth, speed, hz] of cases) assert.ok(near(cutoff(smooth, speed), hz), `${smooth} ${speed}`);
  });

  for (const smooth of [0, 100]) {
    test(`one step at smooth ${smooth} follows the formula`, () => {
      const m = smoother({ smooth });
      m.update(pose(), null, 0, 640, 480);
      m.update(pose({ 15: { x: 0.5, y: 0.601 } }), null, 50, 640, 480);
      const speed = 0.001 / 0.05;
      const alpha = 1 - Math.exp(-2 * Math.PI * cutoff(smooth, speed) * 0.05);
      assert.ok(near(m.j[15].y, 0.6 + 0.001 * alpha));
      assert.ok(near(m.j[15].vy, 0.02 * (1 - Math.exp(-1))));
    });
  }

  test('velocity is clamped to 3 per second; a joint away for over 350 ms starts afresh', () => {
    const m = smoother();
    m.update(pose(), null, 0, 640, 480);
    m.update(pose({ 15: { x: 0.5, y: 1.0 } }), null, 8, 640, 480);
    assert.equal(m.j[15].vy, 3);
    m.update(pose({ 15: { x: 0.5, y: 0.3 } }), null, 400, 640, 480);
    assert.deepEqual([m.j[15].y, m.j[15].vy], [0.3, 0]);
  });
});

describe('holding and prediction', () => {
  // A wrist moving down at 0.5 frame heights per second, then gone.
  function moving(prefs) {
    const m = smoother(prefs);
    let t = 0;
    for (; t <= 330; t += 33) m.update(pose({ 15: { x: 0.5, y: 0.6 + (0.5 * t) / 1000 } }), null, t, 640, 480);
    const seen = t - 33;
    for (let u = seen + 33; u <= seen + 300; u += 33) m.update(pose({ 15: null }), null, u, 640, 480);
    return { m, seen, at: { ...m.j[15] } };
  }

  test('with predict off a held joint stays exactly where it was until hidden after 270 ms', () => {
    const { m, seen, at } = moving({ predict: false });
    for (const age of [0, 50, 150, 270]) assert.equal(m.sample(seen + age)[15].y, at.y, String(age));
    assert.equal(m.sample(seen + 271)[15].visibility, 0);
  });

  test('with predict on the joint moves on by at most 35 ms of its velocity, fading out from 100 ms', () => {
    const { m, seen, at } = moving({ predict: true });
    const cases = [[20, 0.02, 1], [100, 0.035, 1], [185, 0.035, 0.5], [270, 0.035, 0]];
    for (const [age, lead, damping] of cases) assert.ok(near(m.sample(seen + age)[15].y, at.y + at.vy * lead * damping), String(age));
  });

  test('visibility is capped at 0.45 after 170 ms; held joints are counted', () => {
    const { m, seen } = moving({});
    assert.equal(m.sample(seen + 170)[15].visibility, 0.9);
    assert.equal(m.sample(seen + 171)[15].visibility, 0.45);
    m.sample(seen + 150);
    assert.equal(m.held, 1);
  });

  test('no update for more than 600 ms, or none yet: no body', () => {
    const m = smoother();
    assert.equal(m.sample(0), null);
    m.update(pose(), null, 1000, 640, 480);
    assert.notEqual(m.sample(1600), null);
    assert.equal(m.sample(1601), null);
    m.reset();
    assert.deepEqual([m.sample(1000), m.last, m.aspect, m.bones], [null, 0, 1, {}]);
  });
});

describe('bad input', () => {
  test('results without 33 usable landmarks never throw', () => {
    const m = smoother();
    for (const lm of [null, undefined, [], [1, 2], 'x', Array(33).fill(null), Array(33).fill({ x: NaN, y: 1 }), Array(33).fill({ x: 0.5, y: 0.5 })]) {
      m.update(lm, 'junk', 10, 0, 0);
    }
    assert.equal(m.good, 0); // no visibility counts as 0
    assert.doesNotThrow(() => m.sample(NaN));
  });

  test('stored preferences fall back field by field', () => {
    assert.deepEqual(avatarPrefsFrom({ smooth: 'high', ik: 'yes', predict: false, hands: true, extra: 1 }), { smooth: 82, ik: true, predict: false, hands: true, extra: 1 });
    assert.deepEqual(avatarPrefsFrom({ smooth: 140 }), { ...AVATAR_DEFAULTS, smooth: 100 });
    assert.deepEqual(avatarPrefsFrom([1]), { ...AVATAR_DEFAULTS });
  });
});
