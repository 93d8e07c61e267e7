// The page's own work per pose result: the whole per-result flow (counting,
// status lines, session updates, the pose-result listeners) for synthetic
// sequences of every counted exercise, in headless Chromium, the pose engine
// excluded. Prints the median and 99th percentile per result and the mean.
// Chromium coarsens its page clock to 0.1 ms, so single figures below that
// show as 0.0 or 0.1; the mean comes from whole runs and is exact.
//   node scripts/bench-pose-flow.mjs   (needs the studio host built; run in a private network)
//   KV_BENCH_QUICK=1: three exercises, two cycles each
import { EXERCISES, sequence } from '../tests/lib/synthetic-landmarks.mjs';
import { replayInPage } from '../tests/page/lib/replay.mjs';
import { launchBrowser, openStudio, skipReason } from '../tests/page/lib/studio.mjs';
import { startHost } from '../tests/lib/host.mjs';

const missing = skipReason();
if (missing) {
  console.log(`pose-result flow: skipped (${missing})`);
  process.exit(0);
}
const host = await startHost();
const browser = await launchBrowser();
try {
  const { context, page } = await openStudio(browser, host.url);
  const spent = [];
  // One warm-up pass, then the measured ones.
  await replayInPage(page, sequence('Squats', { cycles: 2, fps: 30 }));
  const quick = process.env.KV_BENCH_QUICK === '1';
  const exercises = quick ? EXERCISES.slice(0, 3) : EXERCISES;
  for (const ex of exercises) {
    const out = await replayInPage(page, sequence(ex.name, { cycles: quick ? 2 : 4, fps: 30, noise: 2, seed: 7 }), { timings: true });
    spent.push(...out.spent);
  }
  await context.close();
  spent.sort((a, b) => a - b);
  const at = (q) => spent[Math.min(spent.length - 1, Math.floor(q * spent.length))];
  const mean = spent.reduce((a, b) => a + b, 0) / spent.length;
  console.log(`pose-result flow in Chromium (engine excluded): ${spent.length} results of ${exercises.length} exercises`);
  console.log(`median ${at(0.5).toFixed(2)} ms · p99 ${at(0.99).toFixed(2)} ms · mean ${mean.toFixed(3)} ms · max ${spent.at(-1).toFixed(2)} ms (target: median ≤ 0.3 ms)`);
} finally {
  await browser.close();
  await host.stop();
}
