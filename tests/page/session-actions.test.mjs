// The session's actions from every input: the training screen's buttons and
// voice commands run the same action, are refused the same way with the same
// reason, and record who did it; the count hook after an automatic finish;
// the answer to a phrase said to the studio that is no command.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { skipReason, useStudio } from './lib/studio.mjs';
import { KEY, openClocked, standardConfig, storedSession, stored, text } from './lib/training.mjs';

const PUSH_UPS = 6; // 15 reps in the standard plan
const voice = (page, phrase) => page.evaluate((p) => window.kinoventStudio.voiceControl.voiceCommand(p), phrase);
const count = (page) => page.evaluate(() => window.kinoventStudio.session.getSession().coachCount);
const cameraReps = (page, n) =>
  page.evaluate((k) => {
    for (let i = 0; i < k; i++) window.kinoventStudio.session.addRep(1, 'camera');
  }, n);
// The last result of the open session: status, reps and completion source.
const lastResult = async (page) => {
  const { status, reps, completionSource } = (await stored(page, KEY.active)).records.at(-1);
  return { status, reps, completionSource };
};

describe('session actions', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();
  const openAt = (index, storage = {}) =>
    openClocked(studio.browser, studio.host.url, { storage: { [KEY.active]: storedSession({ config: standardConfig, index }), ...storage } });

  test('"+ rep", "− rep" and "add rep" are refused while the exercise waits or is paused, with one reason from every input', async () => {
    const { context, page, errors } = await openAt(PUSH_UPS);
    await page.click('#startTop');
    const cases = [
      ['waiting', 'Start the exercise before counting repetitions.'],
      ['paused', 'Resume the exercise before counting repetitions.'],
    ];
    for (const [state, reason] of cases) {
      if (state === 'paused') {
        await page.click('#startExercise');
        await page.clock.runFor(2000);
        await page.click('#pauseExercise');
      }
      for (const id of ['repPlus', 'repMinus']) {
        assert.equal(await page.getAttribute(`#${id}`, 'aria-disabled'), 'true', `${id} ${state}`);
        assert.equal(await page.getAttribute(`#${id}`, 'title'), reason);
      }
      // aria-disabled keeps the button clickable (and focusable); the test tool would wait for it.
      await page.click('#repPlus', { force: true });
      assert.equal(await text(page, 'sessionStatus'), reason, `the button while ${state}`);
      await page.clock.runFor(1000); // past the voice's repeat guard
      await voice(page, 'Vent add rep');
      assert.equal(await text(page, 'voiceStatus'), reason, `the voice while ${state}`);
      assert.equal(await text(page, 'liveVoiceStatus'), reason, 'and said');
      await voice(page, 'Vent minus one');
      assert.equal(await text(page, 'voiceStatus'), reason);
      assert.equal(await count(page), 0);
    }
    // Running: the same action runs from the button and from the voice.
    await page.click('#startExercise');
    assert.equal(await page.getAttribute('#repPlus', 'aria-disabled'), 'false');
    await page.click('#repPlus');
    await page.clock.runFor(1000);
    await voice(page, 'Vent add rep');
    assert.equal(await text(page, 'voiceStatus'), 'Command accepted: Add repetition');
    assert.equal(await count(page), 2);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a skip records who skipped: the button manual, the voice voice, never the camera that counted', async () => {
    const { context, page, dialogs } = await openAt(PUSH_UPS);
    await page.click('#startTop');
    await page.click('#startExercise');
    await cameraReps(page, 3);
    await page.click('#skipExercise');
    assert.deepEqual(dialogs, ['confirm: Skip this exercise? Its elapsed time will still be recorded.']);
    assert.deepEqual(await lastResult(page), { status: 'Skipped', reps: 3, completionSource: 'manual' });
    await page.click('#startExercise');
    await cameraReps(page, 2);
    await voice(page, 'Vent skip exercise');
    assert.deepEqual(await lastResult(page), { status: 'Skipped', reps: 2, completionSource: 'voice' });
    await context.close();
  });

  test('after the camera finishes an exercise at its target, the count hook names that exercise with its own count', async () => {
    const { context, page } = await openAt(PUSH_UPS, { 'lumaret-poseAuto': 'true' });
    await page.click('#startTop');
    await page.click('#startExercise');
    await page.evaluate(() => {
      window.counts = [];
      window.kinoventStudio.hooks.on('count-changed', ({ key, count: n }) => window.counts.push([key.split(':').pop(), n]));
    });
    await cameraReps(page, 15);
    assert.equal(await text(page, 'exerciseName'), 'Squats', 'finished at the target');
    assert.deepEqual((await page.evaluate(() => window.counts)).slice(-2), [[String(PUSH_UPS), 14], [String(PUSH_UPS), 15]]);
    assert.deepEqual(await lastResult(page), { status: 'Finished', reps: 15, completionSource: 'camera' });
    await context.close();
  });

  test('a phrase said to the studio that is no command gets an answer; other speech does not; the command test knows everyday phrasings', async () => {
    const { context, page, errors } = await openAt(PUSH_UPS);
    const sorry = 'Sorry, that is not a command. Say “show commands”.';
    await voice(page, 'Vent, do a little dance');
    assert.equal(await text(page, 'voiceStatus'), sorry);
    assert.equal(await text(page, 'liveVoiceStatus'), sorry);
    assert.equal(await page.locator('#speechLog li').first().textContent(), 'Vent, do a little dance → No matching command');
    await voice(page, 'the cat sat on the mat');
    assert.equal(await text(page, 'voiceStatus'), 'Heard speech · no command matched');
    await voice(page, 'Vent, don’t skip');
    assert.equal(await page.locator('#speechLog li').first().textContent(), 'Vent, don’t skip → Not a command · no action');

    await page.click('#navSettings');
    const tried = async (phrase) => {
      await page.fill('#voiceTrial', phrase);
      await page.click('#tryVoice');
      return text(page, 'voiceTestResult');
    };
    assert.equal(await tried('vent skip this'), 'Command test: Skip exercise (no action taken)');
    assert.equal(await tried('Vent, I did twenty two'), 'Command test: Set repetitions (no action taken)');
    assert.equal(await tried('I did twenty two'), 'Command test: not recognized (no action taken)');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
