// Helpers for the training, history and coach browser tests: a studio page
// under a controlled clock (playwright's page.clock), stored sessions and
// history records made to measure, and downloads read back as bytes.
import fs from 'node:fs';
import { loadStudio, pageErrors } from './studio.mjs';

export const T0 = Date.UTC(2025, 2, 10, 9, 0, 0);
export const KEY = {
  active: 'lumaret-studio-active-v2',
  history: 'lumaret-studio-history-v2',
  config: 'lumaret-studio-config-v3',
  prefs: 'lumaret-studio-v1-prefs',
  calendar: 'lumaret-studio-v1-calendar',
  timedAuto: 'lumaret-timedAuto',
};

// Opens the studio with the page clock installed at T0 and then paused, so
// time only moves when a test says so. storage: key -> text set before the
// studio starts. init: a script run before the page's own.
export async function openClocked(browser, url, { storage, init, viewport = { width: 1440, height: 900 } } = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  await context.clock.install({ time: T0 });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = pageErrors(page);
  const dialogs = [];
  page.on('dialog', async (d) => {
    dialogs.push(`${d.type()}: ${d.message()}`);
    await (page.declineNext ? d.dismiss() : d.accept());
    page.declineNext = false;
  });
  await loadStudio(page, url, storage);
  // A minute after T0, or a little later when loading took longer than that
  // on a busy machine (the clock cannot go back).
  for (let ahead = 2000; ; ahead *= 4) {
    const at = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(Math.max(T0 + 60_000, at + ahead));
      break;
    } catch (err) {
      if (!/past/.test(err.message) || ahead > 600_000) throw err;
    }
  }
  return { context, page, errors, dialogs };
}

export const text = (page, id) => page.locator(`#${id}`).textContent();
export const stored = async (page, key) => JSON.parse(await page.evaluate((k) => localStorage.getItem(k), key));
// The history records as the page stores them, newest first (an empty list
// before the page made its database).
export const storedHistory = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('lumaret-studio-history');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains('sessions')) {
            db.close();
            resolve([]);
            return;
          }
          const all = db.transaction('sessions').objectStore('sessions').index('started').getAll();
          all.onerror = () => reject(all.error);
          all.onsuccess = () => {
            db.close();
            resolve(all.result.reverse());
          };
        };
      }),
  );
// Waits (30 s at most) until the stored history passes ok; returns it.
export async function historyWhen(page, ok) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const list = await storedHistory(page);
    if (ok(list)) return list;
    if (Date.now() > deadline) throw new Error(`the stored history never passed the check: ${JSON.stringify(list.map((r) => r.id))}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
// Waits until the element with id shows text.
export const waitText = (page, id, expected) => page.waitForFunction(([i, t]) => document.getElementById(i)?.textContent === t, [id, expected]);
export const now = (page) => page.evaluate(() => Date.now());
export const visible = (page, id) => page.locator(`#${id}`).isVisible();

// A stored unfinished session at plan position index, under the given
// configuration (a preset record as the page stores it).
export function storedSession({ rounds = 3, config, index = 0, records = [], started = T0, acc = 0, activeSince = 0, lastSaved } = {}) {
  const session = { id: `${started}-test`, rounds, config, index, records, started, acc, activeSince, coachCount: 0, hrSamples: [] };
  if (lastSaved !== undefined) session.lastSaved = lastSaved;
  return JSON.stringify(session);
}

export const standardConfig = { preset: 'standard', rounds: 3, finishers: 2, targets: {}, continuous: true, autoNext: false };

// A finished-session record with results (name, status, ms, reps ...).
export function historyRecord(id, started, results, extra = {}) {
  const records = results.map((r, i) => ({ index: i, stage: 'Warm-up', round: 1, target: '10 reps', ms: 0, reps: 0, completionSource: 'manual', heartRate: null, ...r }));
  const active = records.reduce((s, r) => s + r.ms, 0);
  return { id, started, ended: started + 600000, rounds: 3, config: standardConfig, total: 600000, active, rest: 600000 - active, planned: 42, records, heartRate: null, ...extra };
}

// A full 42-exercise session as the session engine writes it (about 10 K
// characters), for large histories.
export function fullRecord(id, started) {
  const stages = ['Warm-up', 'Main circuit', 'Finisher', 'Cool-down'];
  const stageOf = (i) => (i < 5 ? 0 : i < 29 ? 1 : i < 37 ? 2 : 3);
  const results = Array.from({ length: 42 }, (_, i) => ({
    name: ['Jumping jacks', 'Bodyweight squats', 'Push-ups', 'Plank', 'Lunges', 'Burpees'][i % 6],
    stage: stages[stageOf(i)],
    round: stageOf(i) === 1 ? Math.floor((i - 5) / 8) + 1 : 1,
    target: `${10 + (i % 7)} reps`,
    ms: 30_000 + i * 100,
    status: i % 9 === 8 ? 'Skipped' : 'Finished',
    reps: 10 + (i % 7),
    completionSource: ['manual', 'camera', 'voice', 'timer'][i % 4],
    heartRate: { average: 120 + (i % 20), max: 150 + (i % 15), min: 95, samples: 12 },
  }));
  const active = results.reduce((sum, r) => sum + r.ms, 0);
  const extra = { phasePlanned: [5, 24, 8, 5], total: 3_000_000, rest: 3_000_000 - active, heartRate: { average: 128, max: 171, min: 92, samples: 620 } };
  const record = historyRecord(id, started, results, extra);
  record.planSummary = results.map((r) => ({ si: stages.indexOf(r.stage), r: r.round - 1, name: r.name, target: r.target }));
  return record;
}

export async function download(page, click) {
  const [file] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
}
