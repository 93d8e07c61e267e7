// The camera coach's per-result flow in the studio page, fed directly as
// the camera loop feeds it (tests/page/lib/replay.mjs): synthetic exercise
// sequences count exactly, damaged landmarks never throw or count, and
// damaged stored settings fall back to the defaults.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { EXERCISES, sequence } from '../lib/synthetic-landmarks.mjs';
import { replayInPage } from './lib/replay.mjs';
import { skipReason, useStudio } from './lib/studio.mjs';
import { openClocked } from './lib/training.mjs';

const standing = sequence('Squats', { cycles: 1, fps: 30 }).frames[0].landmarks;

describe('per-result flow', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  test('synthetic sequences of every counted exercise count exactly at 30 and 12 results per second', async () => {
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url);
    const wrong = [];
    for (const ex of EXERCISES) {
      for (const fps of [30, 12]) {
        const seq = sequence(ex.name, { cycles: 3, fps });
        const { reps } = await replayInPage(page, seq);
        if (reps !== seq.expected) wrong.push(`${ex.name} at ${fps}/s: ${reps} of ${seq.expected}`);
      }
    }
    assert.deepEqual(wrong, []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('damaged landmarks never throw and never count', async () => {
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url);
    const out = await page.evaluate(async (pose) => {
      const each = (f) => pose.map((p, i) => f(p, i));
      const cases = [
        [],
        pose.slice(0, 32),
        each((p) => ({ ...p, x: NaN, y: NaN })),
        each((p, i) => (i % 2 ? null : p)),
        Array(33),
        each((p) => ({ ...p, x: p.x * 7 - 3, y: -p.y })),
        each(({ x, y }) => ({ x, y })),
        each((p) => ({ x: String(p.x), y: 'down', z: {}, visibility: 'yes' })),
        each(() => 42),
        'landmarks',
        { length: 33 },
        null,
      ];
      const { handlePose, counting } = window.kinoventStudio.camera;
      const engine = window.kinoventStudio.session;
      engine.startSession(true);
      engine.startExercise();
      const statuses = new Set();
      let t = 1000;
      for (let round = 0; round < 20; round++) {
        for (const landmarks of cases) {
          t += 33;
          handlePose({ poseLandmarks: landmarks, poseWorldLandmarks: landmarks }, 640, 480, t);
          handlePose(round % 2 ? undefined : { poseLandmarks: landmarks, poseWorldLandmarks: 'x' }, 640, 480, t + 10);
          statuses.add(document.getElementById('cameraStatus').textContent.replace(/ · \d+ AI FPS$/, ''));
        }
      }
      return { count: counting.coach.count, statuses: [...statuses].sort() };
    }, standing);
    assert.equal(out.count, 0);
    assert.ok(out.statuses.includes('Searching for body'), out.statuses.join(' | '));
    assert.equal(await page.locator('#repCount').textContent(), '0 / 50');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('learned motions waiting for the start: the status says the body is back after a loss', async () => {
    const squats = { key: 'L knee angle', lo: 0.6, hi: 0.85, score: 1, hits: 3 };
    const storage = { 'lumaret-motion-patterns-v1': JSON.stringify({ 'Bodyweight squats': squats }) };
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage });
    const seen = await page.evaluate((pose) => {
      const engine = window.kinoventStudio.session;
      const { handlePose } = window.kinoventStudio.camera;
      const texts = () => [document.getElementById('cameraStatus').textContent, document.getElementById('trackingDetail').textContent];
      let t = 1000;
      const feed = (landmarks) => {
        t += 100;
        handlePose({ poseLandmarks: landmarks }, 640, 480, t);
      };
      const at = (name) => {
        if (engine.getSession()) engine.saveSession();
        engine.startSession(true);
        for (let guard = 0; engine.currentEntry() && engine.currentEntry().item.name !== name && guard < 50; guard++) engine.advance('Skipped');
      };
      const out = {};
      // Arm circles always go to the learned motions, a stored pattern takes over squats: the
      // user steps out of the frame and back before starting the exercise.
      for (const name of ['Arm circles', 'Bodyweight squats']) {
        at(name);
        feed(null);
        feed(pose);
        out[name] = texts();
      }
      return out;
    }, standing);
    assert.match(seen['Arm circles'][0], /^Body detected — start exercise · \d+ AI FPS$/);
    assert.equal(seen['Arm circles'][1], 'Arm circles ready · start exercise or test');
    assert.match(seen['Bodyweight squats'][0], /^Body detected — start exercise · \d+ AI FPS$/);
    assert.equal(seen['Bodyweight squats'][1], 'Personal pattern ready · start exercise or test');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('damaged stored settings give the defaults', async () => {
    const storage = {
      'lumaret-rep-sensitivity': '"extreme"',
      'lumaret-avatar-kinovent-quality': '7',
      'kinovent-pose-backend': '"quantum"',
      'kinovent-pose-delegate': '{"a":1}',
      'lumaret-camera-device': '[1]',
      'lumaret-mic-device': 'not json',
    };
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage });
    assert.equal(await page.inputValue('#repSensitivity'), 'normal');
    assert.equal(await page.inputValue('#trackingQuality'), 'accurate');
    assert.equal(await page.inputValue('#cameraDevice'), '');
    assert.equal(await page.inputValue('#micDevice'), '');
    assert.deepEqual(await page.evaluate(() => window.kinoventStudio.pose.readEngineChoice()), { engine: 'tasks', delegate: 'CPU' });
    // A change is stored under both quality keys.
    await page.click('#navSettings');
    await page.selectOption('#trackingQuality', 'fast');
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('lumaret-avatar-kinovent-quality'), localStorage.getItem('lumaret-tracking-quality')]), ['"fast"', '"fast"']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
