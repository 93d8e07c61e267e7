// The pose tracker's routes and fallbacks in the studio page, against the
// stand-in engine served at the engines' real addresses, under a controlled
// page clock (timeouts run only when a test moves the clock).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { serveEngines } from './lib/engines.mjs';
import { T0 } from './lib/training.mjs';
import { pauseClockAhead, skipReason, useStudio, waitForStudio } from './lib/studio.mjs';

// A standing pose moved sideways by dx, so results can be told apart.
const STANDING = Array.from({ length: 33 }, (_, i) => ({ x: 0.4 + (i % 5) * 0.05, y: 0.1 + i * 0.025, z: 0, visibility: 0.95 }));
const posed = (dx) => STANDING.map((p) => ({ ...p, x: p.x + dx }));

const WORKER_TIMEOUT = 'MediaPipe worker timed out';
const NO_CREATE = 'Stand-in could not create the pose landmarker';

// In the page: a tracker on a 640 × 480 canvas, its results kept in
// window.results, send() remembered in window.pending.
function setupTracker() {
  const { PoseTracker, poseOptions, resetTrackerMetrics } = window.kinoventStudio.pose;
  const canvas = document.createElement('canvas');
  canvas.width = 640;
  canvas.height = 480;
  canvas.getContext('2d').fillRect(0, 0, 640, 480);
  resetTrackerMetrics();
  const tracker = new PoseTracker();
  tracker.setOptions(poseOptions('balanced'));
  window.results = [];
  tracker.onResults((r) => {
    window.results.push({ landmarks: r.poseLandmarks?.length ?? null, x: r.poseLandmarks?.[0]?.x ?? null, world: r.poseWorldLandmarks?.length ?? null, id: r.id ?? null, inference: r.inference ?? null });
  });
  window.tracker = tracker;
  window.send = () => {
    window.pending = tracker.send({ image: canvas }).then(
      () => 'done',
      (err) => `rejected: ${err.message}`,
    );
    return window.pending;
  };
}

const send = (page) => page.evaluate(() => window.send());
const startSend = (page) => page.evaluate(() => void window.send());
const pending = (page) => page.evaluate(() => window.pending);
const results = (page) => page.evaluate(() => window.results);
const metrics = (page) =>
  page.evaluate(() => {
    const m = window.kinoventStudio.pose.trackerMetrics;
    return { backend: m.backend, delegate: m.delegate, model: m.model, attempts: [...m.attempts], reason: m.reason, inference: m.inference, delivery: m.delivery };
  });
const trackerState = (page) =>
  page.evaluate(() => {
    const t = window.tracker;
    return { route: t.route, key: t.key, failedKey: t.failedKey, worker: Boolean(t.worker), main: Boolean(t.main), legacy: Boolean(t.legacy), waiters: t.waiters.size };
  });
const asked = (engines, end) => engines.requests.filter((url) => url.endsWith(end)).length;
const stored = (choice) => Object.fromEntries(Object.entries(choice).map(([k, v]) => [k === 'engine' ? 'kinovent-pose-backend' : 'kinovent-pose-delegate', JSON.stringify(v)]));

