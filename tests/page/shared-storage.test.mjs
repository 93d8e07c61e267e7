// Stored data as users meet it: two studio windows on the same storage,
// history records from older versions or a restored backup without ids, and
// storage that refuses writes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { skipReason, useStudio, waitForStudio } from './lib/studio.mjs';
import { KEY, T0, historyRecord, openClocked, stored, text } from './training-lib.mjs';

const DAY = 86_400_000;

// A second window of the same browser profile (shared storage), confirming
// every question as the first one does.
async function secondWindow(context, url) {
  const page = await context.newPage();
  page.on('dialog', (d) => d.accept());
  await page.goto(url);
  await waitForStudio(page);
  return page;
}

// One short session, from the home screen to its end.
async function finishSession(page, ms) {
  await page.click('#navHome');
  await page.click('#startTop');
  await page.click('#startExercise');
  await page.clock.runFor(ms);
  await page.click('#finishExercise');
  await page.click('#endSession');
}

describe('stored data shared and restored', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  test('two windows: each finished session is kept, and each window shows what the other saved', async () => {
    const { context, page: first, errors } = await openClocked(studio.browser, studio.host.url);
    const second = await secondWindow(context, studio.host.url);
    await second.click('#navHistory');
    assert.equal(await second.locator('#historyList').textContent(), 'No saved workouts.');

    await finishSession(first, 3000);
    // The second window, showing the history, takes the new record over.
    await second.locator('#historyList .historyrow').first().waitFor();
    assert.equal(await second.locator('#historyList .historyrow').count(), 1);

    await finishSession(second, 5000);
    const actives = (await stored(second, KEY.history)).map((r) => r.active);
    assert.deepEqual(actives, [5000, 3000], 'both sessions are stored, newest first');

    // A rating in one window and a deletion in the other both hold.
    await first.click('#navHistory');
    await first.locator('#historyList .historyrow').nth(1).waitFor();
    const [newest, older] = await stored(first, KEY.history);
    await first.locator(`#historyList .historyrow[data-id="${older.id}"] button`).first().click();
    await first.selectOption('#difficulty', 'hard');
    // Storage reaches the other window's process a moment later, as it would
    // between a user's clicks in two windows.
    await second.waitForFunction((key) => (JSON.parse(localStorage.getItem(key)) ?? []).some((r) => r.difficulty === 'hard'), KEY.history);
    await second.locator(`#historyList .historyrow[data-id="${newest.id}"] .danger`).click();
    assert.deepEqual((await stored(second, KEY.history)).map((r) => [r.id, r.difficulty]), [[older.id, 'hard']]);
    await first.locator(`#historyList .historyrow[data-id="${newest.id}"]`).waitFor({ state: 'detached' });
    // Undo in the second window brings the record back without losing the rating.
    await second.click('#undoHistory');
    assert.deepEqual((await stored(second, KEY.history)).map((r) => [r.id, r.difficulty]), [[newest.id, undefined], [older.id, 'hard']]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('two windows: the plan, the schedule, the preferences and the time ranges keep both windows\' changes', async () => {
    const { context, page: first, errors } = await openClocked(studio.browser, studio.host.url);
    const second = await secondWindow(context, studio.host.url);
    const firstTarget = (page) => page.locator('#exerciseList input[type="number"]').first();
    await first.click('#planCards [data-plan="custom"]');
    await firstTarget(first).fill('17');
    await firstTarget(first).dispatchEvent('change');
    // The other window shows the change, and its own change builds on it.
    await second.waitForFunction(() => document.querySelector('#exerciseList input[type="number"]').value === '17');
    await second.selectOption('#rounds', '4');
    // Read in the window that wrote last: storage reaches the other window's
    // process a moment later.
    const config = await stored(second, KEY.config);
    assert.deepEqual([config.preset, config.rounds, config.targets['0:0']], ['custom', 4, 17]);

    for (const [page, date, plan] of [[first, '2025-03-11', 'rest'], [second, '2025-03-12', 'easy']]) {
      await page.click('#navCalendar');
      await page.locator(`#calGrid .calday[data-date="${date}"]`).click();
      await page.selectOption('#calPlan', plan);
      await page.click('#calSave');
    }
    assert.deepEqual(await stored(second, KEY.calendar), { '2025-03-11': { plan: 'rest' }, '2025-03-12': { plan: 'easy' } });
    await first.locator('#calGrid .calday[data-date="2025-03-12"] .calplan').waitFor();

    await first.click('#navSettings');
    await second.click('#navSettings');
    await first.locator('#coachRate').evaluate((range) => {
      range.value = '1.3';
      range.dispatchEvent(new Event('change'));
    });
    await second.waitForFunction(() => document.getElementById('coachRate').value === '1.3');
    await second.locator('#coachMilestones').uncheck();
    assert.deepEqual(await stored(second, KEY.prefs).then((p) => [p.rate, p.milestones]), ['1.3', false]);

    await first.selectOption('#durationPlan', 'easy');
    await first.fill('#durationMin', '11');
    await first.fill('#durationMax', '22');
    await first.click('#durationForm button[type="submit"]');
    await second.fill('#profileWeight', '70');
    await second.click('#profileForm button[type="submit"]');
    const wellness = await stored(second, 'lumaret-avatar-kinovent-wellness-v1');
    assert.deepEqual([wellness.weight, wellness.durations?.easy], ['70', [11, 22]]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a restored backup of records without ids: each row views and deletes its own record', async () => {
    const legacy = [
      historyRecord(null, T0 - 1 * DAY, [{ name: 'Squats', status: 'Finished', ms: 1000 }], { planned: 1 }),
      historyRecord(null, T0 - 2 * DAY, [], { planned: 2 }),
      historyRecord(null, T0 - 3 * DAY, [], { planned: 3, total: 3_000_000 }),
    ].map(({ id, ...rest }) => rest);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-legacy-'));
    const file = path.join(dir, 'backup.json');
    fs.writeFileSync(file, JSON.stringify({ format: 'lumaret-studio-backup-v1', created: new Date(T0).toISOString(), data: { [KEY.history]: JSON.stringify(legacy) } }));
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url);
    await page.click('#navSettings');
    const reloaded = page.waitForEvent('load');
    await page.setInputFiles('#studioBackupFile', file);
    await reloaded;
    await waitForStudio(page);

    const ids = (await stored(page, KEY.history)).map((r) => r.id);
    assert.equal(new Set(ids).size, 3, 'every record got its own id, written back');
    await page.click('#navHistory');
    const rows = page.locator('#historyList .historyrow');
    // "View report" on the third row shows the third record.
    await rows.nth(2).locator('button').first().click();
    assert.match(await page.locator('#report .completion').textContent(), /0\/3/);
    assert.equal(await page.locator('#report .figure strong').first().textContent(), '50:00');
    // The ids are the same after a reload, so the selection still holds.
    await page.reload();
    await waitForStudio(page);
    assert.deepEqual((await stored(page, KEY.history)).map((r) => r.id), ids);
    // "Delete" on the third row removes the third record, nothing else.
    await page.click('#navHistory');
    await rows.nth(2).locator('.danger').click();
    assert.deepEqual((await stored(page, KEY.history)).map((r) => r.planned), [1, 2]);
    assert.equal(await text(page, 'historyNoticeText'), 'Saved workout deleted.');
    await page.click('#undoHistory');
    assert.deepEqual((await stored(page, KEY.history)).map((r) => r.planned), [1, 2, 3]);
    assert.deepEqual(errors, []);
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('storage full: every save that failed says so, and none claims success', async () => {
    const FAILED = 'Could not save: browser storage is unavailable.';
    // A full storage: every write throws as the browser's quota error does.
    const init = () => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (window.storageFull) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        return setItem.call(this, key, value);
      };
    };
    const record = historyRecord('h1', T0 - DAY, []);
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { init, storage: { [KEY.history]: JSON.stringify([record]) } });
    const before = await page.evaluate(() => JSON.stringify(localStorage));
    await page.evaluate(() => (window.storageFull = true));
    const notice = async () => {
      const shown = await page.locator('#saveNotice').isVisible();
      const said = shown ? await text(page, 'saveNotice') : null;
      await page.evaluate(() => document.getElementById('saveNotice').hidePopover?.());
      return said;
    };
    const cases = [
      ['body profile', async () => {
        await page.fill('#profileWeight', '70');
        await page.click('#profileForm button[type="submit"]');
        return text(page, 'profileStatus');
      }],
      ['time range', async () => {
        await page.fill('#durationMin', '10');
        await page.fill('#durationMax', '20');
        await page.click('#durationForm button[type="submit"]');
        return text(page, 'durationStatus');
      }],
      ['preference', async () => {
        await page.locator('#coachMilestones').uncheck();
        return notice();
      }],
      ['timer option', async () => {
        await page.locator('#continuous').click();
        return notice();
      }],
      ['plan', async () => {
        await page.click('#closeSettings');
        await page.click('#planCards [data-plan="advanced"]');
        return notice();
      }],
      ['calendar day', async () => {
        await page.click('#navCalendar');
        await page.selectOption('#calPlan', 'rest');
        await page.click('#calSave');
        return text(page, 'calStatus');
      }],
      ['rating', async () => {
        await page.click('#navHistory');
        await page.selectOption('#difficulty', 'hard');
        return text(page, 'historyNoticeText');
      }, 'Could not save the rating: browser storage is unavailable.'],
    ];
    await page.click('#navSettings');
    for (const [what, save, expected = FAILED] of cases) assert.equal(await save(), expected, what);
    assert.equal(await notice(), null, 'the rating has its own notice');
    await page.evaluate(() => (window.storageFull = false));
    assert.equal(await page.evaluate(() => JSON.stringify(localStorage)), before, 'nothing was stored');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
