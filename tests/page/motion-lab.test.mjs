// The Motion Lab with the stand-in pose engine: the tracker runs as the
// camera loop runs it (frames sent, results captured and handed on), and the
// panel shows what actually runs; plus the display screenshots at both
// widths.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchCameraBrowser, standingBody } from './lib/camera.mjs';
import { serveEngines } from './lib/engines.mjs';
import { connectTestCamera, startPosing } from './lib/camera.mjs';
import { artifactsDir, openStudio, skipReason, useStudio } from './lib/studio.mjs';

// In the page: a tracker on the camera's record, fed like the frame loop
// feeds it; each result is captured for the lab and handed on.
function runTracker() {
  const { camera, emitPose } = window.kinoventStudio.sensing;
  const { PoseTracker, poseOptions, resetTrackerMetrics, captureRawPose } = window.kinoventStudio.pose;
  const canvas = document.createElement('canvas');
  canvas.width = 640;
  canvas.height = 480;
  canvas.getContext('2d').fillRect(0, 0, 640, 480);
  resetTrackerMetrics();
  const tracker = new PoseTracker();
  tracker.setOptions(poseOptions('balanced'));
  tracker.onResults((result) => {
    const at = performance.now();
    captureRawPose(result.poseLandmarks, 640, 480, at);
    emitPose({ result, landmarks: result.poseLandmarks ?? null, world: result.poseWorldLandmarks ?? null, width: 640, height: 480, at });
  });
  camera.model = tracker;
  camera.enabled = true;
  // One frame at a time, as the frame loop sends them.
  (async () => {
    while (camera.model === tracker) {
      await tracker.send({ image: canvas }).catch(() => {});
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  })();
}

describe('Motion Lab', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();
  let browser = null;
  before(async () => {
    browser = await launchCameraBrowser();
  });
  after(async () => browser?.close());

  async function openLab(viewport) {
    const { context, page, errors } = await openStudio(browser, studio.host.url, { viewport });
    page.setDefaultTimeout(120000);
    return { context, page, errors };
  }
  // The line right after Retry (the lab's repaint takes it back later).
  const retry = (page) =>
    page.evaluate(() => {
      document.getElementById('labRetry').click();
      return document.getElementById('labRunning').textContent;
    });
  const running = (page) => page.locator('#labRunning').evaluate((n) => ({ text: n.textContent, color: getComputedStyle(n).color }));

  test('camera off, then the stand-in worker engine, then the compatibility route in the warning colour', async () => {
    const { context, page, errors } = await openLab();
    const body = standingBody();
    await serveEngines(context, { fake: { worker: { frames: [body] }, legacy: { frames: [body] } } });
    await page.click('#navSettings');
    await page.click('#motionLab summary');
    await page.waitForFunction(() => document.getElementById('labRunning').textContent === 'Running: Camera off · —');
    assert.equal(await page.textContent('#labMetrics'), 'Camera off · — · — | 0 inference FPS · 0 avatar FPS | Inference — · frame delivery — | 0/12 key joints visible · 0/0 frames without a pose');
    assert.equal(await retry(page), 'Enable camera to retry.');

    await page.evaluate(runTracker);
    await page.waitForFunction(() => document.getElementById('labRunning').textContent === 'Running: MediaPipe Tasks Vision · worker · CPU');
    assert.notEqual((await running(page)).color, 'rgb(239, 169, 97)');
    await page.waitForFunction(() => /\| 12\/12 key joints visible · 0\/\d+ frames without a pose$/.test(document.getElementById('labMetrics').textContent));
    assert.match(await page.textContent('#labMetrics'), /^MediaPipe Tasks Vision · worker · full · CPU \| \d+ inference FPS · \d+ avatar FPS \| Inference \d+ ms · frame delivery \d+ ms \|/);
    assert.equal(await page.textContent('#labFallback'), '');
    await page.screenshot({ path: path.join(artifactsDir('screenshots'), 'motion-lab-1440.png') });

    await page.selectOption('#poseBackend', 'legacy');
    await page.waitForFunction(() => document.getElementById('labRunning').textContent === 'Running: MediaPipe Pose · compatibility · Legacy runtime');
    assert.equal((await running(page)).color, 'rgb(239, 169, 97)');
    assert.equal(await retry(page), 'Retry requested — next frame');
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: studio.host.url });
    await page.click('#labCopyMetrics');
    // The button says how the copy went once the clipboard has answered.
    await page.waitForFunction(() => document.getElementById('labCopyMetrics').textContent !== 'Copy motion metrics', null, { timeout: 10000 });
    assert.equal(await page.textContent('#labCopyMetrics'), 'Copied');
    const copied = JSON.parse(await page.evaluate(() => navigator.clipboard.readText()));
    assert.equal(copied.delegate, 'Legacy runtime');
    assert.deepEqual(Object.keys(copied), ['backend', 'delegate', 'model', 'inferenceMs', 'deliveryMs', 'poseFps', 'avatarFps', 'frames', 'missingPoseFrames', 'reason']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('screenshots at 600 × 900: the training screen with the avatar, the reveal dialog, the Motion Lab', async () => {
    const { context, page, errors } = await openLab({ width: 600, height: 900 });
    await context.grantPermissions(['camera'], { origin: studio.host.url });
    const shots = artifactsDir('screenshots');
    await page.click('#startSession');
    await connectTestCamera(page);
    await startPosing(page, standingBody());
    await page.waitForFunction(() => document.getElementById('avatarLiveStatus').textContent.startsWith('Tracking'));
    await page.screenshot({ path: path.join(shots, 'private-training-600.png'), fullPage: true });
    await page.click('#livePrivacy');
    await page.screenshot({ path: path.join(shots, 'reveal-dialog-600.png') });
    await page.click('#cancelCameraReveal');
    await page.click('#navSettings');
    await page.click('#motionLab summary');
    await page.locator('#motionLab').scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(shots, 'motion-lab-600.png') });
    assert.deepEqual(errors, []);
    await context.close();
  });
});
