// Voice commands in the studio page: the real microphone path (Chromium's
// fake audio) and a stand-in recognizer fed scripted phrases.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openStudio, pauseClockAhead, skipReason } from './lib/studio.mjs';
import { startHost } from '../lib/host.mjs';
import { FAKE_MEDIA, speechStandIn } from './lib/speech-standin.mjs';
import { KEY, openClocked, standardConfig, storedHistory, storedSession } from './lib/training.mjs';

const text = (page, id) => page.locator(`#${id}`).textContent();
const waitText = (page, id, want, timeout = 10000) =>
  page.waitForFunction(([i, w]) => document.getElementById(i)?.textContent === w, [id, want], { timeout });
const say = (page, ...transcripts) => page.evaluate((t) => window.__speech.say(...t), transcripts);
// Phrases heard back to back, in one task of the page: nothing of the page
// runs between them, however busy the machine is.
const sayInTurn = (page, ...phrases) => page.evaluate((list) => list.forEach((t) => window.__speech.say(t)), phrases);
const count = (page) => page.evaluate(() => window.kinoventStudio.session.getSession()?.coachCount ?? null);

async function enableVoice(page) {
  await page.context().grantPermissions(['microphone']);
  await page.evaluate(() => document.getElementById('voiceToggle').click());
  await waitText(page, 'voiceStatus', 'Microphone listening · say Vent, start workout');
}

