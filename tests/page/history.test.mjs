// History, CSV, calendar, analytics and backup through the page, with the
// page clock under control: delete and undo with the 15 s notice, the CSV
// download's bytes, a backup restored into a fresh profile, and the
// restore refusals.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { csvText } from '../../page/workouts/csv.js';
import { skipReason, useStudio, waitForStudio } from './lib/studio.mjs';
import { KEY, T0, download, historyRecord, openClocked, stored, historyWhen, storedHistory, waitText, storedSession, standardConfig, text, visible } from './lib/training.mjs';

const DAY = 86_400_000;
const records = [
  historyRecord('c', T0 - 1 * DAY, [{ name: 'Squats', status: 'Finished', ms: 65432, reps: 25, completionSource: 'camera' }, { name: 'Plank "hold"', status: 'Skipped', ms: 0 }]),
  historyRecord('b', T0 - 2 * DAY, []),
  historyRecord('a', T0 - 3 * DAY, [{ name: 'Burpees', status: 'Partial', ms: 12000 }]),
];

describe('history, CSV and backup', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  const heading = (page) => page.locator('#report .reportsummary .eyebrow').textContent();
  const ids = (page) => page.locator('#historyList .historyrow').evaluateAll((rows) => rows.map((r) => r.dataset.id));
  const storedIds = async (page) => (await storedHistory(page)).map((r) => r.id);
  // The list is drawn anew once a change was stored: wait for the rows, then
  // read what is stored.
  const expectIds = async (page, expected) => {
    await page.waitForFunction((want) => [...document.querySelectorAll('#historyList .historyrow')].map((r) => r.dataset.id).join() === want.join(), expected);
    assert.deepEqual(await storedIds(page), expected);
  };

  test('delete, undo, only the latest undo, and the 15 s expiry', async () => {
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.history]: JSON.stringify(records) } });
    // The list older versions kept in localStorage moved into the database.
    assert.deepEqual(await storedHistory(page), records);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEY.history), null);
    await page.click('#navHistory');
    assert.deepEqual(await ids(page), ['c', 'b', 'a']);
    const reportTitle = () => page.locator('#report .reportsummary h2').textContent();
    const first = await reportTitle();
    // Delete the record shown: the next older one is shown.
    await page.locator('#historyList .historyrow[data-id="c"] .danger').click();
    await waitText(page, 'historyNoticeText', 'Saved workout deleted.');
    await expectIds(page, ['b', 'a']);
    assert.notEqual(await reportTitle(), first);
    assert.match(await page.locator('#report .completion').textContent(), /0\/42/);
    await page.click('#undoHistory');
    await waitText(page, 'historyNoticeText', 'Workout restored.');
    assert.equal(await visible(page, 'undoHistory'), false);
    await expectIds(page, ['c', 'b', 'a']);
    assert.equal(await reportTitle(), first);
    // Two deletions: Undo restores only the second.
    await page.locator('#historyList .historyrow[data-id="a"] .danger').click();
    await expectIds(page, ['c', 'b']);
    await page.locator('#historyList .historyrow[data-id="b"] .danger').click();
    await expectIds(page, ['c']);
    await page.click('#undoHistory');
    await expectIds(page, ['c', 'b']);
    // The notice hides itself 15 s after it was last shown, taking Undo with it.
    await page.locator('#historyList .historyrow[data-id="b"] .danger').click();
    await waitText(page, 'historyNoticeText', 'Saved workout deleted.');
    await page.clock.runFor(14_900);
    assert.equal(await visible(page, 'historyNotice'), true);
    await page.clock.runFor(200);
    assert.equal(await visible(page, 'historyNotice'), false);
    await expectIds(page, ['c']);
    // Deleting the last record.
    await page.locator('#historyList .historyrow[data-id="c"] .danger').click();
    await page.locator('#historyList .historyrow').first().waitFor({ state: 'detached' });
    assert.equal(await page.locator('#report h2').textContent(), 'No sessions yet');
    assert.equal(await page.locator('#historyList').textContent(), 'No saved workouts.');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('"Delete" by double click or from the keyboard deletes one record, and Undo brings it back', async () => {
    const five = ['e', 'd', 'c', 'b', 'a'].map((id, i) => historyRecord(id, T0 - (i + 1) * DAY, []));
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.history]: JSON.stringify(five) } });
    await page.click('#navHistory');
    // The list keeps its place on screen, so another row's "Delete" comes
    // under the pointer before the second click.
    await page.locator('#historyList .historyrow[data-id="c"] .danger').dblclick();
    await expectIds(page, ['e', 'd', 'b', 'a']);
    await page.click('#undoHistory');
    await expectIds(page, ['e', 'd', 'c', 'b', 'a']);
    // From the keyboard: Undo, at the end of the page, takes the focus, and
    // gives it back to the restored row.
    const focused = () => page.evaluate(() => `${document.activeElement.closest('.historyrow')?.dataset.id ?? ''} ${document.activeElement.textContent}`);
    await page.locator('#historyList .historyrow[data-id="b"] .danger').focus();
    await page.keyboard.press('Enter');
    await expectIds(page, ['e', 'd', 'c', 'a']);
    assert.equal(await focused(), ' Undo');
    await page.keyboard.press('Enter');
    await expectIds(page, ['e', 'd', 'c', 'b', 'a']);
    assert.equal(await focused(), 'b Delete');
    // Undo left alone: when the notice hides, the focus goes back to the
    // row that took the deleted one's place.
    await page.keyboard.press('Enter');
    await expectIds(page, ['e', 'd', 'c', 'a']);
    assert.equal(await focused(), ' Undo');
    await page.clock.runFor(15_100);
    assert.equal(await visible(page, 'historyNotice'), false);
    assert.equal(await focused(), 'a View report');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the list stays in place on screen when a record is deleted', async () => {
    const many = Array.from({ length: 30 }, (_, i) => historyRecord(`r${i}`, T0 - i * DAY, []));
    const { context, page } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.history]: JSON.stringify(many) }, viewport: { width: 1000, height: 700 } });
    await page.click('#navHistory');
    // Show a record far down the list, then delete it from where it stands:
    // the report above the list is redrawn for the next record.
    await page.locator('#historyList .historyrow[data-id="r10"] button').first().click();
    await page.locator('#historyList .historyrow[data-id="r10"] .danger').scrollIntoViewIfNeeded();
    const before = await page.locator('#historyList').evaluate((l) => l.getBoundingClientRect().top);
    assert.ok(before < 0, 'the list starts above the window');
    await page.locator('#historyList .historyrow[data-id="r10"] .danger').click();
    await waitText(page, 'historyNoticeText', 'Saved workout deleted.');
    assert.match(await page.locator('#report .reportsummary h2').textContent(), /./);
    const after = await page.locator('#historyList').evaluate((l) => l.getBoundingClientRect().top);
    assert.ok(Math.abs(after - before) <= 1, `list moved from ${before} to ${after}`);
    await context.close();
  });

  test('"View report" far down the list brings that report into view, with the focus on it', async () => {
    const many = Array.from({ length: 30 }, (_, i) => historyRecord(`r${i}`, T0 - i * DAY, [], { planned: i + 1 }));
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.history]: JSON.stringify(many) }, viewport: { width: 1000, height: 700 } });
    await page.click('#navHistory');
    await page.locator('#historyList .historyrow[data-id="r20"] button').first().click();
    await page.waitForFunction(() => document.activeElement.closest('#report .reportsummary') !== null);
    assert.match(await page.locator('#report .completion').textContent(), /0\/21/);
    const shown = await page.locator('#report .reportsummary').evaluate((p) => ({ top: p.getBoundingClientRect().top, height: innerHeight }));
    assert.ok(shown.top >= 0 && shown.top < shown.height / 2, `report at ${shown.top} px of ${shown.height}`);
    assert.equal(await page.evaluate(() => document.activeElement.closest('#report .reportsummary') !== null), true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('CSV download: name, type and bytes', async () => {
    const { context, page } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.history]: JSON.stringify(records) } });
    await page.click('#navHistory');
    const all = await download(page, () => page.click('#exportAll'));
    assert.equal(all.name, 'lumaret-workout-history.csv');
    assert.equal(all.bytes.toString('utf8'), csvText(records));
    const lines = all.bytes.toString('utf8').split('\r\n');
    assert.equal(lines.length, 1 + 2 + 1 + 1);
    assert.match(lines[1], /"65\.43","Finished","25","camera"$/);
    assert.match(lines[2], /"Plank ""hold""","10 reps","0\.00","Skipped","0","manual"$/);
    assert.equal(lines[3].split('","').length, 10);
    assert.equal(all.bytes[0], 0x22, 'no byte-order mark');
    const one = await download(page, () => page.click('#exportOne'));
    assert.equal(one.bytes.toString('utf8'), csvText([records[0]]));
    await context.close();
  });

  test('difficulty rating, report texts from storage stay text', async () => {
    const hostile = historyRecord('x', T0 - DAY, [{ name: '<img src=x onerror="window.pwned=1">', status: 'Finished', ms: 1000 }]);
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.history]: JSON.stringify([hostile]) } });
    await page.click('#navHistory');
    assert.equal(await page.locator('#report img').count(), 0);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    await page.selectOption('#difficulty', 'hard');
    await historyWhen(page, (list) => list[0].difficulty === 'hard');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('calendar: save a custom day, change the plan, load it back', async () => {
    const { context, page } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.history]: JSON.stringify(records) } });
    await page.click('#planCards [data-plan="easy"]');
    await page.click('#planCards [data-plan="custom"]');
    await page.click('#navCalendar');
    assert.deepEqual(await page.locator('#calGrid .calhead').allTextContents(), ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']);
    assert.equal(await text(page, 'calDayTitle'), '2025-03-10');
    assert.equal(await page.locator('#calGrid .calblank').count(), 5, 'March 2025 begins on a Saturday');
    await page.selectOption('#calPlan', 'custom');
    await page.click('#calSave');
    assert.deepEqual(Object.keys(await stored(page, KEY.calendar)), ['2025-03-10']);
    assert.equal((await stored(page, KEY.calendar))['2025-03-10'].config.rounds, 1);
    assert.equal(await page.locator('#calGrid .calday.selected .calplan').textContent(), 'Custom');
    // From the keyboard: the grid is drawn anew and the focus stays on the chosen day.
    await page.locator('#calGrid .calday[data-date="2025-03-09"]').focus();
    await page.keyboard.press('Enter');
    assert.equal(await text(page, 'calDetail'), '1 saved workout on this day.');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.date), '2025-03-09');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.date), '2025-03-10');
    await page.click('#navHome');
    await page.click('#planCards [data-plan="advanced"]');
    await page.click('#navCalendar');
    await page.click('#calLoad');
    assert.equal(await text(page, 'calStatus'), 'Select a training plan first.');
    await page.locator('#calGrid .calday[data-date="2025-03-10"]').click();
    await page.click('#calLoad');
    assert.equal(await visible(page, 'plan'), true);
    const config = await stored(page, KEY.config);
    assert.deepEqual([config.preset, config.rounds, config.finishers, config.targets['1:1']], ['custom', 1, 1, 9]);
    await context.close();
  });

  test('analytics tiles and the suggested plan', async () => {
    const easyDone = (id, day) => ({
      ...historyRecord(id, T0 - day * DAY, Array.from({ length: 10 }, () => ({ name: 'Squats', status: 'Finished', ms: 60000, reps: 20 }))),
      planned: 10,
      difficulty: 'easy',
    });
    const list = [easyDone('3', 1), easyDone('2', 2), easyDone('1', 40)];
    const { context, page } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.history]: JSON.stringify(list) } });
    await page.click('#navAnalytics');
    const tiles = await page.locator('#analyticsStats .figure').evaluateAll((t) => t.map((x) => x.innerText.replace('\n', ': ')));
    assert.deepEqual(tiles, ['Saved sessions: 2', 'Active training: 20:00', 'Completed sets: 20', 'Logged repetitions: 400', 'Completion: 100%', 'Workout days: 2', 'Avg. recorded BPM: —', 'Peak recorded BPM: —']);
    await page.selectOption('#analyticsRange', '36500');
    assert.match(await page.locator('#analyticsStats .figure').first().innerText(), /3$/);
    assert.equal(await page.locator('#analyticsChart .chartrow').count(), 3);
    assert.equal(await text(page, 'adaptiveAdvice'), 'Three well-completed sessions rated easy. If recovered, consider Advanced.');
    await page.click('#applySuggestion');
    assert.equal(await visible(page, 'plan'), true);
    assert.equal((await stored(page, KEY.config)).preset, 'advanced');
    await context.close();
  });

  test('a double click on "Load plan" or "Use suggested plan" loads that plan, wherever its second click lands', async () => {
    const easyDone = (id, day) => ({ ...historyRecord(id, T0 - day * DAY, [{ name: 'Squats', status: 'Finished', ms: 60000 }]), planned: 1, difficulty: 'easy' });
    const storage = { [KEY.calendar]: JSON.stringify({ '2025-03-10': { plan: 'easy' } }), [KEY.history]: JSON.stringify([easyDone('3', 1), easyDone('2', 2), easyDone('1', 3)]) };
    // Both open home, where a plan card may now stand under the pointer.
    const init = () => document.addEventListener('click', (e) => e.detail > 1 && (window.secondClicks = (window.secondClicks ?? 0) + 1), true);
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage, init, viewport: { width: 1000, height: 700 } });
    for (const [nav, id, preset] of [['navCalendar', 'calLoad', 'easy'], ['navAnalytics', 'applySuggestion', 'advanced']]) {
      await page.click(`#${nav}`);
      await page.locator(`#${id}`).dblclick();
      assert.equal(await visible(page, 'plan'), true, id);
      assert.equal((await stored(page, KEY.config)).preset, preset, id);
    }
    assert.equal(await page.evaluate(() => window.secondClicks), undefined, 'no second click reached the page');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('backup export, restore into a fresh profile, and the refusals', async () => {
    const prefs = JSON.stringify({ speak: false, rate: '1.2', extra: 'kept' });
    const setup = {
      [KEY.history]: JSON.stringify(records),
      [KEY.prefs]: prefs,
      [KEY.calendar]: JSON.stringify({ '2025-03-11': { plan: 'rest' } }),
      'lumaret-rep-sensitivity': '"high"',
      'kinovent-pose-backend': '"legacy"',
    };
    const { context, page } = await openClocked(studio.browser, studio.host.url, { storage: setup });
    await page.click('#navSettings');
    const file = await download(page, () => page.click('#studioBackup'));
    assert.equal(file.name, 'Kinovent-backup-2025-03-10.json');
    assert.equal(await text(page, 'backupStatus'), 'Backup exported.');
    const backup = JSON.parse(file.bytes.toString('utf8'));
    assert.equal(backup.format, 'lumaret-studio-backup-v1');
    assert.equal(backup.data[KEY.prefs], prefs);
    // The history as the text of its list, newest first, as older versions
    // stored it: they restore it as it is.
    assert.equal(backup.data[KEY.history], JSON.stringify(records));
    assert.equal('kinovent-pose-backend' in backup.data, false);
    assert.equal(KEY.active in backup.data, false);
    await context.close();

    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-backup-'));
    const backupPath = path.join(dir, 'backup.json');
    fs.writeFileSync(backupPath, file.bytes);
    const fresh = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.config]: JSON.stringify({ ...standardConfig, preset: 'advanced', rounds: 5 }) } });
    await fresh.page.click('#navSettings');
    const reloaded = fresh.page.waitForEvent('load');
    await fresh.page.setInputFiles('#studioBackupFile', backupPath);
    await reloaded;
    await waitForStudio(fresh.page);
    assert.deepEqual(await storedHistory(fresh.page), records);
    assert.equal(await fresh.page.evaluate((k) => localStorage.getItem(k), KEY.history), null, 'the history is in its database');
    assert.match(await text(fresh.page, 'saveNotice'), /^Backup restored: 3 workouts and \d+ settings\.$/);
    for (const key of [KEY.prefs, KEY.calendar, 'lumaret-rep-sensitivity']) {
      assert.equal(await fresh.page.evaluate((k) => localStorage.getItem(k), key), setup[key], key);
    }
    assert.equal((await stored(fresh.page, KEY.config)).preset, 'advanced', 'keys not in the file keep their values');
    assert.equal(
      await fresh.page.locator('#backupPanel .hint').textContent(),
      'Workout history, plans, calendar and settings as one file. Restoring replaces the data the file holds, keeps any it does not hold, and reloads the studio.',
      'the panel says what a restore keeps',
    );
    assert.equal(fresh.dialogs.at(-1), 'confirm: Replace saved history and settings with this backup? Export your current data first if needed.');
    await fresh.page.click('#navHistory');
    assert.equal(await fresh.page.locator('#historyList .historyrow').count(), 3);
    await fresh.context.close();

    // Refusals: nothing is written, and the chooser is cleared each time.
    const blocked = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.active]: storedSession({ config: standardConfig }) } });
    await blocked.page.click('#navSettings');
    await blocked.page.click('#studioRestore');
    assert.equal(await text(blocked.page, 'backupStatus'), 'End or save the unfinished session before restoring.');
    await blocked.context.close();
    // A stored copy that cannot be resumed is no session: home offers a new
    // one, and the restore goes on to the file chooser.
    const damaged = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.active]: storedSession({ config: standardConfig, index: 999 }) } });
    assert.equal(await text(damaged.page, 'startTop'), 'Start new session');
    await damaged.page.click('#navSettings');
    const chooser = damaged.page.waitForEvent('filechooser', { timeout: 10_000 });
    await damaged.page.click('#studioRestore');
    await chooser;
    assert.equal(await text(damaged.page, 'backupStatus'), '');
    await damaged.context.close();

    const bad = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.history]: JSON.stringify(records) } });
    await bad.page.click('#navSettings');
    const badFile = (name, data) => {
      const p = path.join(dir, name);
      fs.writeFileSync(p, JSON.stringify({ format: 'lumaret-studio-backup-v1', data }));
      return p;
    };
    // Wrongly typed records, each in a file that is good otherwise.
    let files = 0;
    const typed = (n, change) => {
      const list = structuredClone(records);
      change(list[n - 1]);
      return badFile(`typed-${++files}.json`, { [KEY.prefs]: '{}', [KEY.history]: JSON.stringify(list) });
    };
    const truncated = path.join(dir, 'cut.json');
    fs.writeFileSync(truncated, JSON.stringify({ format: 'lumaret-studio-backup-v1', data: { [KEY.history]: JSON.stringify(records) } }).slice(0, 300));
    const older = path.join(dir, 'older.json');
    fs.writeFileSync(older, JSON.stringify({ data: { [KEY.history]: JSON.stringify(records) } }));
    const cases = [
      [badFile('active.json', { [KEY.active]: 'null' }), 'Restore failed: Invalid setting: "lumaret-studio-active-v2" is not kept in a backup'],
      [badFile('markup.json', { [KEY.history]: '[{"started":1,"records":[],"n":"<b>"}]' }), 'Restore failed: History contains unsupported markup'],
      [badFile('shape.json', { [KEY.prefs]: '{}', [KEY.history]: '[{"started":1}]' }), 'Restore failed: Session 1: the exercise results are not a list'],
      [typed(3, (r) => (r.records[0].name = 42)), 'Restore failed: Session 3: the exercise name is not text (result 1)'],
      [typed(1, (r) => (r.records[1].ms = 'x')), 'Restore failed: Session 1: the active time is not a number of milliseconds (result 2)'],
      [typed(1, (r) => (r.records[0].reps = 'many')), 'Restore failed: Session 1: the repetitions are not a whole number (result 1)'],
      [typed(2, (r) => (r.total = 'long')), 'Restore failed: Session 2: the total time is not a number of milliseconds'],
      [truncated, 'Restore failed: This file is not a complete backup: it is cut short or damaged (not valid JSON).'],
      [older, 'Restore failed: This backup is from an older version of the studio (it names no format) and cannot be restored here.'],
    ];
    for (const [p, message] of cases) {
      await bad.page.setInputFiles('#studioBackupFile', p);
      await bad.page.waitForFunction((m) => document.getElementById('backupStatus').textContent === m, message).catch(async (err) => {
        throw new Error(`${path.basename(p)}: "${await text(bad.page, 'backupStatus')}" (${err.message})`);
      });
      assert.equal(await bad.page.inputValue('#studioBackupFile'), '');
    }
    assert.deepEqual(await storedHistory(bad.page), records, 'the history is as it was');
    assert.equal(await bad.page.evaluate((k) => localStorage.getItem(k), KEY.prefs), null);
    // Declining the question writes nothing either.
    bad.page.declineNext = true;
    await bad.page.setInputFiles('#studioBackupFile', badFile('ok.json', { [KEY.prefs]: '{"speak":true}' }));
    await bad.page.waitForFunction(() => document.getElementById('studioBackupFile').value === '');
    assert.equal(await bad.page.evaluate((k) => localStorage.getItem(k), KEY.prefs), null);
    await bad.context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
});
