// The pose tracker on the real engines (the npm packages, served at the
// engines' addresses) with a real photograph of a whole person as Chromium's
// fake camera. Slow here (the compatibility engine's first frame takes
// 10-25 s on SwiftShader), so: one run per route, a few frames each.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { realTaskModel, serveEngines } from './lib/engines.mjs';
import { openCameraStudio, PERSON_PHOTO, photoCameraArgs, photoY4m, trackPhoto } from './lib/photo-camera.mjs';
import { launchBrowser, skipReason, waitForStudio } from './lib/studio.mjs';
import { startHost } from '../lib/host.mjs';

const why = skipReason() ?? (fs.existsSync(PERSON_PHOTO) ? null : `no photo at ${PERSON_PHOTO} (Debian package opencv-doc)`);
const noTask = fs.existsSync(realTaskModel()) ? false : `no pose model at ${realTaskModel()} (scripts/deps.sh fetches it)`;

const meanY = (landmarks, indices) => indices.reduce((sum, i) => sum + landmarks[i].y, 0) / indices.length;

describe('pose tracker on the real engines with a photo of a person', { skip: why ?? false }, () => {
  let host;
  let browser;
  before(async () => {
    host = await startHost();
    const maker = await launchBrowser();
    const y4m = await photoY4m(maker).finally(() => maker.close());
    browser = await launchBrowser(photoCameraArgs(y4m));
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  async function track(choice, tries) {
    const context = await browser.newContext();
    const engines = await serveEngines(context);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (err) => errors.push(String(err)));
    await page.goto(host.url);
    await waitForStudio(page);
    const out = await page.evaluate(trackPhoto, { ...choice, tries, frames: 1 });
    await context.close();
    console.log(`# ${out.metrics.backend}: pose after ${(out.times.reduce((a, b) => a + b, 0) / 1000).toFixed(1)} s (${out.times.length} frames)`);
    return { ...out, errors, engines };
  }

  function assertPerson({ landmarks, world, metrics }, route) {
    assert.equal(landmarks?.length, 33, `${route}: a pose of 33 landmarks`);
    assert.equal(world, 33);
    for (const p of landmarks) assert.ok(Number.isFinite(p.x) && Number.isFinite(p.y), `${route}: finite coordinates`);
    const shoulders = meanY(landmarks, [11, 12]);
    const hips = meanY(landmarks, [23, 24]);
    const ankles = meanY(landmarks, [27, 28]);
    assert.ok(shoulders < hips && hips < ankles, `${route}: shoulders ${shoulders} above hips ${hips} above ankles ${ankles}`);
    assert.deepEqual([metrics.width, metrics.height, metrics.raw], [640, 480, 33]);
  }

  test('compatibility route', async () => {
    const out = await track({ engine: 'legacy', delegate: 'CPU' }, 6);
    assertPerson(out, 'compatibility');
    assert.deepEqual([out.metrics.backend, out.metrics.delegate, out.metrics.model, out.metrics.reason], ['MediaPipe Pose · compatibility', 'Legacy runtime', 'full', '']);
    assert.ok(out.engines.requests.some((url) => url.endsWith('/@mediapipe/pose@0.5.1675469404/pose_landmark_full.tflite')));
    assert.deepEqual(out.errors, []);
  });

  // Which route runs is the machine's business: on one too busy for the
  // worker the tracker moves on to the page's thread (or further). Whatever
  // runs finds the person, is named, and a route other than the worker says
  // why the worker was given up.
  test('Tasks route with the "full" model', { skip: noTask }, async () => {
    const out = await track({ engine: 'tasks', delegate: 'CPU' }, 10);
    assertPerson(out, 'Tasks');
    const { backend, delegate, model, reason } = out.metrics;
    const routes = {
      'MediaPipe Tasks Vision · worker': 'CPU',
      'MediaPipe Tasks Vision · direct': 'CPU',
      'MediaPipe Pose · compatibility': 'Legacy runtime',
    };
    assert.ok(Object.hasOwn(routes, backend), `a named route: ${backend}`);
    assert.deepEqual([delegate, model], [routes[backend], 'full']);
    if (backend === 'MediaPipe Tasks Vision · worker') assert.equal(reason, '');
    else assert.match(reason, /(^| \| )Tasks worker: \S/, 'the worker\'s failure is given');
    assert.ok(out.engines.requests.some((url) => url.endsWith('/pose_landmarker_full/float16/1/pose_landmarker_full.task')));
    assert.deepEqual(out.errors, []);
  });

  // The camera coach itself on the real engine: the photo camera, no session,
  // the quality whose model is served.
  test('the camera coach on the real engine: "Body detected" with its frame rate', { skip: noTask }, async () => {
    const { context, page, errors } = await openCameraStudio(browser, host.url);
    await page.evaluate(() => {
      const quality = document.getElementById('trackingQuality');
      quality.value = 'balanced';
      quality.dispatchEvent(new Event('change'));
    });
    await page.click('#homeCamera');
    await page.waitForFunction(() => /^Body detected · [1-9]\d* AI FPS$/.test(document.getElementById('cameraStatus').textContent), null, { timeout: 240000 });
    assert.match(await page.textContent('#trackingDetail'), /^Core joints in frame: [0-8]\/8 · Timed or manual exercise$/);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