describe('voice commands', { skip: skipReason() ?? false }, () => {
  let host;
  let browser;
  before(async () => {
    host = await startHost();
    browser = await launchBrowser(FAKE_MEDIA);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  test('a whole session by voice, ending in its report', async () => {
    const { context, page, errors } = await openStudio(browser, host.url, { init: speechStandIn });
    try {
      await enableVoice(page);
      assert.equal(await page.evaluate(() => window.__speech.live.maxAlternatives), 5);
      await say(page, 'Vent, start new session');
      await page.waitForFunction(() => window.kinoventStudio.session.getSession() !== null);
      assert.equal(await text(page, 'voiceStatus'), 'Session started · exercise waiting. Say Vent, start exercise.');
      await say(page, 'Vent start exercise');
      assert.equal(await page.evaluate(() => window.kinoventStudio.session.isRunning()), true);
      await sayInTurn(page, 'Vent add rep', 'Vent add rep'); // one utterance heard twice
      assert.equal(await count(page), 1);
      await say(page, 'Vent set reps to 10');
      assert.equal(await count(page), 10);
      assert.match(await text(page, 'liveCorrection'), / · 10$/);
      await say(page, 'Vent finish and rest');
      assert.equal(await page.evaluate(() => window.kinoventStudio.session.getSession().index), 1);
      assert.equal(await page.evaluate(() => window.kinoventStudio.session.rest.restEnd > 0), true);
      await say(page, 'Vent end rest');
      assert.equal(await page.evaluate(() => window.kinoventStudio.session.isRunning()), true);
      await say(page, 'Vent end workout');
      assert.equal(await page.isVisible('#voiceConfirmBox'), true);
      assert.equal(await text(page, 'voiceStatus'), 'Awaiting confirmation to end workout');
      // A second confirm is not held back by the repeat guard: it finds nothing left to confirm.
      const statuses = await page.evaluate(() =>
        ['confirm', 'confirm'].map((t) => {
          window.__speech.say(t);
          return document.getElementById('voiceStatus').textContent;
        }),
      );
      assert.deepEqual(statuses, ['Listening · say start new session', 'No workout ending is awaiting confirmation.']);
      assert.equal(await page.evaluate(() => window.kinoventStudio.session.getSession()), null);
      // The report opens once the database has the session.
      await page.locator('#history').waitFor();
      assert.equal(await page.isVisible('#history'), true);
      assert.equal(await page.locator('#historyList .historyrow').count(), 1, 'the workout is saved');
      assert.equal(await page.isVisible('#report .reportsummary'), true, 'its report is shown');
      assert.equal(await page.isVisible('#voiceConfirmBox'), false);
      const log = await page.locator('#speechLog li').allTextContents();
      assert.ok(log.length <= 12 && log[0].startsWith('confirm → ') && log[1].startsWith('confirm → '), log.join(' | '));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('under a controlled clock: the repeat guard’s 850 ms and the confirmation’s 20 s', async () => {
    const { context, page } = await openClocked(browser, host.url, { init: speechStandIn });
    try {
      await page.clock.resume();
      await enableVoice(page);
      await say(page, 'Vent start new session');
      await say(page, 'Vent start exercise');
      await pauseClockAhead(page);
      await say(page, 'Vent add rep');
      await page.clock.fastForward(800);
      await say(page, 'Vent add rep');
      assert.equal(await count(page), 1, 'the same command 800 ms later is ignored');
      await page.clock.fastForward(100);
      await say(page, 'Vent add rep');
      assert.equal(await count(page), 2, '900 ms after the last executed one it counts again');
      await say(page, 'Vent end workout');
      assert.equal(await page.isVisible('#voiceConfirmBox'), true);
      await page.clock.fastForward(21000);
      await page.waitForFunction(() => document.getElementById('voiceConfirmBox').hidden);
      assert.equal(await text(page, 'voiceStatus'), 'Ending cancelled', 'a lapsed confirmation is no longer awaited');
      await say(page, 'confirm');
      assert.equal(await text(page, 'voiceStatus'), 'No workout ending is awaiting confirmation.');
      assert.notEqual(await page.evaluate(() => window.kinoventStudio.session.getSession()), null);
    } finally {
      await context.close();
    }
  });

  test('the live panel\'s voice line gives way to the voice status after a cue, so a skip never leaves the first exercise\'s cue standing', async () => {
    const { context, page, errors } = await openStudio(browser, host.url, { init: speechStandIn });
    try {
      await enableVoice(page);
      // The cue and the status are read in the task that made them, before any repaint.
      const opened = await page.evaluate(() => {
        window.__speech.say('Vent start new session');
        return document.getElementById('liveVoiceStatus').textContent;
      });
      assert.match(opened, /^Standard session started\. First exercise: Jumping jacks, /);
      await say(page, 'Vent skip exercise');
      assert.equal(await page.evaluate(() => window.kinoventStudio.session.getSession().index), 1);
      await page.waitForFunction(
        () => document.getElementById('liveVoiceStatus').textContent === document.getElementById('voiceStatus').textContent,
        null,
        { timeout: 10000 },
      );
      assert.equal(await text(page, 'liveVoiceStatus'), 'Command accepted: Skip exercise');
      await page.click('#quickVoice');
      await waitText(page, 'liveVoiceStatus', 'Voice commands off.');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('the home card shows the voice status and the heard phrase as their lines change, in the same task', async () => {
    const { context, page, errors } = await openStudio(browser, host.url, { init: speechStandIn });
    try {
      assert.equal(await text(page, 'homeVoiceStatus'), 'Microphone off.');
      assert.equal(await text(page, 'homeSpeech'), 'Waiting for speech… · Recognized commands appear here.');
      await enableVoice(page);
      const lines = await page.evaluate(() => {
        window.__speech.say('Vent start new session');
        const shown = (id) => document.getElementById(id).textContent;
        return { status: shown('voiceStatus'), home: shown('homeVoiceStatus'), speech: `${shown('liveSpeech')} · ${shown('liveCorrection')}`, homeSpeech: shown('homeSpeech') };
      });
      assert.equal(lines.home, lines.status);
      assert.equal(lines.homeSpeech, lines.speech);
      assert.match(lines.homeSpeech, /^Vent start new session · /);
      await page.click('#clearSpeech');
      assert.equal(await text(page, 'homeSpeech'), 'Waiting for speech…');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('the Cancel button of the confirmation: nothing awaited any more, and the focus stays in the voice panel', async () => {
    const { context, page, errors } = await openStudio(browser, host.url, { init: speechStandIn });
    try {
      await enableVoice(page);
      await say(page, 'Vent start new session');
      await say(page, 'Vent end workout');
      assert.equal(await text(page, 'voiceStatus'), 'Awaiting confirmation to end workout');
      await page.focus('#voiceConfirmNo');
      await page.keyboard.press('Enter');
      assert.equal(await page.isVisible('#voiceConfirmBox'), false);
      assert.equal(await text(page, 'voiceStatus'), 'Ending cancelled');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'openCommands');
      assert.notEqual(await page.evaluate(() => window.kinoventStudio.session.getSession()), null);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a session ended by its last exercise or by "End & save" leaves the voice status saying what comes next', async () => {
    const last = storedSession({ config: standardConfig, index: 41 });
    const { context, page, errors } = await openStudio(browser, host.url, { init: speechStandIn, storage: { [KEY.active]: last } });
    page.on('dialog', (d) => d.accept());
    try {
      await enableVoice(page);
      await say(page, 'Vent resume workout');
      await say(page, 'Vent start exercise');
      await say(page, 'Vent finish exercise');
      assert.equal(await page.evaluate(() => window.kinoventStudio.session.getSession()), null);
      assert.equal(await text(page, 'voiceStatus'), 'Listening · say start new session');
      await say(page, 'Vent start new session');
      await say(page, 'Vent start exercise');
      await page.click('#endSession');
      await page.locator('#history').waitFor();
      assert.equal(await text(page, 'voiceStatus'), 'Listening · say start new session');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('with automatic next, "finish and rest" leaves the next exercise waiting behind the rest', async () => {
    const storage = { [KEY.config]: JSON.stringify({ ...standardConfig, autoNext: true }) };
    const { context, page, errors } = await openStudio(browser, host.url, { init: speechStandIn, storage });
    page.on('dialog', (d) => d.accept());
    try {
      await enableVoice(page);
      await say(page, 'Vent start new session');
      await say(page, 'Vent start exercise');
      await say(page, 'Vent finish and rest');
      const s = await page.evaluate(() => window.kinoventStudio.session.getSession());
      assert.deepEqual([s.index, s.acc, s.activeSince], [1, 0, 0], 'never started, so no time on its clock');
      assert.equal(await text(page, 'startExercise'), 'Start exercise');
      assert.equal(await page.isDisabled('#finishExercise'), true);
      assert.equal(await text(page, 'restStart'), 'Pause rest');
      await page.click('#endSession');
      await page.locator('#history').waitFor();
      const [record] = await storedHistory(page);
      assert.deepEqual(record.records.map((r) => [r.name, r.status]), [['Jumping jacks', 'Finished']]);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('fragments, alternatives and the coach’s own speech', async () => {
    const { context, page } = await openStudio(browser, host.url, { init: speechStandIn });
    try {
      await enableVoice(page);
      await say(page, 'Vent start new session');
      await say(page, 'Vent start exercise');
      const partial = await page.evaluate(() => {
        window.__speech.say('Vent … end');
        const shown = document.getElementById('liveCorrection').textContent;
        window.__speech.say('session');
        return shown;
      });
      assert.equal(partial, 'Partial command · waiting for the remaining words');
      assert.equal(await page.isVisible('#voiceConfirmBox'), true);
      await say(page, 'cancel');
      assert.equal(await page.isVisible('#voiceConfirmBox'), false);

      await say(page, 'finish', 'finish exercise', 'finish session');
      assert.equal(await text(page, 'liveCorrection'), 'Partial command · waiting for the remaining words');
      await page.waitForTimeout(4100); // the fragment lapses
      await say(page, 'ended', 'end exercise');
      assert.match(await text(page, 'liveCorrection'), /^Corrected from alternate: end exercise → /);
      assert.equal(await page.evaluate(() => window.kinoventStudio.session.getSession().index), 1);

      // While the coach talks (set and heard in one task, so nothing resets it in between).
      const quiet = await page.evaluate(() => {
        const studio = window.kinoventStudio;
        studio.spokenCues.studioSpeaking = true;
        window.__speech.say('skip exercise');
        const index = studio.session.getSession().index;
        window.__speech.say('turn off coach');
        return { index, speaking: studio.spokenCues.studioSpeaking, status: document.getElementById('liveVoiceStatus').textContent };
      });
      assert.deepEqual(quiet, { index: 1, speaking: false, status: 'Voice coach off · voice commands remain active' });
    } finally {
      await context.close();
    }
  });

  test('stored voice settings of the wrong shape fall back; odd corrections are listed and removable', async () => {
    const storage = {
      'lumaret-voice-mode': JSON.stringify('loud'),
      'lumaret-smart-voice': JSON.stringify('yes'),
      'lumaret-short-voice': '[1]',
      'lumaret-natural-voice-v23': 'not json',
      'lumaret-voice-aliases-v21': JSON.stringify({ 'fish exercise': 'finish', odd: 5, weird: 'constructor' }),
    };
    const { context, page, errors } = await openStudio(browser, host.url, { storage });
    try {
      await page.click('#navSettings');
      const card = await page.evaluate(() => ({
        mode: document.getElementById('voiceMode').value,
        checks: ['shortVoice', 'scopedVoice', 'smartVoice'].map((id) => document.getElementById(id).checked),
        list: [...document.querySelectorAll('#aliasList li')].map((li) => li.firstChild.textContent),
      }));
      assert.deepEqual(card, {
        mode: 'default',
        checks: [false, true, true],
        list: ['Vent fish exercise → finish exercise ', 'Vent odd → 5 ', 'Vent weird → constructor '],
      });
      await page.fill('#voiceTrial', 'fish exercise');
      await page.click('#tryVoice');
      assert.equal(await text(page, 'voiceTestResult'), 'Command test: Auto-corrected → Finish exercise & next (no action taken)');
      await page.locator('#aliasList li', { hasText: 'weird' }).getByRole('button', { name: 'Remove' }).click();
      const left = await page.evaluate(() => JSON.parse(localStorage.getItem('lumaret-voice-aliases-v21')));
      assert.deepEqual(left, { 'fish exercise': 'finish', odd: 5 });

      // Not an object at all: no corrections.
      await page.evaluate(() => localStorage.setItem('lumaret-voice-aliases-v21', '["fish exercise"]'));
      await page.fill('#voiceTrial', 'fish exercise');
      await page.click('#tryVoice');
      assert.equal(await text(page, 'voiceTestResult'), 'Command test: not recognized (no action taken)');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('closing the microphone under voice commands stops them: Test microphone, another microphone, "Turn both off"', async () => {
    const { context, page } = await openStudio(browser, host.url, { init: speechStandIn });
    try {
      for (const close of [
        () => page.evaluate(() => document.getElementById('micTest').click()),
        () => page.evaluate(() => document.getElementById('micDevice').dispatchEvent(new Event('change'))),
        () => page.evaluate(() => document.getElementById('stopDevices').click()),
      ]) {
        await enableVoice(page);
        await page.waitForFunction(() => document.getElementById('homeVoice').dataset.deviceState === 'on');
        await close();
        assert.equal(await text(page, 'voiceStatus'), 'Voice commands off.');
        assert.equal(await text(page, 'voiceToggle'), 'Enable voice commands');
        assert.equal(await page.evaluate(() => window.__speech.live.running), false, 'the recognizer is stopped');
        await page.waitForFunction(() => document.getElementById('homeVoice').dataset.deviceState === 'off');
        await page.waitForFunction(() => document.getElementById('stopDevices').hidden);
        // A phrase the stopped recognizer still delivers runs nothing.
        await say(page, 'Vent start new session');
        assert.equal(await page.evaluate(() => window.kinoventStudio.session.getSession()), null);
      }
    } finally {
      await context.close();
    }
  });

  test('recognizer ends and errors: restarts, quick ends, hints', async () => {
    const { context, page } = await openClocked(browser, host.url, { init: speechStandIn });
    try {
      await page.clock.resume();
      await enableVoice(page);
      const made = () => page.evaluate(() => window.__speech.made.length);
      const end = () => page.evaluate(() => window.__speech.live.end());
      // A recognizer that ran at least 5 s ends: not a quick end (under 2.5 s).
      await pauseClockAhead(page);
      for (let quick = 0; quick < 3; quick++) {
        await end();
        assert.equal(await text(page, 'voiceStatus'), 'Reconnecting to speech service…');
        await page.clock.runFor(900); // restarted 850 ms after the end
        assert.equal(await text(page, 'voiceStatus'), 'Microphone listening · say Vent, start workout');
      }
      assert.equal(await made(), 1, 'the same recognizer starts again');
      await end(); // the third quick end in a row
      assert.equal(await text(page, 'voiceStatus'), 'Voice service ended repeatedly. Enable again when ready.');
      assert.equal(await text(page, 'voiceToggle'), 'Enable voice commands');
      await page.clock.resume();

      for (const [code, hint] of [
        ['network', 'Speech service could not connect. Check network or VPN.'],
        ['audio-capture', 'Check the system and Chrome default microphone or switch input mode.'],
        ['not-allowed', 'Check permissions and switch speech input mode, then enable again.'],
      ]) {
        await enableVoice(page);
        await page.evaluate((c) => window.__speech.live.error(c), code);
        assert.equal(await text(page, 'voiceStatus'), `Voice recognition stopped: ${code}. ${hint}`);
      }
      // A late result of a stopped recognizer does nothing.
      await say(page, 'Vent start new session');
      assert.equal(await page.evaluate(() => window.kinoventStudio.session.getSession()), null);
    } finally {
      await context.close();
    }
  });

  // What a failed start says depends on its cause: a missing microphone gets
  // the device advice alone, a recognizer that cannot listen to the chosen
  // track the browser advice too.
  test('a start that fails: no microphone, or a recognizer that refuses the track', async () => {
    const failures = [
      ['no microphone', () => {
        navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('Requested device not found', 'NotFoundError'));
      }, 'Voice commands: No device found. Plug in or enable your device, then refresh the list.'],
      ['track refused', () => {
        window.SpeechRecognition.prototype.start = () => {
          throw new TypeError('Failed to execute start: parameter 1 is not of type MediaStreamTrack.');
        };
      }, 'Voice commands: Failed to execute start: parameter 1 is not of type MediaStreamTrack. Use Chrome 135 or newer for selected audio input.'],
    ];
    for (const [what, fail, said] of failures) {
      const { context, page } = await openStudio(browser, host.url, { init: speechStandIn });
      try {
        await context.grantPermissions(['microphone']);
        await page.evaluate(fail);
        await page.evaluate(() => document.getElementById('voiceToggle').click());
        await page.waitForFunction(() => document.getElementById('voiceStatus').textContent.startsWith('Voice commands: '));
        assert.equal(await text(page, 'voiceStatus'), said, what);
        assert.equal(await text(page, 'voiceToggle'), 'Enable voice commands', what);
      } finally {
        await context.close();
      }
    }
  });

  test('a double click on "Enable microphone" turns voice on once, another turns it off once', async () => {
    const { context, page, errors } = await openStudio(browser, host.url, { init: speechStandIn });
    try {
      await page.context().grantPermissions(['microphone']);
      await page.locator('#homeVoice').dblclick();
      await waitText(page, 'voiceStatus', 'Microphone listening · say Vent, start workout');
      assert.equal(await text(page, 'voiceToggle'), 'Turn voice commands off', 'on, not turned off by the second click');
      await page.locator('#homeVoice').dblclick();
      await waitText(page, 'voiceStatus', 'Voice commands off.');
      assert.equal(await text(page, 'voiceToggle'), 'Enable voice commands', 'off, not started again');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
