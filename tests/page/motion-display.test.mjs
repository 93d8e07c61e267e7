// The avatar display's readers of pose results in the browser: teaching a
// movement through the controls with replayed landmarks and counting with
// it, the stored patterns' start-up clean-up, the tracking audit, the stall
// check and the form cue, and the hand worker with a stand-in engine.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { sequence } from '../lib/synthetic-landmarks.mjs';
import { connectTestCamera, launchCameraBrowser, standingBody, startPosing, stopPosing } from './lib/camera.mjs';
import { openStudio, pauseClockAhead, reload, skipReason, useStudio, waitForStudio } from './lib/studio.mjs';

const PATTERNS = 'lumaret-motion-patterns-v1';

describe('motion display readers', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();
  let browser = null;
  before(async () => {
    browser = await launchCameraBrowser();
  });
  after(async () => browser?.close());

  async function open(options) {
    const opened = await openStudio(browser, studio.host.url, options);
    await opened.context.grantPermissions(['camera'], { origin: studio.host.url });
    opened.page.on('dialog', (d) => d.accept());
    opened.page.setDefaultTimeout(120000);
    return opened;
  }

  // A session whose current exercise is `name`, reached by skipping.
  async function sessionAt(page, name) {
    await page.click('#startSession');
    for (let i = 0; i < 40 && (await page.textContent('#exerciseName')) !== name; i++) await page.click('#skipExercise');
    assert.equal(await page.textContent('#exerciseName'), name);
  }

  // Replays a sequence through the camera coach's per-result flow, which
  // offers each result to the learned motions first; the first result now.
  const replay = (page, seq) =>
    page.evaluate(
      ({ frames, width, height }) => {
        const { handlePose } = window.kinoventStudio.camera;
        const base = performance.now() + 50 - frames[0].t;
        for (const f of frames) handlePose({ poseLandmarks: f.landmarks }, width, height, base + f.t);
      },
      { frames: seq.frames, width: seq.width, height: seq.height },
    );

  test('teaching squats through the controls, counting with the pattern, removing it', async () => {
    const { context, page, errors } = await open();
    await sessionAt(page, 'Bodyweight squats');
    await page.click('.trackingtools summary');
    // Without the camera nothing starts.
    await page.click('#learnMotion');
    assert.equal(await page.textContent('#learnStatus'), 'Enable camera and choose a supported exercise (arm circles, jacks, squats, lunges, push-ups or sit-ups).');
    await connectTestCamera(page);

    // One repetition is not enough; the previous pattern (none) stays.
    await page.click('#learnMotion');
    assert.equal(await page.isVisible('#saveMotion'), true);
    assert.equal(await page.isVisible('#learnMotion'), false);
    await replay(page, sequence('Bodyweight squats', { cycles: 1 }));
    await page.click('#saveMotion');
    assert.match(await page.textContent('#learnStatus'), /^No clear repeated pattern found\./);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), PATTERNS), null);

    await page.click('#learnMotion');
    assert.equal(await page.textContent('#learnStatus'), 'Learning… perform 3 smooth repetitions, then press Save pattern or say Vent save calibration.');
    await replay(page, sequence('Bodyweight squats', { cycles: 3, noise: 0.002, seed: 4 }));
    assert.match(await page.textContent('#trackingDetail'), /^Learning pattern · \d+ usable frames · \d+ sec$/);
    await page.click('#saveMotion');
    const saved = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), PATTERNS));
    const pattern = saved['Bodyweight squats'];
    assert.match(pattern.key, /^[LR] knee angle$/);
    assert.equal(pattern.hits, 3);
    assert.equal(await page.textContent('#learnStatus'), `Pattern saved: ${pattern.key} · start exercise or test rep counting.`);
    // Teaching is over: the status no longer says it goes on.
    const one = sequence('Bodyweight squats', { cycles: 1 });
    await replay(page, { ...one, frames: one.frames.slice(0, 1) });
    assert.match(await page.textContent('#cameraStatus'), /^Body detected — start exercise · \d+ AI FPS$/);

    // Counting with it: the exercise runs, five squats count five.
    await page.click('#startExercise');
    await replay(page, sequence('Bodyweight squats', { cycles: 5, seed: 9 }));
    assert.match(await page.textContent('#repCount'), /^5 \//);
    assert.equal(await page.textContent('#cameraStatus'), 'Personalized counting');

    // A reload keeps it; "Reset pattern" removes it.
    await reload(page);
    await page.click('#navPlan');
    assert.equal(await page.textContent('#exerciseName'), 'Bodyweight squats');
    await page.evaluate(() => window.kinoventStudio.sensing.clearLearn());
    assert.equal(await page.textContent('#learnStatus'), 'Personal pattern removed. Default tracking enabled.');
    assert.deepEqual(JSON.parse(await page.evaluate((k) => localStorage.getItem(k), PATTERNS)), {});
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('teaching controls: the focus follows Calibrate / Save, a double click acts once, teaching ends the counting test', async () => {
    const { context, page, errors } = await open();
    await sessionAt(page, 'Bodyweight squats');
    await page.click('.trackingtools summary');
    await connectTestCamera(page);
    const focused = () => page.evaluate(() => document.activeElement?.id ?? null);
    const learning = () => page.evaluate(() => window.kinoventStudio.sensing.learner().learning);
    const testShown = () => page.evaluate(() => [document.getElementById('countTest').textContent, document.getElementById('countTestStatus').hidden]);

    // A double click on the counting test's button starts the test and leaves it on.
    await page.locator('#countTest').dblclick();
    assert.deepEqual(await testShown(), ['Stop counting test', false]);
    assert.equal(await page.textContent('#countTestStatus'), 'TEST ONLY: 0 reps detected · workout count unchanged');

    // By keyboard: "Calibrate movement" gives way to "Save pattern", which takes the focus; the
    // counting test ends, and its button and line say so.
    await page.focus('#learnMotion');
    await page.keyboard.press('Enter');
    assert.equal(await learning(), true);
    assert.equal(await focused(), 'saveMotion');
    assert.equal(await page.evaluate(() => window.kinoventStudio.camera.counting.repTest.active), false);
    assert.deepEqual(await testShown(), ['Test rep counting', true]);
    await page.keyboard.press('Enter');
    assert.match(await page.textContent('#learnStatus'), /^No clear repeated pattern found\./);
    assert.equal(await focused(), 'learnMotion');

    // A double click on "Calibrate movement" starts teaching; the second click does not save at
    // once. One on "Save pattern" ends it; the second click does not start teaching again.
    await page.locator('#learnMotion').dblclick();
    assert.equal(await learning(), true);
    assert.equal(await page.textContent('#learnStatus'), 'Learning… perform 3 smooth repetitions, then press Save pattern or say Vent save calibration.');
    await page.locator('#saveMotion').dblclick();
    assert.equal(await learning(), false);
    assert.match(await page.textContent('#learnStatus'), /^No clear repeated pattern found\./);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('stored patterns: an old arm-circle pattern is removed at start, entries of the wrong shape never break the page', async () => {
    const stored = {
      'Arm circles': { key: 'L wrist height', lo: 0.1, hi: 0.6 },
      Squats: { key: 'L knee angle', lo: 'low', hi: 0.8 },
      'Sit-ups': { key: 'L torso tilt', lo: 0.4, hi: 0.7, score: 1, hits: 3, extra: 'kept' },
    };
    const { context, page, errors } = await open({ storage: { [PATTERNS]: JSON.stringify(stored) } });
    const after = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), PATTERNS));
    assert.deepEqual(after, { Squats: stored.Squats, 'Sit-ups': stored['Sit-ups'] });
    await page.evaluate((k) => localStorage.setItem(k, '[1,2]'), PATTERNS);
    await reload(page);
    await sessionAt(page, 'Squats');
    assert.equal(await page.evaluate(() => window.kinoventStudio.sensing.learner().pattern('Squats')), null);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('two windows: a pattern stored in one survives the other\'s reset and counts there; a refused write says so', async () => {
    const pushUps = { key: 'L elbow angle', lo: 0.3, hi: 0.8, score: 1, hits: 3, version: 2 };
    const squats = { key: 'L knee angle', lo: 0.2, hi: 0.9, score: 1, hits: 3, version: 2 };
    const { context, page, errors } = await open({ storage: { [PATTERNS]: JSON.stringify({ 'Bodyweight squats': squats }) } });
    await sessionAt(page, 'Bodyweight squats');
    // The other window saves a push-up pattern after this one read the patterns.
    const other = await context.newPage();
    await other.goto(studio.host.url);
    await waitForStudio(other);
    await other.evaluate(([k, v]) => localStorage.setItem(k, v), [PATTERNS, JSON.stringify({ 'Bodyweight squats': squats, 'Push-ups': pushUps })]);
    await page.waitForFunction(() => window.kinoventStudio.sensing.learner().pattern('Push-ups') !== null, null, { timeout: 10000 });

    await page.evaluate(() => window.kinoventStudio.sensing.clearLearn());
    assert.equal(await page.textContent('#learnStatus'), 'Personal pattern removed. Default tracking enabled.');
    assert.deepEqual(JSON.parse(await page.evaluate((k) => localStorage.getItem(k), PATTERNS)), { 'Push-ups': pushUps });

    // Storage refuses the write: the status says so rather than "removed".
    await page.evaluate(([k, v]) => localStorage.setItem(k, v), [PATTERNS, JSON.stringify({ 'Bodyweight squats': squats, 'Push-ups': pushUps })]);
    await page.evaluate(() => {
      Storage.prototype.setItem = () => {
        throw new DOMException('full', 'QuotaExceededError');
      };
    });
    await page.evaluate(() => window.kinoventStudio.sensing.clearLearn());
    assert.equal(await page.textContent('#learnStatus'), 'Could not save: browser storage is unavailable.');
    await other.close();
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('tracking audit, stall check and form cue', async () => {
    const { context, page, errors } = await open();
    assert.equal(await page.textContent('#liveForm'), 'Form cues: follow the exercise demonstration.');
    await sessionAt(page, 'Jumping jacks');
    await connectTestCamera(page);
    const body = standingBody();
    const leftWristOnly = body.map((p, i) => (i === 16 ? { ...p, visibility: 0.1 } : p));
    await startPosing(page, leftWristOnly);
    await page.waitForFunction(() => document.getElementById('liveTrackingAudit').textContent.includes('key joints'));
    assert.match(await page.textContent('#liveTrackingAudit'), /^11\/12 key joints · \d+ AI FPS · 640×480 · Show Wrists$/);
    assert.equal(await page.textContent('#settingsTrackingAudit'), await page.textContent('#liveTrackingAudit'));
    await page.waitForFunction(() => document.getElementById('liveForm').textContent.startsWith('Technique: '));

    // No pose at all.
    await startPosing(page, null);
    await page.waitForFunction(() => document.getElementById('liveTrackingAudit').textContent === 'No body detected');
    // Results stop: after a second the stall line and the waiting picture.
    await stopPosing(page);
    await page.waitForFunction(() => document.getElementById('liveTrackingAudit').textContent === 'Tracking stalled · no AI frame for over 1 second', null, { timeout: 5000 });
    await page.evaluate(() => window.kvCamera.stop());
    await page.waitForFunction(() => document.getElementById('liveTrackingAudit').textContent === 'Camera off');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

// The hand worker with a stand-in engine in place of the hand model: the
// worker's module import is answered with a small module written from what
// the worker relies on (FilesetResolver.forVisionTasks,
// HandLandmarker.createFromOptions, detectForVideo giving hands of 21
// points).
const VISION_BUNDLE = 'https://cdn.jsdelivr.net/npm/@mediapipe/tasks-vision@0.10.21/vision_bundle.mjs';
const standIn = (create) => `
const hand = (x, y) => Array.from({ length: 21 }, (_, i) => ({ x: x + (i % 5) * 0.004, y: y - Math.floor(i / 5) * 0.006, z: 0 }));
export const FilesetResolver = { forVisionTasks: async () => ({}) };
export const HandLandmarker = { createFromOptions: ${create} };
`;
const DETECTS = `async () => ({ detectForVideo: () => ({ landmarks: [hand(380 / 640, 266 / 480), hand(0.05, 0.05)] }) })`;

describe('hand worker', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();
  let browser = null;
  before(async () => {
    browser = await launchCameraBrowser();
  });
  after(async () => browser?.close());

  async function withEngine(create, { clock = false } = {}) {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    if (clock) await context.clock.install();
    await context.grantPermissions(['camera'], { origin: studio.host.url });
    await context.route(VISION_BUNDLE, (route) =>
      route.fulfill({ status: 200, contentType: 'text/javascript', headers: { 'access-control-allow-origin': '*' }, body: standIn(create) }),
    );
    const page = await context.newPage();
    page.setDefaultTimeout(120000);
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(studio.host.url);
    await page.waitForFunction(() => Boolean(window.kinoventStudio));
    // With the clock, time stands still from here on until the test moves it.
    if (clock) await pauseClockAhead(page);
    await page.click('#startSession');
    await connectTestCamera(page);
    await startPosing(page, standingBody());
    // The camera start: the hands checkbox starts the worker while the camera runs.
    await page.click('#navSettings');
    await page.uncheck('#avatarHands');
    await page.check('#avatarHands');
    await page.click('#closeSettings');
    return { context, page, errors };
  }
  const handState = (page) => page.evaluate(() => window.kinoventStudio.sensing.hands.handState);

  test('a model that loads: hands are found and the nearer one goes to the wrist', async () => {
    const { context, page, errors } = await withEngine(DETECTS);
    await page.waitForFunction(() => window.kinoventStudio.sensing.hands.handState === 'Detailed hands tracked', null, { timeout: 15000 });
    assert.equal(await page.evaluate(() => window.kinoventStudio.sensing.hands.handData.length), 2);
    // Every privacy switch forgets the hands found so far.
    const afterLock = await page.evaluate(() => {
      const { hands, lockCameraPrivacy } = window.kinoventStudio.sensing;
      lockCameraPrivacy();
      return [hands.handData.length, hands.handTime];
    });
    assert.deepEqual(afterLock, [0, 0]);
    // Turning hands off stops the worker.
    await page.click('#navSettings');
    await page.uncheck('#avatarHands');
    assert.equal(await handState(page), 'Pose hands');
    assert.equal(await page.evaluate(() => window.kinoventStudio.sensing.hands.handWorker), null);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a model that fails to load falls back to the pose fingers', async () => {
    const { context, page, errors } = await withEngine(`async () => { throw new Error('no model'); }`);
    await page.waitForFunction(() => window.kinoventStudio.sensing.hands.handState === 'Detailed hands unavailable · pose fallback', null, { timeout: 15000 });
    assert.equal(await page.evaluate(() => window.kinoventStudio.sensing.hands.handWorker), null);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a model that never gets ready is given up after 20 s', async () => {
    const { context, page, errors } = await withEngine(`() => new Promise(() => {})`, { clock: true });
    assert.equal(await handState(page), 'Loading optional hand model');
    await page.clock.fastForward(19000);
    assert.equal(await handState(page), 'Loading optional hand model');
    await page.clock.fastForward(1500);
    assert.equal(await handState(page), 'Hand model timed out · pose fallback');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