describe('pose tracker with the stand-in engine', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  async function open(fake, { choice = {}, missing = [] } = {}) {
    // The page clock runs only when a test moves it, from a second after
    // the page is ready (loading may take long on a busy machine).
    const context = await studio.browser.newContext();
    await context.clock.install({ time: T0 });
    await context.addInitScript((entries) => {
      if (location.protocol !== 'http:') return;
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, stored(choice));
    const engines = await serveEngines(context, { fake, missing });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (err) => errors.push(String(err)));
    await page.goto(studio.host.url);
    await waitForStudio(page);
    await pauseClockAhead(page);
    await page.evaluate(setupTracker);
    return { context, page, errors, engines };
  }

  test('worker route: the sequence in order, with ids, inference and increasing timestamps under a stopped clock', async () => {
    const { context, page, errors, engines } = await open({ worker: { frames: [posed(0.1), null, posed(0.2)] } });
    for (let i = 0; i < 4; i++) assert.equal(await send(page), 'done');
    const got = await results(page);
    assert.deepEqual(got.map((r) => [r.landmarks, r.x, r.world, r.id]), [
      [33, 0.5, 33, 2],
      [null, null, null, 3],
      [33, 0.6000000000000001, 33, 4],
      [33, 0.6000000000000001, 33, 5],
    ]);
    for (const r of got) assert.equal(typeof r.inference, 'number');
    const m = await metrics(page);
    assert.deepEqual([m.backend, m.delegate, m.model, m.reason], ['MediaPipe Tasks Vision · worker', 'CPU', 'full', '']);
    assert.equal(typeof m.delivery, 'number');
    const created = await engines.event((e) => e.op === 'create');
    assert.deepEqual(created, {
      engine: 'worker',
      op: 'create',
      delegate: 'CPU',
      model: 'https://storage.googleapis.com/mediapipe-models/pose_landmarker/pose_landmarker_full/float16/1/pose_landmarker_full.task',
      runningMode: 'VIDEO',
      fileSet: 'https://cdn.jsdelivr.net/npm/@mediapipe/tasks-vision@0.10.36-rc.20260613/wasm/vision_wasm_internal.wasm',
    });
    assert.deepEqual(await trackerState(page), { route: 'worker', key: 'tasks:CPU:full', failedKey: '', worker: true, main: false, legacy: false, waiters: 0 });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('GPU: a worker that cannot use it runs on the CPU and records nothing; one that can reports GPU', async () => {
    for (const [refuseGpu, delegate] of [[true, 'CPU'], [false, 'GPU']]) {
      const { context, page, engines } = await open({ worker: { refuseGpu } }, { choice: { delegate: 'GPU' } });
      assert.equal(await send(page), 'done');
      const m = await metrics(page);
      assert.deepEqual([m.backend, m.delegate, m.reason], ['MediaPipe Tasks Vision · worker', delegate, ''], `refuseGpu ${refuseGpu}`);
      assert.equal((await trackerState(page)).key, 'tasks:GPU:full');
      await engines.event((e) => e.op === 'create' && e.delegate === 'GPU');
      if (refuseGpu) await engines.event((e) => e.op === 'create' && e.delegate === 'CPU');
      assert.equal((await results(page)).length, 1);
      await context.close();
    }
  });

  // Each step of the worker's load starts its time again: only a load that
  // stopped moving is given up.
  test('a load that takes long but moves step by step is waited for', async () => {
    const { context, page, engines } = await open({ worker: { init: 'held' } });
    const held = async () => {
      for (const until = Date.now() + 20000; engines.hangs.length === 0; await new Promise((r) => setTimeout(r, 20))) {
        if (Date.now() > until) throw new Error('the stand-in did not block');
      }
    };
    await startSend(page);
    await held(); // loading the runtime
    await page.clock.runFor(34_000);
    engines.releaseHangs();
    await page.waitForFunction(() => window.tracker.loadingStep === 'runtime');
    await held(); // making the detector
    await page.clock.runFor(34_000);
    let m = await metrics(page);
    assert.deepEqual([m.backend, m.attempts], ['Loading Tasks Vision', []], '68 s into the load, still loading');
    engines.releaseHangs();
    assert.equal(await pending(page), 'done');
    m = await metrics(page);
    assert.deepEqual([m.backend, m.reason], ['MediaPipe Tasks Vision · worker', '']);
    assert.equal((await results(page)).length, 1);
    await context.close();
  });

  test('an init that makes no progress: two timeouts after 35,000 ms, then the main thread', async () => {
    const { context, page, engines } = await open({ worker: { init: 'hang' } });
    await startSend(page);
    await engines.event((e) => e.engine === 'worker' && e.op === 'create');
    await page.clock.runFor(34_999);
    assert.equal((await metrics(page)).backend, 'Loading Tasks Vision');
    assert.deepEqual(await results(page), []);
    await page.clock.runFor(1);
    assert.equal(await pending(page), 'done');
    const m = await metrics(page);
    assert.deepEqual(m.attempts, [`CPU worker initialization: ${WORKER_TIMEOUT}`, `Tasks worker: ${WORKER_TIMEOUT}`]);
    assert.equal(m.reason, `CPU worker initialization: ${WORKER_TIMEOUT} | Tasks worker: ${WORKER_TIMEOUT}`);
    assert.deepEqual([m.backend, m.delegate, m.model], ['MediaPipe Tasks Vision · direct', 'CPU', 'full']);
    const main = await engines.event((e) => e.engine === 'main' && e.op === 'create');
    assert.deepEqual([main.delegate, main.fileSet], ['CPU', 'https://cdn.jsdelivr.net/npm/@mediapipe/tasks-vision@0.10.21/wasm/vision_wasm_internal.wasm']);
    // The main thread stays: no new worker for the next frames.
    assert.equal(await send(page), 'done');
    assert.equal(asked(engines, '/vision_bundle.js'), 1);
    assert.deepEqual((await results(page)).map((r) => r.landmarks), [33, 33]);
    assert.deepEqual(await trackerState(page), { route: 'main', key: 'tasks:CPU:full', failedKey: '', worker: false, main: true, legacy: false, waiters: 0 });
    await context.close();
  });

  test('a worker frame that fails or takes over 5,000 ms moves to the main thread for that frame', async () => {
    for (const [entry, failure] of [[{ error: 'frame broke' }, 'frame broke'], [{ hang: true }, WORKER_TIMEOUT]]) {
      const { context, page, engines } = await open({ worker: { frames: [posed(0), entry] }, main: { frames: [posed(0.1)] } });
      assert.equal(await send(page), 'done');
      await startSend(page);
      if (entry.hang) {
        await page.clock.runFor(4_999);
        assert.equal((await results(page)).length, 1);
        await page.clock.runFor(1);
      }
      assert.equal(await pending(page), 'done');
      assert.deepEqual((await results(page)).map((r) => r.x), [0.4, 0.5], failure);
      const m = await metrics(page);
      assert.deepEqual([m.attempts, m.backend], [[`Tasks worker: ${failure}`], 'MediaPipe Tasks Vision · direct']);
      assert.deepEqual(await trackerState(page), { route: 'main', key: 'tasks:CPU:full', failedKey: '', worker: false, main: true, legacy: false, waiters: 0 });
      engines.releaseHangs();
      await context.close();
    }
  });

  test('a failing main thread pins the compatibility route; Retry (clearing key) starts again from the worker', async () => {
    const { context, page, engines } = await open({ worker: { init: 'fail' }, main: { init: 'fail' }, legacy: { frames: [posed(0.05)] } });
    assert.equal(await send(page), 'done');
    let m = await metrics(page);
    assert.deepEqual(m.attempts, [`CPU worker initialization: ${NO_CREATE}`, `Tasks worker: ${NO_CREATE}`, `Direct CPU: ${NO_CREATE}`]);
    assert.deepEqual([m.backend, m.delegate, m.model], ['MediaPipe Pose · compatibility', 'Legacy runtime', 'full']);
    assert.deepEqual(await trackerState(page), { route: '', key: 'tasks:CPU:full', failedKey: 'tasks:CPU:full', worker: false, main: false, legacy: true, waiters: 0 });
    // Pinned: later frames go straight to the compatibility engine.
    assert.equal(await send(page), 'done');
    assert.deepEqual([asked(engines, '/vision_bundle.js'), asked(engines, '/vision_bundle.mjs'), asked(engines, '/pose.js')], [1, 1, 1]);
    assert.deepEqual((await results(page)).map((r) => [r.landmarks, r.x, r.world]), [[33, 0.45, 33], [33, 0.45, 33]]);

    // Retry once the engine works again.
    engines.configure({ worker: {} });
    await page.evaluate(() => (window.tracker.key = ''));
    assert.equal(await send(page), 'done');
    m = await metrics(page);
    assert.deepEqual([m.attempts, m.reason, m.backend], [[], '', 'MediaPipe Tasks Vision · worker']);
    assert.deepEqual(await trackerState(page), { route: 'worker', key: 'tasks:CPU:full', failedKey: '', worker: true, main: false, legacy: false, waiters: 0 });
    await engines.event((e) => e.engine === 'legacy' && e.op === 'close');
    await context.close();
  });

  test('a main-thread detection that fails later records "Direct CPU inference" and pins the compatibility route', async () => {
    const { context, page } = await open({ worker: { init: 'fail' }, main: {}, legacy: {} });
    assert.equal(await send(page), 'done');
    assert.equal((await metrics(page)).backend, 'MediaPipe Tasks Vision · direct');
    await page.evaluate(() => (globalThis.kinoventFakeMain.detect = 'fail'));
    assert.equal(await send(page), 'done');
    const m = await metrics(page);
    assert.deepEqual(m.attempts.slice(2), ['Direct CPU inference: Stand-in detection failed on this thread']);
    assert.equal(m.backend, 'MediaPipe Pose · compatibility');
    assert.deepEqual(await trackerState(page), { route: 'main', key: 'tasks:CPU:full', failedKey: 'tasks:CPU:full', worker: false, main: false, legacy: true, waiters: 0 });
    assert.equal((await results(page)).length, 2);
    await context.close();
  });

  test('"legacy" sends every frame to the compatibility engine, with the whole options record; a quality change remakes it', async () => {
    const { context, page, engines } = await open({ legacy: {} }, { choice: { engine: 'legacy', delegate: 'GPU' } });
    for (let i = 0; i < 2; i++) assert.equal(await send(page), 'done');
    let m = await metrics(page);
    assert.deepEqual([m.backend, m.delegate, m.model, m.reason], ['MediaPipe Pose · compatibility', 'Legacy runtime', 'full', '']);
    assert.equal(typeof m.inference, 'number');
    const options = () => page.evaluate(() => window.tracker.legacy.options);
    assert.deepEqual(await options(), { modelComplexity: 1, smoothLandmarks: true, enableSegmentation: false, minDetectionConfidence: 0.5, minTrackingConfidence: 0.5 });
    const created = await engines.event((e) => e.engine === 'legacy' && e.op === 'create');
    assert.equal(created.file, 'https://cdn.jsdelivr.net/npm/@mediapipe/pose@0.5.1675469404/pose_solution_packed_assets.data');
    assert.equal(asked(engines, '/vision_bundle.js') + asked(engines, '/vision_bundle.mjs'), 0);

    await page.evaluate(() => window.tracker.setOptions(window.kinoventStudio.pose.poseOptions('accurate')));
    assert.equal(await send(page), 'done');
    m = await metrics(page);
    assert.deepEqual([m.backend, m.model], ['MediaPipe Pose · compatibility', 'heavy']);
    assert.equal((await options()).modelComplexity, 2);
    assert.equal((await trackerState(page)).key, 'legacy:GPU:heavy');
    await engines.event((e) => e.engine === 'legacy' && e.op === 'close');
    assert.equal((await results(page)).length, 3);
    await context.close();
  });

  test('a quality change from "balanced" to "accurate" drops the worker, clears the failures and starts one with "heavy"', async () => {
    const { context, page, engines } = await open({ worker: { frames: [{ error: 'frame broke' }] } });
    assert.equal(await send(page), 'done');
    assert.deepEqual((await metrics(page)).attempts, ['Tasks worker: frame broke']);
    engines.configure({ worker: {} });
    await page.evaluate(() => window.tracker.setOptions(window.kinoventStudio.pose.poseOptions('accurate')));
    assert.equal(await send(page), 'done');
    const m = await metrics(page);
    assert.deepEqual([m.attempts, m.reason, m.backend, m.model], [[], '', 'MediaPipe Tasks Vision · worker', 'heavy']);
    assert.deepEqual(await trackerState(page), { route: 'worker', key: 'tasks:CPU:heavy', failedKey: '', worker: true, main: false, legacy: false, waiters: 0 });
    await engines.event((e) => e.engine === 'worker' && e.op === 'create' && e.model.endsWith('/pose_landmarker_heavy.task'));
    assert.equal(asked(engines, '/vision_bundle.js'), 2);
    await context.close();
  });

  test('a worker reply after its timeout is ignored', async () => {
    const { context, page, engines } = await open({ worker: { frames: [posed(0), { hang: true, pose: posed(0.3) }, posed(0.2)] } });
    assert.equal(await send(page), 'done');
    // A request of its own on the running worker, timed out before the reply.
    await page.evaluate(async () => {
      const bitmap = await createImageBitmap(new ImageData(4, 4));
      const timestamp = window.tracker.nextTimestamp(performance.now());
      window.late = window.tracker.request({ type: 'frame', bitmap, timestamp }, [bitmap], 1000).then(
        (r) => `resolved ${r.id}`,
        (err) => `rejected: ${err.message}`,
      );
    });
    await page.clock.runFor(1000);
    assert.equal(await page.evaluate(() => window.late), `rejected: ${WORKER_TIMEOUT}`);
    engines.releaseHangs();
    // The late reply (request 3) finds no waiter; the next frame gets its own.
    assert.equal(await send(page), 'done');
    const got = await results(page);
    assert.deepEqual(got.map((r) => [r.id, r.x]), [[2, 0.4], [4, 0.6000000000000001]]);
    assert.deepEqual((await metrics(page)).attempts, []);
    assert.equal((await trackerState(page)).waiters, 0);
    await context.close();
  });

  test('a closed tracker never calls back, whatever it was waiting for', async () => {
    const cases = [
      ['worker init', { worker: { init: 'hang' } }, {}, 0],
      ['worker frame', { worker: { frames: [posed(0), { hang: true }] } }, {}, 1],
      // The stand-in answers at once once loaded, so the close comes in the
      // same task as the send, while the engine's script is still loading.
      ['compatibility engine while it loads', { legacy: {} }, { engine: 'legacy' }, 0, true],
    ];
    for (const [name, fake, choice, before, closeAtOnce] of cases) {
      const { context, page, engines } = await open(fake, { choice });
      if (before) assert.equal(await send(page), 'done');
      let backend;
      if (closeAtOnce) {
        backend = (await metrics(page)).backend;
        await page.evaluate(() => {
          void window.send();
          return window.tracker.close();
        });
      } else {
        await startSend(page);
        if (name === 'worker init') await engines.event((e) => e.op === 'create');
        backend = (await metrics(page)).backend;
        await page.evaluate(() => window.tracker.close());
      }
      assert.equal(await pending(page), 'done', name);
      engines.releaseHangs();
      await page.clock.runFor(40_000);
      assert.equal(await send(page), 'done', name);
      assert.equal((await results(page)).length, before, name);
      const state = await trackerState(page);
      assert.deepEqual([state.worker, state.main, state.legacy, state.waiters], [false, false, false, 0], name);
      assert.equal((await metrics(page)).backend, backend, `${name}: metrics untouched after close`);
      assert.equal(await page.evaluate(() => window.tracker.closed), true);
      await context.close();
    }
  });

  test('a compatibility script that cannot be downloaded rejects the frame and is tried again next time', async () => {
    const { context, page, engines } = await open({ legacy: {} }, { choice: { engine: 'legacy' }, missing: ['/pose.js'] });
    for (let i = 1; i <= 2; i++) {
      assert.equal(await send(page), 'rejected: Could not download pose model. Check internet connection.');
      assert.equal(asked(engines, '/pose.js'), i);
      assert.equal(await page.locator('script[src$="/pose.js"]').count(), 0);
    }
    await context.close();
  });
});
