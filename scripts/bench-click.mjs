// A click's response while the camera coach counts, on each route the pose
// tracker can take: the real engines (served from local files) on a real
// photo of a person as Chromium's fake camera, a session open and its first
// exercise running. "+ rep" is clicked through the browser's input pipeline
// every 250-450 ms; a click's response is the time from the input event's
// creation to the first animation frame after its handler, so it includes
// the wait behind the engine on the page's thread. Prints per route the
// median, 95th percentile and worst response and the pose results a second.
// The goal is a p95 of at most 100 ms (on a machine kept busy by other work,
// which this script does not make).
//
// Routes: the Tasks Vision worker; Tasks Vision on the page's thread (the
// worker's bundle withheld, as when the worker fails); the compatibility
// engine (not with KV_BENCH_QUICK).
//   node scripts/bench-click.mjs   (needs the studio host built and the
//   model fetched by scripts/deps.sh; run in a private network)
import fs from 'node:fs';
import { realTaskModel, serveEngines } from '../tests/page/lib/engines.mjs';
import { launchPhotoBrowser, PERSON_PHOTO } from '../tests/page/lib/photo-camera.mjs';
import { skipReason, waitForStudio } from '../tests/page/lib/studio.mjs';
import { startHost } from '../tests/lib/host.mjs';

const quick = Boolean(process.env.KV_BENCH_QUICK);
const CLICKS = quick ? 12 : 60;
// Per route, for the engine to load; a route that does not is reported, as
// the pose benchmark does, and the others still run.
const LOAD_LIMIT_MS = (quick ? 150 : 300) * 1000;
const ROUTES = [
  { name: 'Tasks Vision worker', engine: 'tasks', backend: 'MediaPipe Tasks Vision · worker' },
  { name: 'Tasks Vision on the page thread', engine: 'tasks', backend: 'MediaPipe Tasks Vision · direct', missing: ['/vision_bundle.js'] },
  ...(quick ? [] : [{ name: 'compatibility engine', engine: 'legacy', backend: 'MediaPipe Pose · compatibility' }]),
];

const why = skipReason() ?? (fs.existsSync(PERSON_PHOTO) ? null : `no photo at ${PERSON_PHOTO}`) ?? (fs.existsSync(realTaskModel()) ? null : `no model at ${realTaskModel()}`);
if (why) {
  console.log(`click response: skipped (${why})`);
  process.exit(0);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

// In the page: each "+ rep" click's response into window.responses.
function measureClicks() {
  window.responses = [];
  document.getElementById('repPlus').addEventListener('click', (event) => {
    const created = event.timeStamp;
    requestAnimationFrame(() => window.responses.push(performance.now() - created));
  });
}

// In the page: the engine choice, the quality whose model is served
// ("balanced": full), a running exercise and the camera on.
function startCounting(engine) {
  for (const [id, value] of [['poseBackend', engine], ['trackingQuality', 'balanced']]) {
    const select = document.getElementById(id);
    select.value = value;
    select.dispatchEvent(new Event('change'));
  }
  document.getElementById('startTop').click();
  document.getElementById('startExercise').click();
  document.getElementById('cameraToggle').click();
}

async function measure(browser, url, route) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  try {
    await serveEngines(context, { missing: route.missing ?? [] });
    await context.grantPermissions(['camera'], { origin: url });
    const page = await context.newPage();
    await page.goto(url);
    await waitForStudio(page);
    await page.evaluate(startCounting, route.engine);
    // Counting has begun once a few pose results came in.
    await page.waitForFunction(() => window.kinoventStudio.pose.trackerMetrics.frames >= 3, null, { timeout: LOAD_LIMIT_MS });
    const { backend, reason } = await page.evaluate(() => window.kinoventStudio.pose.trackerMetrics);
    await page.evaluate(measureClicks);
    const counted = () => page.evaluate(() => window.kinoventStudio.pose.trackerMetrics.frames);
    const began = Date.now();
    const before = await counted();
    for (let i = 0; i < CLICKS; i++) {
      await pause(250 + Math.random() * 200);
      const box = await page.locator('#repPlus').boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    }
    await page.waitForFunction((n) => window.responses.length >= n, CLICKS, { timeout: 60000 });
    const poses = (await counted()) - before;
    const seconds = (Date.now() - began) / 1000;
    const sorted = (await page.evaluate(() => window.responses)).sort((a, b) => a - b);
    const note = backend === route.backend ? '' : ` (ran on ${backend}: ${reason})`;
    console.log(
      `${route.name}: click response p50 ${percentile(sorted, 50).toFixed(0)} ms, p95 ${percentile(sorted, 95).toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms over ${sorted.length} clicks; ${(poses / seconds).toFixed(1)} pose results/s${note}`,
    );
  } catch (err) {
    console.log(`${route.name}: failed: ${err.message.split('\n')[0]}`);
  } finally {
    await context.close().catch(() => {});
  }
}

const host = await startHost();
let browser = null;
try {
  browser = await launchPhotoBrowser();
  for (const route of ROUTES) await measure(browser, host.url, route);
  console.log('goal: p95 at most 100 ms on each route');
} finally {
  await browser?.close();
  await host.stop();
}
