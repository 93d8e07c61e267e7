// The real pose engines' time per frame in Chromium here: the studio page's
// pose tracker on a real photo of a person through the fake camera, once on
// the compatibility engine and once on the Tasks Vision worker ("full"
// model). Prints the first frame (engine and model loading included) and the
// median and 90th percentile of the frames after it.
//
// Needs the studio host ($KV_BUILD/linux/host/Kinovent-core), the photo
// (opencv-doc) and, for the worker, the model fetched by scripts/deps.sh.
// Runs without network (the engines are served from local files) and ends
// on its own: each route has a time limit.
import fs from 'node:fs';
import { realTaskModel, serveEngines } from '../tests/page/lib/engines.mjs';
import { launchPhotoBrowser, PERSON_PHOTO, trackPhoto } from '../tests/page/lib/photo-camera.mjs';
import { skipReason, waitForStudio } from '../tests/page/lib/studio.mjs';
import { startHost } from '../tests/lib/host.mjs';

// KV_BENCH_QUICK (scripts/bench --quick): a few frames only.
const quick = Boolean(process.env.KV_BENCH_QUICK);
const ROUTE_LIMIT_MS = (quick ? 2 : 8) * 60 * 1000;
const ROUTES = [
  { name: 'compatibility engine (MediaPipe Pose, full)', engine: 'legacy', frames: quick ? 3 : 12, needs: null },
  { name: 'Tasks Vision worker (CPU, full)', engine: 'tasks', frames: quick ? 5 : 40, needs: realTaskModel() },
];

const why = skipReason() ?? (fs.existsSync(PERSON_PHOTO) ? null : `no photo at ${PERSON_PHOTO}`);
if (why) {
  console.log(`pose engines: skipped (${why})`);
  process.exit(0);
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const withLimit = (promise, ms) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`no result within ${ms / 1000} s`)), ms).unref())]);

const host = await startHost();
let browser = null;
try {
  browser = await launchPhotoBrowser();
  for (const route of ROUTES) {
    if (route.needs && !fs.existsSync(route.needs)) {
      console.log(`${route.name}: skipped (no ${route.needs}; scripts/deps.sh fetches it)`);
      continue;
    }
    const context = await browser.newContext();
    try {
      await serveEngines(context);
      const page = await context.newPage();
      await page.goto(host.url);
      await waitForStudio(page);
      const out = await withLimit(page.evaluate(trackPhoto, { engine: route.engine, delegate: 'CPU', tries: route.frames + 20, frames: route.frames }), ROUTE_LIMIT_MS);
      const [first, ...rest] = out.times;
      const sorted = rest.sort((a, b) => a - b);
      const pose = out.landmarks?.length === 33 ? 'pose found' : 'NO POSE';
      const then = sorted.length
        ? `then median ${percentile(sorted, 50).toFixed(0)} ms, p90 ${percentile(sorted, 90).toFixed(0)} ms per frame over ${sorted.length} frames`
        : 'no further frames';
      console.log(`${route.name}: first frame ${(first / 1000).toFixed(1)} s; ${then} (${out.metrics.backend}; ${pose})`);
    } catch (err) {
      console.log(`${route.name}: failed: ${err.message.split('\n')[0]}`);
    } finally {
      await context.close().catch(() => {});
    }
  }
} finally {
  await browser?.close();
  await host.stop();
}
