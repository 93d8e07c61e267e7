// Years of history in the studio page: with 5,000 full 42-exercise sessions
// stored (500 with --quick), the reload until the page is ready (the history
// read) against the reload with an empty history, the History screen's
// opening (list and report drawn, up to the next frame), and one deletion
// and its undo (up to the notice that says so), as medians.
//
// Chromium with a profile on disk, so the history database is a real one;
// the built page is served by request interception, as bench-page.mjs does.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const QUICK = process.env.KV_BENCH_QUICK === '1';
const SESSIONS = QUICK ? 500 : 5000;
const RUNS = Number(process.env.KV_BENCH_BROWSER_RUNS || 5);

function builtPage() {
  const gen = path.join(process.env.KV_BUILD ? path.resolve(process.env.KV_BUILD) : path.join(root, 'build'), 'linux/gen');
  if (fs.existsSync(path.join(gen, 'studio.html'))) return gen;
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-bench-history-'));
  execFileSync(process.execPath, [path.join(root, 'packaging/build-page.mjs'), out], { stdio: 'inherit' });
  return out;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;

const html = fs.readFileSync(path.join(builtPage(), 'studio.html'), 'utf8');
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-bench-profile-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1440, height: 900 },
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  const origin = 'http://localhost:9/'; // a secure context, never contacted
  await page.route('**/*', (route) =>
    route.request().url() === origin ? route.fulfill({ contentType: 'text/html; charset=utf-8', body: html }) : route.fulfill({ status: 404, body: '' }),
  );
  const ready = () =>
    page.waitForFunction(() => window.kinoventStudio && document.querySelectorAll('#exerciseList canvas').length > 0 && document.documentElement.dataset.history === 'ready', null, {
      timeout: 300_000,
    });
  await page.goto(origin);
  await ready();

  // From the reload's start to a ready page with its history read.
  async function reloads() {
    const times = [];
    for (let i = 0; i < RUNS + 1; i++) {
      const start = performance.now();
      await page.reload();
      await ready();
      if (i > 0) times.push(performance.now() - start); // the first warms the caches
    }
    return median(times);
  }
  const empty = await reloads();

  // Full sessions as the session engine writes them: 42 results, each with
  // its heart-rate summary, and the plan list.
  await page.evaluate(async (count) => {
    const names = ['Jumping jacks', 'Bodyweight squats', 'Push-ups', 'Plank', 'Lunges', 'Burpees', 'Mountain climbers', 'Sit-ups'];
    const stages = ['Warm-up', 'Main circuit', 'Finisher', 'Cool-down'];
    const stageOf = (i) => (i < 5 ? 0 : i < 29 ? 1 : i < 37 ? 2 : 3);
    const t0 = Date.UTC(2020, 0, 1, 7);
    const records = [];
    for (let n = 0; n < count; n++) {
      const started = t0 + n * 86_400_000;
      const results = Array.from({ length: 42 }, (_, i) => ({
        index: i,
        stage: stages[stageOf(i)],
        round: stageOf(i) === 1 ? Math.floor((i - 5) / 8) + 1 : 1,
        name: names[i % names.length],
        target: i % 4 === 3 ? '45 sec' : `${10 + (i % 7)} reps`,
        ms: 30_000 + ((n * 7 + i * 13) % 20_000),
        status: i % 11 === 10 ? 'Skipped' : 'Finished',
        reps: 10 + (i % 7),
        completionSource: ['manual', 'camera', 'voice', 'timer'][i % 4],
        heartRate: { average: 120 + (i % 20), max: 150 + (i % 15), min: 95 + (i % 10), samples: 12 + (i % 5) },
      }));
      const active = results.reduce((s, r) => s + r.ms, 0);
      records.push({
        id: `${started}-bench${n}`,
        started,
        ended: started + 3_000_000,
        rounds: 3,
        config: { preset: 'standard', rounds: 3, finishers: 2, targets: {}, continuous: true, autoNext: false },
        phasePlanned: [5, 24, 8, 5],
        planSummary: results.map((r) => ({ si: stages.indexOf(r.stage), r: r.round - 1, name: r.name, target: r.target })),
        total: 3_000_000,
        active,
        rest: 3_000_000 - active,
        planned: 42,
        records: results,
        heartRate: { average: 128, max: 171, min: 92, samples: 620 },
      });
    }
    await window.kinoventStudio.history.replace(records);
  }, SESSIONS);
  const size = await page.evaluate(async () => (await navigator.storage.estimate()).usage);
  const full = await reloads();
  console.log(`sessions stored: ${SESSIONS.toLocaleString('en-US')} full 42-exercise sessions (${(size / 1048576).toFixed(1)} MiB in the browser's storage)`);
  console.log(`reload to ready, empty history: ${ms(empty)}`);
  console.log(`reload to ready, ${SESSIONS.toLocaleString('en-US')} sessions: ${ms(full)}`);
  console.log(`reload to ready with ${SESSIONS.toLocaleString('en-US')} sessions: ${(full / empty).toFixed(2)} x the empty history's (goal at most 1.5 x)`);

  // Runs one step in the page and times it up to the frame after what it waits for.
  const timed = (step) =>
    page.evaluate(async (step) => {
      const $ = (id) => document.getElementById(id);
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
      const until = async (ok) => {
        while (!ok()) await new Promise((resolve) => setTimeout(resolve, 0));
      };
      let start;
      if (step === 'open') {
        window.kinoventStudio.studioNavigate('plan');
        $('report').replaceChildren();
        $('historyList').replaceChildren();
        await frame();
        start = performance.now();
        window.kinoventStudio.studioNavigate('history');
        await until(() => $('report').querySelector('.reportsummary') && $('historyList').querySelector('.historyrow'));
      } else {
        const said = step === 'delete' ? 'Saved workout deleted.' : 'Workout restored.';
        $('historyNoticeText').textContent = '';
        start = performance.now();
        if (step === 'delete') $('historyList').querySelector('.historyrow .danger').click();
        else $('undoHistory').click();
        await until(() => $('historyNoticeText').textContent === said);
      }
      await frame();
      return performance.now() - start;
    }, step);
  const open = [];
  const del = [];
  const undo = [];
  for (let i = 0; i < RUNS + 1; i++) {
    const o = await timed('open');
    const d = await timed('delete');
    const u = await timed('undo');
    if (i === 0) continue;
    open.push(o);
    del.push(d);
    undo.push(u);
  }
  console.log(`History screen open with ${SESSIONS.toLocaleString('en-US')} sessions: ${ms(median(open))} (goal at most 200 ms)`);
  console.log(`delete one session: ${ms(median(del))}; undo: ${ms(median(undo))} (goal at most 100 ms each)`);
} finally {
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
