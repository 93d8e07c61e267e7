// The camera coach in the studio page: Chromium's fake camera, the real pose
// tracker and the stand-in engine (tests/fakes/pose-engine) replaying
// synthetic landmark sequences, a real session on the training screen.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { sequence } from '../lib/synthetic-landmarks.mjs';
import { serveEngines } from './lib/engines.mjs';
import { cameraShare } from './lib/camera.mjs';
import { allowDevices, launchMediaBrowser } from './lib/media.mjs';
import path from 'node:path';
import { artifactsDir, openStudio, skipReason, useStudio } from './lib/studio.mjs';

// Counting waits are long: the stand-in answers at whatever pace a loaded
// machine allows.
const SLOW = { timeout: 120000 };
const text = (page, id) => page.locator(`#${id}`).textContent();
const jacks = sequence('Jumping jacks', { cycles: 4, fps: 10, hold: 400 }).frames.map((f) => f.landmarks).filter(Boolean);
const coachState = (page) => page.evaluate(() => {
  const { state, counting } = window.kinoventStudio.camera;
  return { enabled: state.enabled, loading: state.loading, stream: Boolean(state.stream), model: Boolean(state.model), count: counting.coach.count, test: { ...counting.repTest } };
});

describe('camera coach', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();
  let browser = null;
  before(async () => {
    browser = await launchMediaBrowser();
  });
  after(async () => browser?.close());

  // A studio page with camera access and the stand-in engine replaying
  // `frames` in a loop on the worker route.
  async function open({ frames = jacks, storage, init, allow = true, viewport } = {}) {
    const opened = await openStudio(browser, studio.host.url, { storage, init, viewport });
    if (allow) await allowDevices(opened.context, studio.host.url);
    const engines = await serveEngines(opened.context, { fake: { worker: { frames, loop: true } } });
    return { ...opened, engines };
  }
  const startSession = async (page) => {
    await page.click('#startTop');
    await page.waitForFunction(() => document.getElementById('exerciseName').textContent === 'Jumping jacks');
  };
  const cameraOn = (page) => page.waitForFunction(() => window.kinoventStudio.camera.state.enabled);

  test('camera on while the exercise runs: repetitions reach the coach panel; off again', async () => {
    const { context, page, errors } = await open();
    await startSession(page);
    assert.equal(await page.isVisible('#cameraOffNote'), true);
    await page.click('#startExercise');
    await page.click('#quickCamera');
    await cameraOn(page);
    await page.waitForFunction(() => /^Counting · \d+ AI FPS$/.test(document.getElementById('cameraStatus').textContent), null, SLOW);
    await page.waitForFunction(() => parseInt(document.getElementById('repCount').textContent, 10) >= 3, null, SLOW);
    assert.match(await text(page, 'repCount'), /^\d+ \/ 50$/);
    assert.equal(await text(page, 'repLabel'), 'Estimated repetitions');
    assert.match(await text(page, 'trackingDetail'), / · (up|down|Transition) · (up|down|Waiting for start position) · \d+ reps$/);
    await page.waitForFunction(() => document.getElementById('liveCameraStatus').textContent === document.getElementById('cameraStatus').textContent);
    assert.equal(await page.isVisible('#cameraOffNote'), false);
    assert.equal(await page.locator('#quickCamera').getAttribute('data-device-state'), 'on');
    assert.equal(await text(page, 'quickCamera'), 'Disable camera');
    const session = JSON.parse(await page.evaluate(() => localStorage.getItem('lumaret-studio-active-v2')));
    assert.ok(session.coachCount >= 3);
    // No camera image anywhere while private: the live video is not shown and the frame source is
    // one invisible pixel.
    assert.equal(await page.isVisible('#liveVideo'), false);
    assert.deepEqual(await page.locator('#coachVideo').evaluate((v) => [v.getBoundingClientRect().width, getComputedStyle(v).opacity]), [1, '0']);

    await page.click('#quickCamera');
    assert.equal(await text(page, 'cameraStatus'), 'Camera off.');
    assert.deepEqual(await coachState(page).then((s) => [s.enabled, s.loading, s.stream, s.model]), [false, false, false, false]);
    const counted = await text(page, 'repCount');
    await page.waitForTimeout(400);
    assert.equal(await text(page, 'repCount'), counted);
    await page.waitForFunction(() => !document.getElementById('cameraOffNote').hidden);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a double click on "Enable camera" starts the camera, one on "Disable camera" stops it', async () => {
    const { context, page, errors } = await open();
    await page.locator('#homeCamera').dblclick();
    await page.waitForFunction(() => !window.kinoventStudio.camera.state.loading, null, SLOW);
    assert.deepEqual(await coachState(page).then((s) => [s.enabled, s.stream]), [true, true], 'started, not cancelled by the second click');
    await page.locator('#homeCamera').dblclick();
    assert.deepEqual(await coachState(page).then((s) => [s.enabled, s.loading, s.stream]), [false, false, false], 'stopped, not started again');
    assert.equal(await text(page, 'cameraStatus'), 'Camera off.');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('after a confirmed reveal: the skeleton over the live video, the frame in the Settings preview', async () => {
    const { context, page, errors } = await open();
    await startSession(page);
    await page.click('#quickCamera');
    await cameraOn(page);
    await page.waitForFunction(() => / AI FPS$/.test(document.getElementById('cameraStatus').textContent), null, SLOW);
    await page.click('#livePrivacy');
    await page.type('#cameraRevealPhrase', 'OPEN VIEWER');
    await page.click('#confirmCameraReveal');
    await page.waitForFunction(() => document.documentElement.dataset.avatar === 'false');
    // The live canvas is see-through but for the skeleton's bones and joints.
    const skeleton = () => page.evaluate(() => {
      const canvas = document.getElementById('livePose');
      const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let clear = 0;
      let bone = 0;
      for (let i = 0; i < d.length; i += 4) {
        if (d[i + 3] === 0) clear++;
        else if (d[i] === 0xd5 && d[i + 1] === 0xf8 && d[i + 2] === 0x5a) bone++;
      }
      return { clear: clear / (d.length / 4), bone };
    });
    await page.waitForFunction(() => {
      const canvas = document.getElementById('livePose');
      return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.some((v, i) => i % 4 === 3 && v > 0);
    }, null, SLOW);
    const drawn = await skeleton();
    assert.ok(drawn.clear > 0.5 && drawn.bone > 0, JSON.stringify(drawn));
    await page.click('#navSettings');
    await page.waitForTimeout(500);
    assert.ok((await cameraShare(browser, await page.locator('#poseOverlay').screenshot())) > 0.3, 'the camera frame in the Settings preview');
    await page.click('#closeSettings');
    // Private again: the avatar display paints the live canvas whole.
    await page.click('#livePrivacy');
    await page.waitForFunction(() => {
      const canvas = document.getElementById('livePose');
      return canvas.getContext('2d').getImageData(0, 0, 1, 1).data[3] === 255;
    }, null, SLOW);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('screenshots of the training screen with the camera on, 1440 × 900 and 600 × 900', async () => {
    for (const [width, height] of [[1440, 900], [600, 900]]) {
      const { context, page, errors } = await open({ viewport: { width, height } });
      await startSession(page);
      await page.click('#startExercise');
      await page.click('#quickCamera');
      await cameraOn(page);
      await page.click('.trackingtools summary');
      await page.waitForFunction(() => parseInt(document.getElementById('repCount').textContent, 10) >= 1, null, SLOW);
      await page.waitForFunction(() => document.getElementById('liveCameraStatus').textContent.startsWith('Counting'));
      await page.screenshot({ path: path.join(artifactsDir('screenshots'), `training-camera-${width}x${height}.png`), fullPage: true });
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('the counting test counts apart: workout count and session untouched, exercise paused', async () => {
    const { context, page, errors } = await open();
    const alerts = [];
    page.on('dialog', (d) => {
      alerts.push(d.message());
      d.accept();
    });
    await startSession(page);
    await page.click('.trackingtools summary');
    await page.click('#countTest');
    assert.deepEqual(alerts, ['Enable the camera first and wait for the AI model to load.']);
    await page.click('#startExercise');
    await page.click('#quickCamera');
    await cameraOn(page);
    await page.click('#countTest');
    assert.equal(await page.isVisible('#startExercise'), true); // paused
    await page.waitForFunction(() => /^TEST ONLY: [3-9]\d* reps detected · workout count unchanged$/.test(document.getElementById('countTestStatus').textContent), null, SLOW);
    assert.equal(await text(page, 'countTest'), 'Stop counting test');
    assert.match(await text(page, 'cameraStatus'), /^Counting test · \d+ AI FPS$/);
    assert.equal(await text(page, 'repCount'), '0 / 50');
    const session = JSON.parse(await page.evaluate(() => localStorage.getItem('lumaret-studio-active-v2')));
    assert.equal(session.coachCount, 0);
    assert.equal(session.activeSince, 0);
    await page.click('#countTest');
    assert.equal(await page.isVisible('#countTestStatus'), false);
    assert.equal(await text(page, 'countTest'), 'Test rep counting');
    await page.waitForFunction(() => document.getElementById('cameraStatus').textContent.startsWith('Body detected — start exercise'));
    assert.equal(await text(page, 'repCount'), '0 / 50');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('automatic finish: the camera repetition that reaches the target finishes the exercise', async () => {
    const { context, page, errors } = await open({ storage: { 'lumaret-poseAuto': 'true' } });
    await startSession(page);
    await page.click('#startExercise');
    await page.evaluate(() => {
      for (let i = 0; i < 48; i++) document.getElementById('repPlus').click();
    });
    assert.equal(await text(page, 'repCount'), '48 / 50');
    await page.click('#quickCamera');
    await cameraOn(page);
    await page.waitForFunction(() => document.getElementById('exerciseName').textContent !== 'Jumping jacks', null, SLOW).catch(async (err) => {
      console.log(await page.evaluate(() => [document.getElementById('repCount').textContent, document.getElementById('cameraStatus').textContent, document.getElementById('trackingDetail').textContent, document.getElementById('sessionStatus').textContent]));
      throw err;
    });
    const session = JSON.parse(await page.evaluate(() => localStorage.getItem('lumaret-studio-active-v2')));
    assert.deepEqual([session.records[0].reps, session.records[0].status, session.records[0].completionSource], [50, 'Finished', 'camera']);
    assert.equal(session.index, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('stop during loading: the late stream is stopped and nothing else changes', async () => {
    const holdCamera = () => {
      const original = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
      window.streams = [];
      navigator.mediaDevices.getUserMedia = (c) => new Promise((resolve, reject) => {
        window.releaseCamera = () => original(c).then((s) => {
          window.streams.push(s);
          resolve(s);
        }, reject);
      });
    };
    const { context, page, errors } = await open({ init: holdCamera });
    await page.click('#homeCamera');
    assert.equal(await text(page, 'cameraStatus'), 'Requesting camera permission and loading AI model…');
    await page.waitForFunction(() => document.getElementById('homeCamera').dataset.deviceState === 'pending');
    assert.equal(await text(page, 'homeCamera'), 'Cancel camera');
    await page.click('#homeCamera');
    assert.equal(await text(page, 'cameraStatus'), 'Camera off.');
    await page.evaluate(() => window.releaseCamera());
    await page.waitForFunction(() => window.streams.length === 1 && window.streams[0].getTracks().every((t) => t.readyState === 'ended'));
    await page.waitForTimeout(300);
    assert.deepEqual(await coachState(page).then((s) => [s.enabled, s.loading, s.stream, s.model]), [false, false, false, false]);
    assert.equal(await text(page, 'cameraStatus'), 'Camera off.');
    assert.equal(await page.locator('#homeCamera').getAttribute('data-device-state'), 'off');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('at most one frame in flight, and a frame is never sent twice', async () => {
    const { context, page, errors, engines } = await open({ frames: [jacks[0], { hang: true, pose: jacks[1] }, jacks[2]] });
    await page.click('#homeCamera');
    await cameraOn(page);
    await page.evaluate(() => {
      const tracker = window.kinoventStudio.camera.state.model;
      const send = tracker.send.bind(tracker);
      window.flight = { now: 0, most: 0, sends: 0, times: [] };
      tracker.send = async (arg) => {
        const f = window.flight;
        f.now += 1;
        f.sends += 1;
        f.most = Math.max(f.most, f.now);
        f.times.push(arg.image.currentTime);
        try {
          return await send(arg);
        } finally {
          f.now -= 1;
        }
      };
    });
    // The second detection hangs: sends stop at the one in flight.
    await page.waitForFunction(() => window.flight.now === 1);
    await page.waitForTimeout(1500);
    const held = await page.evaluate(() => ({ ...window.flight }));
    assert.equal(held.now, 1);
    assert.ok(held.sends <= 2, `sends while hanging: ${held.sends}`);
    engines.releaseHangs();
    await page.waitForFunction((n) => window.flight.sends > n + 5, held.sends, { timeout: 20000 });
    const flight = await page.evaluate(() => window.flight);
    assert.equal(flight.most, 1);
    assert.equal(new Set(flight.times).size, flight.times.length);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('camera failures: a stored camera that is gone, refused access, an unplugged camera', async () => {
    const gone = await open({ storage: { 'lumaret-camera-device': JSON.stringify('unplugged-camera') } });
    await gone.page.click('#homeCamera');
    await gone.page.waitForFunction(() => document.getElementById('cameraStatus').textContent.startsWith('Camera: '));
    assert.match(await text(gone.page, 'cameraStatus'), /^Camera: (Selected device is unavailable\. Choose another input or System default\.|No device found\. Plug in or enable your device, then refresh the list\.)$/);
    assert.equal((await coachState(gone.page)).enabled, false);
    await gone.context.close();

    const refused = await open({ allow: false });
    await refused.page.click('#homeCamera');
    await refused.page.waitForFunction(() => document.getElementById('cameraStatus').textContent.startsWith('Camera: '));
    assert.equal(await text(refused.page, 'cameraStatus'), 'Camera: Access denied. Allow access in Chrome and the system privacy settings, then retry.');
    await refused.context.close();

    const { context, page, errors } = await open();
    await page.click('#homeCamera');
    await cameraOn(page);
    assert.match(await text(page, 'cameraInputInfo'), /^Using: .+/);
    await page.evaluate(() => window.kinoventStudio.camera.state.stream.getVideoTracks()[0].dispatchEvent(new Event('ended')));
    assert.equal(await text(page, 'cameraStatus'), 'Camera disconnected. Select an available camera and enable again.');
    assert.deepEqual(await coachState(page).then((s) => [s.enabled, s.stream]), [false, false]);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
