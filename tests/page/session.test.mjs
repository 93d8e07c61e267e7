// The session engine through the training screen, under a controlled clock:
// a whole Foundation session to its report, automatic progression, resume
// after a reload, "End & save", timed targets, the rest timer, and where the
// keyboard focus goes when the screen is drawn anew.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { skipReason, useStudio, waitForStudio } from './lib/studio.mjs';
import { KEY, T0, openClocked, standardConfig, stored, storedHistory, waitText, storedSession, text, visible } from './lib/training.mjs';

const easyConfig = {
  preset: 'easy', rounds: 1, finishers: 1, continuous: true, autoNext: false,
  targets: { '0:0': 30, '0:1': 12, '0:2': 18, '0:3': 18, '0:4': 3, '1:0': 6, '1:1': 9, '1:2': 15, '1:3': 6, '1:4': 24, '1:5': 12, '1:6': 6, '1:7': 12, '2:0': 30, '2:1': 30, '2:2': 15, '2:3': 30, '3:0': 15, '3:1': 15, '3:2': 15, '3:3': 15, '3:4': 15 },
};

// The Foundation (easy) plan's 22 exercises in order. Besides the lines every
// running exercise shows, some are checked for more (`checks` names it,
// `during` checks it while the exercise runs).
const foundationChecks = {
  1: {
    checks: 'the rep buttons set its count',
    async during(page) {
      for (let r = 0; r < 3; r++) await page.click('#repPlus');
      await page.click('#repMinus');
      assert.equal(await text(page, 'repCount'), '2 / 12');
    },
  },
  5: {
    checks: 'the stage line and queue of the main circuit',
    async during(page) {
      assert.equal(await text(page, 'stageLabel'), 'Phase 2 of 4 · Main circuit · Round 1 / 1');
      assert.equal(await page.locator('#queue .queueitem.now').textContent(), '▶ Burpees6 reps');
      assert.deepEqual(await page.locator('#queue .queuegroup').allTextContents(), ['Round 1']);
    },
  },
  21: {
    checks: 'the last finish button',
    async during(page) {
      assert.equal(await text(page, 'finishExercise'), '✓ Finish workout & see analysis');
    },
  },
};
const foundationExercises = Array.from({ length: 22 }, (_, index) => ({ index, ...foundationChecks[index] }));

