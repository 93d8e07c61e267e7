// The spoken cues, heard through a recording stand-in for the browser's
// speech synthesis (Chromium here has no voices). The stand-in follows what
// the page relies on: speak() queues an utterance, cancel() drops it, voices
// come from getVoices(), and end events only come when the test sends them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { skipReason, useStudio } from './lib/studio.mjs';
import { KEY, openClocked, standardConfig, storedSession, text } from './lib/training.mjs';

function recordingSpeech() {
  const log = [];
  const voices = [{ name: 'Test Voice', lang: 'en-US', voiceURI: 'test-voice' }];
  class Utterance extends EventTarget {
    constructor(t) {
      super();
      this.text = t;
    }
  }
  const synth = new EventTarget();
  synth.speaking = false;
  synth.current = null;
  synth.getVoices = () => voices;
  synth.speak = (u) => {
    synth.current = u;
    synth.speaking = true;
    log.push({ text: u.text, lang: u.lang, rate: u.rate, volume: u.volume, voice: u.voice?.voiceURI ?? null });
  };
  synth.cancel = () => {
    log.push({ cancel: true });
    synth.speaking = false;
    synth.current = null;
  };
  Object.defineProperty(window, 'speechSynthesis', { value: synth, configurable: true });
  window.SpeechSynthesisUtterance = Utterance;
  window.spoken = log;
}

const said = (page) => page.evaluate(() => window.spoken.filter((x) => x.text).map((x) => x.text));
const prefsOn = JSON.stringify({ speak: true, voice: 'test-voice', rate: '1.2', volume: 0.8, milestones: true });

