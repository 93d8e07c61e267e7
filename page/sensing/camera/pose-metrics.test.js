import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { captureRawPose, noteFailure, resetTrackerMetrics, trackerMetrics } from './pose-metrics.js';

describe('tracker metrics', () => {
  const point = (i) => ({ x: i / 40, y: 0.5, z: -0.1, visibility: 0.9 });

  test('a pose is exactly 33 landmarks, copied; anything else is a miss', () => {
    resetTrackerMetrics();
    const pose = Array.from({ length: 33 }, (_, i) => point(i));
    captureRawPose(pose, 1280, 720, 1000);
    assert.deepEqual(trackerMetrics.raw, pose);
    assert.notEqual(trackerMetrics.raw[0], pose[0]);
    pose[0].x = 99; // later changes of the engine's array do not reach the copy
    assert.equal(trackerMetrics.raw[0].x, 0);
    assert.deepEqual([trackerMetrics.rawAt, trackerMetrics.width, trackerMetrics.height, trackerMetrics.frames, trackerMetrics.misses], [1000, 1280, 720, 1, 0]);

    const bad = [null, undefined, [], pose.slice(0, 32), [...pose, point(33)], 'x', { length: 33 }];
    bad.forEach((landmarks, i) => captureRawPose(landmarks, 640, 480, 2000 + i));
    assert.equal(trackerMetrics.raw, null);
    assert.deepEqual([trackerMetrics.frames, trackerMetrics.misses], [1 + bad.length, bad.length]);

    // Missing entries and NaN do not throw.
    const holey = pose.map((p, i) => (i % 5 ? p : i % 2 ? null : { x: NaN, y: Infinity }));
    assert.doesNotThrow(() => captureRawPose(holey, 640, 480, 3000));
    assert.equal(trackerMetrics.raw.length, 33);
  });

  test('failures: route and message, cut at 350 characters, joined into the reason', () => {
    resetTrackerMetrics();
    noteFailure('CPU worker initialization', new Error('MediaPipe worker timed out'));
    noteFailure('Tasks worker', 'plain text');
    noteFailure('Direct CPU', new Error('x'.repeat(400)));
    noteFailure('Direct CPU inference', null);
    assert.deepEqual(trackerMetrics.attempts, [
      'CPU worker initialization: MediaPipe worker timed out',
      'Tasks worker: plain text',
      `Direct CPU: ${'x'.repeat(350)}`,
      'Direct CPU inference: null',
    ]);
    assert.equal(trackerMetrics.reason, trackerMetrics.attempts.join(' | '));
  });

  test('reset keeps only the frame size', () => {
    captureRawPose(null, 320, 240, 5);
    trackerMetrics.backend = 'MediaPipe Tasks Vision · worker';
    resetTrackerMetrics();
    assert.deepEqual(trackerMetrics, {
      attempts: [], backend: 'Camera off', delegate: '—', model: '—', inference: null, delivery: null,
      raw: null, rawAt: 0, reason: '', frames: 0, misses: 0, width: 320, height: 240,
    });
  });
});
