import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { FORM_HIDDEN, FORM_NO_BODY, auditText, formCue } from './form-audit.js';

// 33 landmarks at visibility 0.9 in the frame; over replaces by index.
function body(over = {}) {
  const lm = Array.from({ length: 33 }, () => ({ x: 0.5, y: 0.5, visibility: 0.9 }));
  for (const [i, p] of Object.entries(over)) lm[i] = p && { visibility: 0.9, ...p };
  return lm;
}
const hide = (...ids) => Object.fromEntries(ids.map((i) => [i, { x: 0.5, y: 0.5, visibility: 0.1 }]));

describe('tracking audit', () => {
  const cases = [
    ['all joints, any kind', body(), 'squat', '12/12 key joints · 30 AI FPS · 640×480 · Required joint groups visible'],
    ['jumping jacks with only the left wrist seen', body(hide(16)), 'jack', '11/12 key joints · 30 AI FPS · 640×480 · Show Wrists'],
    ['circles need one wrist only', body(hide(16)), 'circle', '11/12 key joints · 30 AI FPS · 640×480 · Required joint groups visible'],
    ['push-ups: groups in table order', body(hide(13, 14, 23, 24, 11, 12)), 'push', '6/12 key joints · 30 AI FPS · 640×480 · Show Shoulders, Elbows, Hips'],
    ['no kind: legs and hips', body(hide(25, 26, 27, 28)), null, '8/12 key joints · 30 AI FPS · 640×480 · Show Knees, Ankles'],
    ['out of frame counts as unseen; missing visibility as seen', body({ 27: { x: 1.01, y: 0.5 }, 28: { x: 0.4, y: 0.9, visibility: undefined } }), 'squat', '11/12 key joints · 30 AI FPS · 640×480 · Required joint groups visible'],
    ['no pose', null, 'squat', 'No body detected'],
    ['no key joint seen', body(hide(11, 12, 13, 14, 15, 16, 23, 24, 25, 26, 27, 28)), 'squat', 'No body detected'],
  ];
  for (const [name, lm, kind, want] of cases) test(name, () => assert.equal(auditText(lm, kind, 29.6, 640, 480), want));
});

describe('form cues', () => {
  // Left side: shoulder above hip, hip above knee, ankle placed for the angle.
  const side = (hipAngleDeg) => {
    const rad = (hipAngleDeg * Math.PI) / 180;
    // shoulder straight above the hip; ankle at the given angle from the shoulder ray, 100 px away.
    return body({
      11: { x: 0.5, y: 0.3 }, 23: { x: 0.5, y: 0.5 },
      27: { x: 0.5 + (100 * Math.sin(rad)) / 640, y: 0.5 - (100 * Math.cos(rad)) / 480 },
      25: { x: 0.5, y: 0.7 },
    });
  };
  const cue = (name, lm, extra = {}) => formCue({ exercise: { name, cue: 'Keep feet planted.' }, cameraOn: true, landmarks: lm, width: 640, height: 480, ...extra });

  test('plank at 140° asks to check alignment; at 150° to aim for a straight line', () => {
    assert.equal(cue('Plank', side(140)), 'Estimated shoulder–hip–ankle angle: 140° · check body alignment');
    assert.equal(cue('Regular push-ups', side(150)), 'Estimated shoulder–hip–ankle angle: 150° · aim for a straight line');
  });
  test('squats of any name get the knee bend; wall sit its technique cue', () => {
    const bent = body({ 11: { x: 0.5, y: 0.2 }, 23: { x: 0.5, y: 0.5 }, 25: { x: 0.7, y: 0.5 }, 27: { x: 0.7, y: 0.8 } });
    assert.equal(cue('Bodyweight squats', bent), 'Estimated knee bend: 90° · follow your comfortable range.');
    assert.equal(cue('Squats', bent), 'Estimated knee bend: 90° · follow your comfortable range.');
    assert.equal(cue('Wall sit', bent), 'Technique: Keep feet planted.');
    assert.equal(formCue({ exercise: { name: 'Stretch' }, cameraOn: true, landmarks: bent, width: 640, height: 480 }), 'Technique: follow the demonstration');
  });
  test('the right side when the left is not clearly visible; neither side: a hint', () => {
    const right = body({ 11: { x: 0.5, y: 0.5, visibility: 0.6 }, 12: { x: 0.5, y: 0.3 }, 24: { x: 0.5, y: 0.5 }, 26: { x: 0.5, y: 0.7 }, 28: { x: 0.5, y: 0.9 } });
    assert.equal(cue('Plank', right), 'Estimated shoulder–hip–ankle angle: 180° · aim for a straight line');
    assert.equal(cue('Plank', body({ 11: { x: 0.5, y: 0.5, visibility: undefined }, 28: { x: 1.2, y: 0.5 } })), FORM_HIDDEN);
  });
  test('no session, camera off or no full pose', () => {
    assert.equal(formCue({ exercise: null, cameraOn: true, landmarks: body(), width: 640, height: 480 }), FORM_NO_BODY);
    assert.equal(cue('Plank', body(), { cameraOn: false }), FORM_NO_BODY);
    assert.equal(cue('Plank', body().slice(0, 20)), FORM_NO_BODY);
    assert.equal(cue('Plank', null), FORM_NO_BODY);
  });
});
