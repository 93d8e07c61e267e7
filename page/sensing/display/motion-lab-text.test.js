import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { keyJointsSeen, labCopyText, labLines } from './motion-lab-text.js';

const pose = (visibility = 0.9) => Array.from({ length: 33 }, () => ({ x: 0.5, y: 0.5, z: 0, visibility }));
const off = { backend: 'Camera off', delegate: '—', model: '—', inference: null, delivery: null, reason: '', frames: 0, misses: 0 };

describe('Motion Lab lines', () => {
  test('worker route: metrics line, running line without warning, no fallback line', () => {
    const m = { backend: 'MediaPipe Tasks Vision · worker', delegate: 'CPU', model: 'heavy', inference: 23.6, delivery: 31.2, reason: '', frames: 120, misses: 4 };
    const raw = pose();
    raw[13].visibility = 0.3; // below 0.35
    raw[14].x = 1.2; // outside the frame
    delete raw[15].visibility; // missing counts as 0
    const lines = labLines(m, raw, { pose: 29.6, avatar: 59.4 });
    assert.equal(lines.metrics, 'MediaPipe Tasks Vision · worker · heavy · CPU | 30 inference FPS · 59 avatar FPS | Inference 24 ms · frame delivery 31 ms | 9/12 key joints visible · 4/120 frames without a pose');
    assert.equal(lines.running, 'Running: MediaPipe Tasks Vision · worker · CPU');
    assert.equal(lines.warning, false);
    assert.equal(lines.fallback, '');
  });

  test('compatibility route warns and shows the recorded failures', () => {
    const m = { ...off, backend: 'MediaPipe Pose · compatibility', delegate: 'Legacy runtime', model: 'full', reason: 'Tasks worker: boom | Direct CPU: no' };
    const lines = labLines(m, null, { pose: 0, avatar: 0 });
    assert.equal(lines.running, 'Running: MediaPipe Pose · compatibility · Legacy runtime');
    assert.equal(lines.warning, true);
    assert.equal(lines.fallback, 'Fallback diagnostics: Tasks worker: boom | Direct CPU: no');
  });

  test('camera off: zero rates, dashes for missing timings, no raw joints', () => {
    assert.equal(labLines(off, null, { pose: 0, avatar: 0 }).metrics, 'Camera off · — · — | 0 inference FPS · 0 avatar FPS | Inference — · frame delivery — | 0/12 key joints visible · 0/0 frames without a pose');
    assert.equal(keyJointsSeen(null), 0);
    assert.equal(keyJointsSeen([]), 0);
  });

  test('copied metrics: the ten keys in order, indented by two blanks', () => {
    const text = labCopyText({ ...off, backend: 'MediaPipe Tasks Vision · direct', delegate: 'CPU', model: 'lite', inference: 12.5, frames: 10, misses: 2 }, { pose: 14.7, avatar: 60 });
    assert.deepEqual(Object.keys(JSON.parse(text)), ['backend', 'delegate', 'model', 'inferenceMs', 'deliveryMs', 'poseFps', 'avatarFps', 'frames', 'missingPoseFrames', 'reason']);
    assert.match(text, /^\{\n {2}"backend": "MediaPipe Tasks Vision · direct",/);
    assert.deepEqual(JSON.parse(text), { backend: 'MediaPipe Tasks Vision · direct', delegate: 'CPU', model: 'lite', inferenceMs: 12.5, deliveryMs: null, poseFps: 15, avatarFps: 60, frames: 10, missingPoseFrames: 2, reason: '' });
  });
});
