// Counting on real people exercising (landmark recordings with hand-checked
// counts: tests/fixtures/real-motion, and ../shared/real-motion when
// present), every case replayed through the studio page's per-result flow in
// headless Chromium, the pose engine excluded. Prints per case the truth and
// the count, the totals (exact, within one, mean absolute error), the same
// per exercise, and the page's time per result on these recordings.
//   node scripts/bench-real-motion.mjs   (needs the studio host built; run in a private network)
//   KV_BENCH_QUICK=1: the first case of each exercise
import fs from 'node:fs';
import { realMotion } from '../tests/lib/real-motion.mjs';
import { replayInPage } from '../tests/page/lib/replay.mjs';
import { launchBrowser, openStudio, skipReason } from '../tests/page/lib/studio.mjs';
import { startHost } from '../tests/lib/host.mjs';

const missing = skipReason();
if (missing) {
  console.log(`real-motion counting: skipped (${missing})`);
  process.exit(0);
}

const { committed, shared } = realMotion();
let cases = [...committed, ...(shared ?? [])];
if (process.env.KV_BENCH_QUICK === '1') cases = cases.filter((c, i) => cases.findIndex((other) => other.exercise === c.exercise) === i);

const host = await startHost();
const browser = await launchBrowser();
const rows = [];
const spent = [];
try {
  const { context, page } = await openStudio(browser, host.url);
  for (const { name, file, exercise, reps } of cases) {
    const seq = JSON.parse(fs.readFileSync(file, 'utf8'));
    const out = await replayInPage(page, seq, { timings: true });
    spent.push(...out.spent);
    rows.push({ name, exercise, truth: reps, got: out.reps });
  }
  await context.close();
} finally {
  await browser.close();
  await host.stop();
}

const summary = (list) => {
  const errors = list.map((r) => Math.abs(r.got - r.truth));
  const mae = errors.reduce((a, b) => a + b, 0) / list.length;
  return `${errors.filter((e) => e === 0).length}/${list.length} exact, ${errors.filter((e) => e <= 1).length}/${list.length} within one, mean absolute error ${mae.toFixed(2)}`;
};
const width = Math.max(...rows.map((r) => r.name.length));
console.log(`counting on real motion: ${rows.length} recorded sets (${shared ? 'kept here and shared' : 'kept here; no shared recordings'}), the page's flow in Chromium`);
for (const r of rows) console.log(`${r.name.padEnd(width)}  truth ${String(r.truth).padStart(2)}  counted ${String(r.got).padStart(2)}`);
console.log(`all: ${summary(rows)}`);
for (const exercise of [...new Set(rows.map((r) => r.exercise))]) {
  console.log(`  ${exercise}: ${summary(rows.filter((r) => r.exercise === exercise))}`);
}
spent.sort((a, b) => a - b);
const at = (q) => spent[Math.min(spent.length - 1, Math.floor(q * spent.length))];
const mean = spent.reduce((a, b) => a + b, 0) / spent.length;
console.log(`per result (engine excluded): median ${at(0.5).toFixed(2)} ms · p99 ${at(0.99).toFixed(2)} ms · mean ${mean.toFixed(3)} ms over ${spent.length} results (target: median ≤ 0.3 ms)`);