describe('session engine', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  test('a whole Foundation session through the training screen to its report', async (t) => {
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url);
    try {
      await t.test('the session starts on its first exercise', async () => {
        assert.equal(await text(page, 'startSession'), 'Start new session');
        await page.click('#planCards [data-plan="easy"]');
        await page.click('#startSession');
        assert.equal(await visible(page, 'session'), true);
        assert.equal(await text(page, 'sessionStatus'), 'Session clock running · say Vent, start exercise when ready.');
        assert.equal(await text(page, 'sessionSub'), 'Exercise 1 of 22');
        assert.equal(await text(page, 'stageLabel'), 'Phase 1 of 4 · Warm-up');
        assert.equal(await page.isDisabled('#finishExercise'), true);
        assert.equal((await stored(page, KEY.active)).index, 0);
        assert.equal('plan' in (await stored(page, KEY.active)), false);
      });
      // Each exercise is started, run for 10 s and finished, in its own case:
      // one that fails still finishes its exercise, so the next ones run on.
      for (const { index, checks, during } of foundationExercises) {
        await t.test(`exercise ${index + 1} of 22${checks ? `: ${checks}` : ''}`, async () => {
          try {
            await page.click('#startExercise');
            assert.equal(await text(page, 'sessionStatus'), 'Exercise in progress');
            assert.equal(await visible(page, 'pauseExercise'), true);
            await page.clock.runFor(10_000);
            await during?.(page);
          } finally {
            await page.click('#finishExercise');
          }
        });
      }
      await t.test('the report and the history row', async () => {
        await page.locator('#history').waitFor();
        assert.equal(await stored(page, KEY.active), null);
        const [record] = await storedHistory(page);
        assert.equal(record.records.length, 22);
        assert.equal(record.planned, 22);
        assert.equal(record.active, 220_000);
        assert.equal(record.records[1].reps, 2);
        assert.equal(await page.locator('#report .completion').textContent(), 'Whole workout completed · 22/22100%');
        assert.deepEqual(await page.locator('#report .figure strong').allTextContents(), ['03:40', '03:40', '00:00', '00:10']);
        assert.deepEqual(await page.locator('#report .phasereport .bigpct').allTextContents(), ['100%', '100%', '100%', '100%']);
        assert.equal(await page.locator('#historyList .historyrow').count(), 1);
        assert.equal(await text(page, 'startSession'), 'Start new session');
        assert.deepEqual(errors, []);
      });
    } finally {
      await context.close();
    }
  });

  test('autoNext starts the next timer on finish; skip never does', async () => {
    const { context, page, dialogs } = await openClocked(studio.browser, studio.host.url);
    await page.click('#navSettings');
    await page.check('#autoNext');
    await page.click('#closeSettings');
    assert.equal((await stored(page, KEY.config)).autoNext, true);
    await page.click('#startTop');
    await page.click('#startExercise');
    await page.clock.runFor(3000);
    await page.click('#finishExercise');
    assert.equal(await text(page, 'sessionStatus'), 'Exercise saved · next timer running.');
    assert.equal(await visible(page, 'startExercise'), false);
    const s = await stored(page, KEY.active);
    assert.equal(s.index, 1);
    assert.ok(s.activeSince > 0);
    await page.clock.runFor(2000);
    await page.click('#skipExercise');
    assert.deepEqual(dialogs, ['confirm: Skip this exercise? Its elapsed time will still be recorded.']);
    assert.equal(await text(page, 'sessionStatus'), 'Exercise skipped.');
    assert.equal(await visible(page, 'startExercise'), true);
    assert.equal((await stored(page, KEY.active)).activeSince, 0);
    const records = (await stored(page, KEY.active)).records;
    assert.deepEqual(records.map((r) => [r.status, r.ms]), [['Finished', 3000], ['Skipped', 2000]]);
    // A skip of a waiting exercise records 0 ms; declining the question changes nothing.
    page.declineNext = true;
    await page.click('#skipExercise');
    assert.equal((await stored(page, KEY.active)).index, 2);
    await page.click('#skipExercise');
    assert.deepEqual((await stored(page, KEY.active)).records.at(-1).ms, 0);
    await context.close();
  });

  test('a double click on start, pause, rest or streaming mode counts once, wherever its second click lands', async () => {
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url);
    await page.click('#startTop');
    // Streaming mode moves the toggle: the second click would land on what stands there now.
    const streaming = async () => [await page.evaluate(() => document.documentElement.classList.contains('studio-stream')), await visible(page, 'settingsPage')];
    const cases = [
      ['startExercise', async () => [await visible(page, 'pauseExercise'), await text(page, 'sessionStatus')], [true, 'Exercise in progress']],
      ['pauseExercise', async () => [await visible(page, 'startExercise'), await text(page, 'sessionStatus')], [true, 'Paused — active timer stopped']],
      ['restStart', async () => [await text(page, 'restStart'), await text(page, 'sessionStatus')], ['Pause rest', 'Resting — exercise timer paused']],
      ['restStart', () => text(page, 'restStart'), 'Start rest'],
      ['streamToggle', streaming, [true, false]],
      ['streamToggle', streaming, [false, false]],
    ];
    for (const [id, state, expected] of cases) {
      await page.locator(`#${id}`).dblclick();
      assert.deepEqual(await state(), expected, id);
    }
    // Single clicks in a row still go back and forth.
    await page.click('#startExercise');
    await page.clock.runFor(1000);
    await page.click('#pauseExercise');
    assert.equal(await text(page, 'startExercise'), 'Resume exercise');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('with autoNext, a double click on finish finishes one exercise, not the one it started', async () => {
    // The next to last exercise: a second finish would end the workout.
    const auto = { ...standardConfig, autoNext: true };
    const storage = { [KEY.config]: JSON.stringify(auto), [KEY.active]: storedSession({ config: auto, index: 40 }) };
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage });
    await page.click('#startTop');
    await page.click('#startExercise');
    await page.clock.runFor(3000);
    await page.locator('#finishExercise').dblclick();
    assert.equal(await visible(page, 'session'), true);
    const s = await stored(page, KEY.active);
    assert.deepEqual(s.records.map((r) => [r.status, r.ms]), [['Finished', 3000]]);
    assert.equal(s.index, 41);
    assert.ok(s.activeSince > 0, 'the last exercise runs');
    assert.equal(await text(page, 'finishExercise'), '✓ Finish workout & see analysis');
    // Single clicks still finish one exercise each.
    await page.clock.runFor(2000);
    await page.click('#finishExercise');
    // The report opens once the database has the session.
    await page.locator('#history').waitFor();
    assert.equal(await visible(page, 'history'), true);
    assert.deepEqual((await storedHistory(page))[0].records.map((r) => [r.status, r.ms]), [['Finished', 3000], ['Finished', 2000]]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('resume after a reload gives a paused exercise with the time up to the last save', async () => {
    const { context, page } = await openClocked(studio.browser, studio.host.url);
    await page.click('#startTop');
    await page.click('#startExercise');
    await page.clock.runFor(5500);
    const copy = await stored(page, KEY.active);
    assert.equal(copy.lastSaved - copy.activeSince, 5000, 'saved every second');
    // The page went away without its unload save: a fresh profile with the stored copy.
    const other = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.active]: JSON.stringify(copy) } });
    assert.equal(await text(other.page, 'startTop'), 'Resume guided session');
    assert.equal(await visible(other.page, 'plan'), true, 'never opened by itself');
    await other.page.click('#startTop');
    assert.equal(await text(other.page, 'secondaryClock'), '00:05');
    assert.equal(await text(other.page, 'startExercise'), 'Resume exercise');
    assert.equal(await visible(other.page, 'pauseExercise'), false);
    assert.equal((await stored(other.page, KEY.active)).acc, 5000);
    await other.context.close();

    // A real reload saves on the way out, so nothing is lost.
    await page.clock.runFor(300);
    await page.reload();
    await waitForStudio(page);
    await page.click('#navPlan');
    assert.equal(await visible(page, 'session'), true);
    assert.equal(await text(page, 'startExercise'), 'Resume exercise');
    assert.equal((await stored(page, KEY.active)).acc, 5800);
    await context.close();
  });

  test('a stored session that cannot be resumed stays stored and breaks nothing', async () => {
    const bad = JSON.stringify({ rounds: 9, records: [], started: T0 });
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.active]: bad, [KEY.history]: '{"not":"a list"}' } });
    await page.click('#navPlan');
    assert.equal(await visible(page, 'plan'), true);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEY.active), bad);
    await page.click('#navHistory');
    assert.equal(await page.locator('#report h2').textContent(), 'No sessions yet');
    await page.click('#navHome');
    await page.click('#startSession');
    assert.equal((await stored(page, KEY.active)).rounds, 3, 'a new session replaces it');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('"End & save": a paused exercise with 12 s gives a Partial result, a waiting one none', async () => {
    const { context, page, dialogs } = await openClocked(studio.browser, studio.host.url);
    await page.click('#startTop');
    await page.click('#startExercise');
    await page.clock.runFor(12_000);
    await page.click('#pauseExercise');
    assert.equal(await text(page, 'sessionStatus'), 'Paused — active timer stopped');
    await page.click('#endSession');
    assert.equal(dialogs.at(-1), 'confirm: End the workout and save your completed exercises and any partial exercise?');
    await page.locator('#history').waitFor();
    let [record] = await storedHistory(page);
    assert.deepEqual(record.records.map((r) => [r.name, r.status, r.ms, r.completionSource]), [['Jumping jacks', 'Partial', 12000, 'manual']]);
    assert.equal(await visible(page, 'history'), true);

    await page.click('#navHome');
    await page.click('#startTop');
    await page.click('#startExercise');
    await page.clock.runFor(4000);
    await page.click('#finishExercise');
    await page.click('#endSession');
    await page.locator('#history').waitFor();
    [record] = await storedHistory(page);
    assert.deepEqual(record.records.map((r) => r.status), ['Finished']);
    assert.equal(record.active, 4000);
    assert.equal((await storedHistory(page)).length, 2);
    await context.close();
  });

  test('a timed item counts past its target; timedAuto finishes it at the target', async () => {
    const wallSit = 13;
    const session = storedSession({ rounds: 1, config: easyConfig, index: wallSit });
    const { context, page } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.active]: session } });
    await page.click('#startTop');
    assert.equal(await text(page, 'exerciseName'), 'Wall sit');
    assert.equal(await text(page, 'timerNote'), 'Target: 00:30 · finish manually');
    assert.equal(await page.isDisabled('#repPlus'), true);
    await page.click('#startExercise');
    await page.clock.runFor(29_000);
    assert.equal(await text(page, 'sessionStatus'), 'Exercise in progress');
    await page.clock.runFor(16_000);
    assert.equal(await text(page, 'sessionStatus'), 'Target reached — finish when ready.');
    assert.equal(await text(page, 'secondaryClock'), '00:45');
    assert.equal(await text(page, 'repCount'), '00:45 / 00:30');
    await context.close();

    const auto = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.active]: session, [KEY.timedAuto]: 'true' } });
    await auto.page.click('#startTop');
    await auto.page.click('#startExercise');
    await auto.page.clock.runFor(31_000);
    const copy = await stored(auto.page, KEY.active);
    assert.equal(copy.index, wallSit + 1);
    assert.deepEqual([copy.records[0].status, copy.records[0].completionSource], ['Finished', 'timer']);
    assert.ok(copy.records[0].ms >= 30000 && copy.records[0].ms <= 30250);
    await auto.context.close();
  });

  test('the keyboard focus stays put when the session moves on by itself', async () => {
    // Sit-ups, the last main-circuit entry; the finisher's timed holds follow.
    const session = storedSession({ rounds: 1, config: easyConfig, index: 12 });
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.active]: session, [KEY.timedAuto]: 'true' } });
    const engine = (call) => page.evaluate(call);
    // The focused control: its box and its place among the box's controls, and its text.
    const focused = () =>
      page.evaluate(() => {
        const at = document.activeElement;
        if (at === document.body) return { box: 'BODY' };
        const box = at.closest('#queue, #stageSteps, #liveTools') ?? at;
        return { box: box.id || at.tagName, place: [...box.querySelectorAll('button')].indexOf(at), text: at.textContent };
      });
    await page.click('#startTop');

    // Counted to the end by the camera: "+" disables for the timed hold next, so the focus goes to Start.
    await page.focus('#repPlus');
    await engine(() => window.kinoventStudio.session.startExercise());
    await page.clock.runFor(5000);
    await engine(() => window.kinoventStudio.session.finishHandsFree('camera'));
    assert.equal(await text(page, 'exerciseName'), 'Wall sit');
    assert.deepEqual(await focused(), { box: 'startExercise', place: -1, text: 'Start exercise' });
    // Started by another hand than the key: Pause takes Start's place and the focus.
    await page.focus('#startExercise');
    await engine(() => window.kinoventStudio.session.startExercise());
    assert.equal(await page.evaluate(() => document.activeElement.id), 'pauseExercise');

    // Each timed hold finishes itself at its target while the focus is elsewhere on the screen.
    const cases = [
      { focus: '#queue .queueitem >> nth=2', next: 'Plank', expect: { box: 'queue', place: 2, text: 'Flutter kicks15 sec' } },
      { focus: '#liveTools button >> text=Side', next: 'Flutter kicks', expect: { box: 'liveTools', place: 1, text: 'Side' } },
      { focus: '#stageSteps .stagestep >> nth=1', next: 'Shadowboxing', expect: { box: 'stageSteps', place: 1 } },
      // The queue goes on to the cool-down: the focus goes to its current entry.
      { focus: '#queue .queueitem >> nth=0', next: 'Chest stretch', expect: { box: 'queue', place: 0, text: '▶ Chest stretch15 sec' } },
      { focus: '#liveDemo canvas', next: 'Shoulder stretch', expect: { box: 'CANVAS', place: -1 } },
    ];
    for (const [i, { focus, next, expect }] of cases.entries()) {
      if (i > 0) await page.click('#startExercise');
      await page.focus(focus);
      await page.clock.runFor(31_000);
      assert.equal(await text(page, 'exerciseName'), next);
      const at = await focused();
      if (!expect.text) delete at.text;
      assert.deepEqual(at, expect, `focus after moving on to ${next}`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a preview opened from the queue gives the focus back to its entry after the queue was drawn anew', async () => {
    const session = storedSession({ rounds: 1, config: easyConfig, index: 13 });
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.active]: session, [KEY.timedAuto]: 'true' } });
    await page.click('#startTop');
    await page.click('#startExercise');
    await page.focus('#queue .queueitem >> nth=2');
    await page.keyboard.press('Enter');
    assert.equal(await text(page, 'previewTitle'), 'Flutter kicks · 15 sec');
    await page.clock.runFor(31_000);
    assert.equal(await text(page, 'exerciseName'), 'Plank');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Flutter kicks15 sec');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('keys on Start, Finish and a stage step leave the focus on the screen', async () => {
    const session = storedSession({ rounds: 1, config: easyConfig, index: 13 });
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage: { [KEY.active]: session } });
    const focusedText = () => page.evaluate(() => (document.activeElement === document.body ? 'the page' : document.activeElement.textContent));
    await page.click('#startTop');
    await page.focus('#startExercise');
    await page.keyboard.press('Enter');
    assert.equal(await focusedText(), 'Pause / rest');
    await page.clock.runFor(5000);
    // Finish disables itself until the next exercise starts.
    await page.focus('#finishExercise');
    await page.keyboard.press('Enter');
    assert.equal(await text(page, 'exerciseName'), 'Plank');
    assert.equal(await focusedText(), 'Start exercise');
    // A step lists its stage in the queue; the steps are drawn anew around the focused one.
    await page.focus('#stageSteps .stagestep >> nth=3');
    await page.keyboard.press('Enter');
    assert.equal(await text(page, 'queuePhase'), 'Cooldown');
    assert.match(await focusedText(), /^04 Cooldown/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('rest timer: pause at 40 s, exercise, continue from 40 s, run out, full length again', async () => {
    const { context, page } = await openClocked(studio.browser, studio.host.url);
    await page.click('#startTop');
    await page.selectOption('#restLength', '90');
    assert.equal(await text(page, 'countdown'), '01:30');
    await page.click('#startExercise');
    await page.click('#restStart');
    assert.equal(await visible(page, 'startExercise'), true, 'the rest paused the exercise');
    assert.equal(await text(page, 'restStart'), 'Pause rest');
    assert.equal(await text(page, 'sessionStatus'), 'Resting — exercise timer paused');
    await page.clock.runFor(50_000);
    assert.equal(await text(page, 'countdown'), '00:40');
    await page.click('#restStart');
    assert.equal(await text(page, 'restStart'), 'Start rest');
    await page.click('#startExercise');
    await page.clock.runFor(10_000);
    assert.equal(await text(page, 'countdown'), '00:40');
    await page.click('#restStart');
    await page.clock.runFor(500);
    assert.equal(await text(page, 'countdown'), '00:40', 'rounds up');
    await page.clock.runFor(1000);
    assert.equal(await text(page, 'countdown'), '00:39');
    // Starting the exercise pauses the rest.
    await page.click('#startExercise');
    assert.equal(await text(page, 'restStart'), 'Start rest');
    await page.click('#restStart');
    await page.clock.runFor(40_000);
    assert.equal(await text(page, 'sessionStatus'), 'Rest complete — resume or start when ready.');
    assert.equal(await text(page, 'countdown'), '00:00');
    await page.click('#restStart');
    await page.clock.runFor(100);
    assert.equal(await text(page, 'countdown'), '01:30');
    // Changing the length stops a running rest and sets the full new length.
    await page.selectOption('#restLength', '30');
    assert.equal(await text(page, 'restStart'), 'Start rest');
    await page.clock.runFor(5000);
    assert.equal(await text(page, 'countdown'), '00:30');
    await context.close();
  });

  test('a rest paused in one session does not carry into the next', async () => {
    const { context, page } = await openClocked(studio.browser, studio.host.url);
    await page.click('#startTop');
    await page.click('#restStart');
    await page.clock.runFor(45_000);
    await page.click('#restStart');
    assert.equal(await text(page, 'countdown'), '00:15');
    await page.click('#endSession');
    await page.locator('#history').waitFor();
    await page.click('#navHome');
    await page.click('#startTop');
    assert.equal(await text(page, 'countdown'), '01:00', 'the selected 60 sec');
    await page.click('#restStart');
    await page.clock.runFor(10_000);
    assert.equal(await text(page, 'countdown'), '00:50');
    await context.close();
  });
});
