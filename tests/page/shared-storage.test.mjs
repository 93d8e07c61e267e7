// Stored data as users meet it: two studio windows on the same storage,
// history records from older versions or a restored backup without ids, and
// storage that refuses writes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { skipReason, useStudio, waitForStudio } from './lib/studio.mjs';
import { KEY, T0, fullRecord, historyRecord, openClocked, standardConfig, stored, historyWhen, storedHistory, waitText, storedSession, text, visible } from './lib/training.mjs';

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
  await page.locator('#history').waitFor();
}

const OWNER = 'lumaret-studio-owner-v1';
const ANSWER_MS = 1000; // how long a window waits for the claim's window to answer
const OPEN_ELSEWHERE = 'This session is open in another studio window.';
const TAKEN_OVER = 'Another studio window took this session over. This window no longer saves it.';
// What the notice about a session in another window says; null while it is closed.
const elsewhereNotice = async (page) => ((await page.locator('#sessionElsewhere').isVisible()) ? text(page, 'sessionElsewhereText') : null);
const storedText = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
// Each window counts its own writes per key (window.kvWrites).
function countWrites() {
  const setItem = Storage.prototype.setItem;
  window.kvWrites = {};
  Storage.prototype.setItem = function (key, value) {
    window.kvWrites[key] = (window.kvWrites[key] ?? 0) + 1;
    return setItem.call(this, key, value);
  };
}
// A full disk, for the history database: while window.historyFull is set or
// the tab's session storage holds kv-history-full (it lasts through
// reloads), every record written is refused as the browser refuses it.
// Deleting still works, as it does then.
function fullHistory() {
  for (const method of ['add', 'put']) {
    const write = IDBObjectStore.prototype[method];
    IDBObjectStore.prototype[method] = function (...args) {
      if (window.historyFull || sessionStorage.getItem('kv-history-full')) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      return write.apply(this, args);
    };
  }
}
const fillHistory = (page, full = true) => page.evaluate((on) => (on ? sessionStorage.setItem('kv-history-full', '1') : sessionStorage.removeItem('kv-history-full')), full);
const writes = (page, key) => page.evaluate((k) => window.kvWrites[k] ?? 0, key);