describe('spoken cues', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  test('a new session is announced; resuming one is not', async () => {
    const { context, page } = await openClocked(studio.browser, studio.host.url, { init: recordingSpeech, storage: { [KEY.prefs]: prefsOn } });
    assert.deepEqual(await page.locator('#coachVoice option').allTextContents(), ['System default', 'Test Voice · en-US']);
    assert.equal(await page.inputValue('#coachVoice'), 'test-voice');
    await page.click('#startTop');
    assert.deepEqual(await said(page), ['Standard session started. First exercise: Jumping jacks, 50 reps. Say start exercise when ready.']);
    const first = await page.evaluate(() => window.spoken.find((x) => x.text));
    assert.deepEqual([first.lang, first.rate, first.volume, first.voice], ['en-US', 1.2, 0.8, 'test-voice']);
    await context.close();

    const resumed = await openClocked(studio.browser, studio.host.url, { init: recordingSpeech, storage: { [KEY.prefs]: prefsOn, [KEY.active]: storedSession({ config: standardConfig, index: 3 }) } });
    await resumed.page.click('#startTop');
    assert.equal(await text(resumed.page, 'exerciseName'), 'Arm circles');
    assert.deepEqual(await said(resumed.page), []);
    await resumed.context.close();
  });

  test('a stored voice this system does not offer: the select reads "System default", which speaks', async () => {
    const prefsGone = JSON.stringify({ ...JSON.parse(prefsOn), voice: 'uninstalled-voice' });
    const { context, page } = await openClocked(studio.browser, studio.host.url, { init: recordingSpeech, storage: { [KEY.prefs]: prefsGone } });
    await page.click('#navSettings');
    assert.equal(await page.evaluate(() => document.getElementById('coachVoice').selectedOptions[0]?.textContent ?? 'nothing'), 'System default');
    await page.click('#coachPreview');
    assert.equal(await page.evaluate(() => window.spoken.find((x) => x.text).voice), null);
    // The choice is kept, and a visible choice works as before.
    assert.equal(JSON.parse(await page.evaluate((k) => localStorage.getItem(k), KEY.prefs)).voice, 'uninstalled-voice');
    await page.selectOption('#coachVoice', 'test-voice');
    await page.click('#coachPreview');
    assert.equal(await page.evaluate(() => window.spoken.findLast((x) => x.text).voice), 'test-voice');
    await context.close();
  });

  test('push-ups to Squats, milestones at 8 of 15 and 10 of 20, target once', async () => {
    const pushUps = 6;
    const { context, page } = await openClocked(studio.browser, studio.host.url, { init: recordingSpeech, storage: { [KEY.prefs]: prefsOn, [KEY.active]: storedSession({ config: standardConfig, index: pushUps }) } });
    await page.click('#startTop');
    await page.click('#startExercise');
    for (let i = 0; i < 8; i++) await page.click('#repPlus');
    await page.click('#finishExercise');
    assert.deepEqual(await said(page), ['Exercise started. Regular push-ups.', 'Halfway. 7 reps remaining.', 'Exercise complete. Next: Squats, 25 reps.']);
    // Sit-ups: 20 reps.
    await page.evaluate(() => window.spoken.splice(0));
    for (let i = 0; i < 5; i++) {
      await page.click('#skipExercise');
    }
    assert.equal(await text(page, 'exerciseName'), 'Sit-ups');
    await page.evaluate(() => window.spoken.splice(0));
    await page.click('#startExercise');
    for (let i = 0; i < 21; i++) await page.click('#repPlus');
    assert.deepEqual(await said(page), ['Exercise started. Sit-ups.', 'Halfway. 10 reps remaining.', 'Target reached.']);
    // Down and up again past the target: said again only after halfway in between.
    await page.click('#repMinus');
    await page.click('#repMinus');
    await page.click('#repPlus');
    await page.click('#repPlus');
    assert.equal((await said(page)).filter((t) => t === 'Target reached.').length, 1);
    await context.close();
  });

  test('a count set by voice makes no milestone; repetitions counted on from it do', async () => {
    const pushUps = 6; // 15 reps
    const { context, page } = await openClocked(studio.browser, studio.host.url, { init: recordingSpeech, storage: { [KEY.prefs]: prefsOn, [KEY.active]: storedSession({ config: standardConfig, index: pushUps }) } });
    await page.click('#startTop');
    await page.click('#startExercise');
    await page.evaluate(() => window.spoken.splice(0));
    const command = (phrase) => page.evaluate((p) => window.kinoventStudio.voiceControl.voiceCommand(p), phrase);
    const coachCount = () => page.evaluate(() => window.kinoventStudio.session.getSession().coachCount);
    await command('Vent set reps to 8');
    await command('Vent count 15 reps');
    assert.equal(await coachCount(), 15);
    assert.deepEqual(await said(page), []);
    await command('Vent set reps to 6');
    await command('Vent add rep');
    await page.click('#repPlus');
    assert.equal(await coachCount(), 8);
    assert.deepEqual(await said(page), ['Halfway. 7 reps remaining.']);
    await context.close();
  });

  test('spoken answers: what is next, reps left, time left on a plain hold and on a per-side stretch; a refusal and no command', async () => {
    const [plank, shoulderStretch, calfStretch] = [34, 38, 41]; // standard plan positions
    const ask = async (page, phrase) => {
      await page.evaluate(() => window.spoken.splice(0));
      await page.evaluate((p) => window.kinoventStudio.voiceControl.voiceCommand(p), phrase);
      return (await said(page)).at(-1);
    };
    const cases = [
      // position, active seconds before asking, [phrase, answer]...
      [
        plank,
        35,
        ['Vent time left', '25 seconds remaining.'],
        ['Vent how many reps left', 'This is a timed exercise.'],
        ['Vent what is next', 'Next: Flutter kicks, 30 sec'],
        ['Vent I did twelve', 'This is a timed exercise.'],
        ['Vent, do a little dance', 'Sorry, that is not a command. Say “show commands”.'],
      ],
      // 30 sec / side: one hold of 60 s, both sides, as the counter shows.
      [shoulderStretch, 35, ['Vent time left', '25 seconds remaining.']],
      [calfStretch, 0, ['Vent time left', '60 seconds remaining.'], ['Vent what is next', 'This is the final exercise.']],
    ];
    for (const [index, seconds, ...questions] of cases) {
      const { context, page } = await openClocked(studio.browser, studio.host.url, { init: recordingSpeech, storage: { [KEY.prefs]: prefsOn, [KEY.active]: storedSession({ config: standardConfig, index }) } });
      await page.click('#startTop');
      await page.click('#startExercise');
      await page.clock.runFor(seconds * 1000);
      for (const [phrase, answer] of questions) assert.equal(await ask(page, phrase), answer, `${await text(page, 'exerciseName')}: ${phrase}`);
      await context.close();
    }
  });

  test('the safety timer releases a 40-character text after 8 200 ms; unchecking stops speech at once', async () => {
    const { context, page } = await openClocked(studio.browser, studio.host.url, { init: recordingSpeech, storage: { [KEY.prefs]: prefsOn } });
    const speech = () => page.evaluate(() => ({ ...window.kinoventStudio.spokenCues }));
    await page.evaluate(() => window.kinoventStudio.studioSay('x'.repeat(40)));
    assert.equal((await speech()).studioSpeaking, true);
    await page.clock.runFor(8199);
    assert.equal((await speech()).studioSpeaking, true);
    await page.clock.runFor(1);
    const released = await speech();
    assert.equal(released.studioSpeaking, false);
    assert.equal(released.studioQuietUntil, (await page.evaluate(() => Date.now())) + 500);

    // An interrupted utterance's late end event does not shorten the new one.
    await page.evaluate(() => window.kinoventStudio.studioSay('first'));
    const firstUtterance = await page.evaluateHandle(() => window.speechSynthesis.current);
    await page.evaluate(() => window.kinoventStudio.studioSay('second announcement'));
    await firstUtterance.evaluate((u) => u.dispatchEvent(new Event('end')));
    assert.equal((await speech()).studioSpeaking, true);

    await page.click('#navSettings');
    await page.evaluate(() => window.spoken.splice(0));
    await page.uncheck('#coachSpeak');
    assert.deepEqual(await page.evaluate(() => window.spoken), [{ cancel: true }]);
    const off = await speech();
    assert.deepEqual([off.studioSpeaking, off.studioQuietUntil], [false, 0]);
    await page.click('#coachPreview');
    assert.equal(await page.getAttribute('#coachPreview', 'title'), 'Enable the voice coach first');
    await page.check('#coachSpeak');
    assert.equal(await page.getAttribute('#coachPreview', 'title'), '', 'the hint goes once the coach is on');
    await page.click('#coachPreview');
    assert.deepEqual(await said(page), ['Kinovent. Ready for your workout.']);
    await context.close();
  });

  test('with the coach off texts only show, until the voice status takes the line back; rest run-out is announced, a paused rest is not', async () => {
    const { context, page } = await openClocked(studio.browser, studio.host.url, { init: recordingSpeech });
    // Every text the line shows, however briefly.
    await page.evaluate(() => {
      const line = document.getElementById('liveVoiceStatus');
      window.shownCues = [];
      new MutationObserver(() => window.shownCues.push(line.textContent)).observe(line, { childList: true, characterData: true });
    });
    const restCompleteShown = () => page.evaluate(() => window.shownCues.filter((t) => t === 'Rest complete. Start exercise when ready.').length);
    await page.click('#startTop');
    assert.match(await text(page, 'liveVoiceStatus'), /^Standard session started\./);
    await page.click('#startExercise');
    assert.equal(await text(page, 'liveVoiceStatus'), 'Exercise started. Jumping jacks.');
    assert.deepEqual(await said(page), []);
    await page.clock.runFor(250);
    assert.equal(await text(page, 'liveVoiceStatus'), 'Microphone off.', 'the voice status takes the line back');
    await page.evaluate(() => window.kinoventStudio.session.beginRest(45));
    assert.equal(await text(page, 'liveVoiceStatus'), 'Rest for 45 seconds.');
    assert.equal(await page.inputValue('#restLength'), '45');
    assert.equal(await page.locator('#restLength option[value="45"]').textContent(), '45 sec');
    await page.clock.runFor(45_600);
    assert.equal(await restCompleteShown(), 1);
    await page.click('#restStart');
    await page.clock.runFor(2000);
    await page.click('#restStart');
    await page.clock.runFor(60_000);
    assert.equal(await restCompleteShown(), 1, 'a paused rest is not announced');
    await context.close();
  });
});