describe('stored data shared and restored', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  test('two windows: an open session runs in one window at a time, the other takes it over, and history keeps it once', async () => {
    const { context, page: first, errors } = await openClocked(studio.browser, studio.host.url, { init: countWrites });
    await first.click('#startTop');
    await first.click('#startExercise');
    await first.clock.runFor(3000);
    const second = await secondWindow(context, studio.host.url);
    const copy = await storedText(second, KEY.active);

    // The second window neither resumes the session nor starts another: it says where the session is.
    assert.equal(await text(second, 'startTop'), 'Resume guided session');
    for (const open of [() => second.click('#startTop'), () => second.click('#navPlan')]) {
      await open();
      // The first window answers the second's question: it still runs the session.
      await second.locator('#sessionElsewhere').waitFor();
      assert.equal(await elsewhereNotice(second), OPEN_ELSEWHERE);
      assert.equal(await visible(second, 'session'), false);
      await second.click('#closeSessionElsewhere');
    }
    assert.equal(await writes(second, KEY.active), 0, 'the second window wrote nothing');
    assert.equal(await storedText(second, KEY.active), copy);

    // Taking over moves the session, paused at its last save, and the first window lets go.
    await second.click('#startTop');
    await second.click('#takeOverSession');
    assert.equal(await visible(second, 'session'), true);
    assert.equal(await text(second, 'startExercise'), 'Resume exercise');
    const left = JSON.parse(copy);
    assert.equal(await text(second, 'secondaryClock'), `00:0${Math.floor((left.lastSaved - left.activeSince) / 1000)}`);
    await first.locator('#sessionElsewhere').waitFor();
    assert.equal(await elsewhereNotice(first), TAKEN_OVER);
    assert.equal(await visible(first, 'session'), false);
    // The page clock runs for both windows: the second saves every second, the first no more.
    const written = await writes(first, KEY.active);
    await first.clock.runFor(5000);
    assert.equal(await writes(first, KEY.active), written, 'the first window stopped writing');
    assert.ok((await writes(second, KEY.active)) >= 5);
    await first.click('#closeSessionElsewhere');
    await first.click('#navPlan');
    await first.locator('#sessionElsewhere').waitFor();
    assert.equal(await elsewhereNotice(first), OPEN_ELSEWHERE, 'Training offers the session back');

    // The session ends once, in the window that has it; the other then starts a new one.
    await second.click('#startExercise');
    await second.clock.runFor(2000);
    await second.click('#finishExercise');
    await second.click('#endSession');
    await second.locator('#history').waitFor();
    const [record] = await storedHistory(second);
    assert.equal(record.id, JSON.parse(copy).id);
    assert.equal(await storedText(second, OWNER), 'null', 'the claim is given up');
    // Nothing is left to take over: the first window's notice closes by itself.
    await first.locator('#sessionElsewhere').waitFor({ state: 'hidden' });
    assert.equal(await storedText(first, KEY.active), 'null');
    await first.click('#startTop');
    assert.equal(await visible(first, 'session'), true);
    assert.notEqual((await stored(first, KEY.active)).id, record.id);
    assert.deepEqual((await storedHistory(first)).map((r) => r.id), [record.id]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a session is given up by a window that closes, and at once by one that crashed', async () => {
    const { context, page: first } = await openClocked(studio.browser, studio.host.url);
    await first.click('#startTop');
    const id = (await stored(first, KEY.active)).id;
    await first.close();
    const second = await secondWindow(context, studio.host.url);
    await second.click('#startTop');
    assert.equal(await elsewhereNotice(second), null);
    assert.equal(await visible(second, 'session'), true);
    assert.equal((await stored(second, KEY.active)).id, id);
    await context.close();

    // A crashed window leaves its claim behind, fresh, with nobody to answer
    // for it: resuming waits for the answer's bound only, and says nothing
    // about another window.
    const crashed = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.active]: storedSession({ config: standardConfig }) } });
    const page = crashed.page;
    await page.evaluate((key) => localStorage.setItem(key, JSON.stringify({ window: 'gone', at: Date.now() })), OWNER);
    await page.click('#startTop');
    assert.equal(await visible(page, 'session'), false, 'the claim\'s window is being asked');
    await page.clock.runFor(ANSWER_MS);
    await page.locator('#session').waitFor();
    assert.equal(await elsewhereNotice(page), null);
    assert.equal(JSON.parse(await storedText(page, OWNER)).window === 'gone', false, 'the session is claimed here');
    assert.deepEqual(crashed.errors, []);
    await crashed.context.close();
  });

  test('a window that answers while hidden keeps the session until its last sign of life is 90 s old', async () => {
    const { context, page: first, errors } = await openClocked(studio.browser, studio.host.url);
    await first.click('#startTop');
    // The first window goes out of sight (minimised, or behind another tab).
    await first.evaluate(() => Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true }));
    const second = await secondWindow(context, studio.host.url);
    await second.click('#startTop');
    await second.locator('#sessionElsewhere').waitFor();
    assert.equal(await elsewhereNotice(second), OPEN_ELSEWHERE);
    await second.click('#closeSessionElsewhere');
    // Its signs of life stop reaching storage, as a frozen page's would:
    // its claim and last save age.
    await first.evaluate(() => {
      Storage.prototype.setItem = () => {};
    });
    await second.clock.runFor(90_000);
    await second.click('#startTop');
    await second.locator('#session').waitFor();
    assert.equal(await elsewhereNotice(second), null);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a session that another window already saved is not added to the history again', async () => {
    const { context, page, errors, dialogs } = await openClocked(studio.browser, studio.host.url);
    await page.click('#startTop');
    await page.click('#startExercise');
    await page.clock.runFor(2000);
    // Another window ended the same session a moment ago (both windows took it for theirs).
    const session = await stored(page, KEY.active);
    const theirs = historyRecord(session.id, session.started, [{ name: 'Jumping jacks', status: 'Partial', ms: 1000 }]);
    const other = await secondWindow(context, studio.host.url);
    await other.evaluate((record) => window.kinoventStudio.history.add(record), theirs);
    await page.click('#endSession');
    await page.locator('#history').waitFor();
    assert.deepEqual(await storedHistory(page), [theirs]);
    assert.equal(dialogs.at(-1), 'alert: This session was already saved in another studio window. Its saved record is shown.');
    assert.equal(await visible(page, 'history'), true);
    assert.equal(await page.locator('#historyList .historyrow').count(), 1);
    assert.equal(await stored(page, KEY.active), null);
    assert.deepEqual(errors, []);
    await context.close();
  });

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
    const actives = (await storedHistory(second)).map((r) => r.active);
    assert.deepEqual(actives, [5000, 3000], 'both sessions are stored, newest first');

    // A rating in one window and a deletion in the other both hold.
    await first.click('#navHistory');
    await first.locator('#historyList .historyrow').nth(1).waitFor();
    const [newest, older] = await storedHistory(first);
    await first.locator(`#historyList .historyrow[data-id="${older.id}"] button`).first().click();
    await first.selectOption('#difficulty', 'hard');
    // Storage reaches the other window's process a moment later, as it would
    // between a user's clicks in two windows.
    await historyWhen(second, (list) => list.some((r) => r.difficulty === 'hard'));
    await second.locator(`#historyList .historyrow[data-id="${newest.id}"] .danger`).click();
    await waitText(second, 'historyNoticeText', 'Saved workout deleted.');
    assert.deepEqual((await storedHistory(second)).map((r) => [r.id, r.difficulty]), [[older.id, 'hard']]);
    await first.locator(`#historyList .historyrow[data-id="${newest.id}"]`).waitFor({ state: 'detached' });
    // Undo in the second window brings the record back without losing the rating.
    await second.click('#undoHistory');
    await waitText(second, 'historyNoticeText', 'Workout restored.');
    assert.deepEqual((await storedHistory(second)).map((r) => [r.id, r.difficulty]), [[newest.id, undefined], [older.id, 'hard']]);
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

    const ids = (await storedHistory(page)).map((r) => r.id);
    assert.equal(new Set(ids).size, 3, 'every record got its own id, written back');
    await page.click('#navHistory');
    const rows = page.locator('#historyList .historyrow');
    // "View report" on the third row shows the third record.
    await rows.nth(2).locator('button').first().click();
    await page.waitForFunction(() => /0\/3/.test(document.querySelector('#report .completion')?.textContent));
    assert.equal(await page.locator('#report .figure strong').first().textContent(), '50:00');
    // The ids are the same after a reload, so the selection still holds.
    await page.reload();
    await waitForStudio(page);
    assert.deepEqual((await storedHistory(page)).map((r) => r.id), ids);
    // "Delete" on the third row removes the third record, nothing else.
    await page.click('#navHistory');
    await rows.nth(2).locator('.danger').click();
    await waitText(page, 'historyNoticeText', 'Saved workout deleted.');
    assert.deepEqual((await storedHistory(page)).map((r) => r.planned), [1, 2]);
    await page.click('#undoHistory');
    await waitText(page, 'historyNoticeText', 'Workout restored.');
    assert.deepEqual((await storedHistory(page)).map((r) => r.planned), [1, 2, 3]);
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
    const initBoth = `(${init})(); (${fullHistory})();`;
    const record = historyRecord('h1', T0 - DAY, []);
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { init: initBoth, storage: { [KEY.history]: JSON.stringify([record]) } });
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
      ['voice switch', async () => {
        await page.locator('#shortVoice').check();
        return notice();
      }],
      ['voice correction', async () => {
        await page.fill('#aliasPhrase', 'fish exercise');
        await page.selectOption('#aliasAction', 'finish');
        await page.click('#aliasSave');
        return text(page, 'aliasFeedback');
      }],
      ['clearing the voice corrections', async () => {
        await page.click('#aliasClear');
        return text(page, 'aliasFeedback');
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
        await page.evaluate(() => (window.historyFull = true));
        await page.selectOption('#difficulty', 'hard');
        await page.locator('#historyNotice').waitFor();
        await page.evaluate(() => (window.historyFull = false));
        return text(page, 'historyNoticeText');
      }, 'Could not save the rating: browser storage is unavailable.'],
      ['finished exercise', async () => {
        await page.click('#navHome');
        await page.click('#startTop');
        await page.click('#startExercise');
        await page.clock.runFor(2000);
        await page.click('#finishExercise');
        return text(page, 'sessionStatus');
      }, 'Exercise finished · not saved: browser storage is unavailable.'],
    ];
    await page.click('#navSettings');
    for (const [what, save, expected = FAILED] of cases) assert.equal(await save(), expected, what);
    assert.equal(await notice(), null, 'the rating has its own notice');
    await page.evaluate(() => (window.storageFull = false));
    assert.equal(await page.evaluate(() => JSON.stringify(localStorage)), before, 'nothing was stored');
    assert.deepEqual(errors, []);
    await context.close();
  });
  const PENDING = 'lumaret-studio-history-pending-v1';

  test('storage full: a finished workout stays pending, listed and in its fallback entry, and is written once a deletion makes room', async () => {
    const old = historyRecord('old', T0 - DAY, []);
    const { context, page, errors, dialogs } = await openClocked(studio.browser, studio.host.url, { init: fullHistory, storage: { [KEY.history]: JSON.stringify([old]) } });
    await fillHistory(page);
    const alerted = page.waitForEvent('dialog', { predicate: (d) => d.type() === 'alert' });
    await finishSession(page, 3000);
    await alerted;
    assert.match(dialogs.at(-1), /^alert: Browser storage is full\. This workout is kept and will be saved as soon as there is room\. Export the CSV now, then delete old sessions to make room\.$/);
    assert.match(await text(page, 'historyStorage'), /^Browser storage is full\. One finished workout waits to be saved/);
    const [kept] = await stored(page, PENDING);
    assert.deepEqual((await storedHistory(page)).map((r) => r.id), ['old']);
    assert.equal(await stored(page, KEY.active), null, 'the record is safe in its fallback entry');
    // Still full after a reload: the workout is listed from its fallback entry.
    await page.reload();
    await waitForStudio(page);
    await page.click('#navHistory');
    assert.deepEqual(await page.locator('#historyList .historyrow').evaluateAll((rows) => rows.map((r) => r.dataset.id)), [kept.id, 'old']);
    // Room again: deleting an old session writes the pending one at once.
    await fillHistory(page, false);
    await page.locator('#historyList .historyrow[data-id="old"] .danger').click();
    await waitText(page, 'historyNoticeText', 'Saved workout deleted.');
    assert.deepEqual(await storedHistory(page), [kept]);
    assert.equal(await stored(page, PENDING), null);
    await page.locator('#historyStorage').waitFor({ state: 'hidden' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('storage full, fallback entry refused too: the stored session stays, so a reload offers it again', async () => {
    const refusePending = () => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (key === 'lumaret-studio-history-pending-v1') throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        return setItem.call(this, key, value);
      };
    };
    const { context, page, errors, dialogs } = await openClocked(studio.browser, studio.host.url, { init: `(${refusePending})(); (${fullHistory})();` });
    await fillHistory(page);
    const alerted = page.waitForEvent('dialog', { predicate: (d) => d.type() === 'alert' });
    await finishSession(page, 3000);
    await alerted;
    assert.match(dialogs.at(-1), /after a reload it is offered as an unfinished session/);
    const copy = await stored(page, KEY.active);
    assert.equal(copy?.records.length, 1, 'the stored session is kept');
    await page.reload();
    await waitForStudio(page);
    assert.equal(await text(page, 'startTop'), 'Resume guided session');
    assert.deepEqual(errors, []);
    await context.close();
  });
  test('a 1,500-session backup restores and says so; a workout finished on that history is there after a reload', async () => {
    const list = Array.from({ length: 1500 }, (_, n) => fullRecord(`big-${n}`, T0 - (n + 1) * DAY));
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-big-'));
    const file = path.join(dir, 'backup.json');
    fs.writeFileSync(file, JSON.stringify({ format: 'lumaret-studio-backup-v1', created: new Date(T0).toISOString(), data: { [KEY.history]: JSON.stringify(list), [KEY.prefs]: '{}' } }, null, 2));
    assert.ok(fs.statSync(file).size > 14_000_000);
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url);
    await page.click('#navSettings');
    const reloaded = page.waitForEvent('load', { timeout: 300_000 });
    // A refusal ends the wait at once, with its message.
    const refused = page
      .waitForFunction(() => document.getElementById('backupStatus').textContent !== '', null, { timeout: 300_000 })
      .then(async () => assert.fail(await text(page, 'backupStatus')), () => {});
    await page.setInputFiles('#studioBackupFile', file);
    await Promise.race([reloaded, refused]);
    await waitForStudio(page);
    assert.equal(await text(page, 'saveNotice'), 'Backup restored: 1,500 workouts and 1 setting.');
    await page.click('#navHistory');
    assert.equal(await page.locator('#historyList .historyrow').count(), 50, 'a page of rows at a time');
    await page.click('#moreHistory');
    assert.equal(await page.locator('#historyList .historyrow').count(), 100);
    await finishSession(page, 3000);
    const id = await page.locator('#historyList .historyrow').first().getAttribute('data-id');
    await page.reload();
    await waitForStudio(page);
    const kept = await storedHistory(page);
    assert.equal(kept.length, 1501);
    assert.equal(kept[0].id, id);
    assert.deepEqual(kept[1], list[0]);
    assert.deepEqual(errors, []);
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
});
