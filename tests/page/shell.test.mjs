// The page shell in a real browser: screens and navigation, the settings
// dialog, preferences, storage failures and streaming mode.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openStudio, reload, skipReason, useStudio } from './lib/studio.mjs';

const PREFS = 'lumaret-studio-v1-prefs';
const SCREENS = { navHome: 'plan', navCalendar: 'calendar', navAnalytics: 'analytics', navHistory: 'history' };

describe('studio shell', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  const visibleScreens = (page) =>
    page.evaluate(() => ['plan', 'session', 'calendar', 'analytics', 'history'].filter((id) => !document.getElementById(id).hidden));
  const activeNav = (page) => page.evaluate(() => [...document.querySelectorAll('.nav button.active')].map((b) => b.id));

  test('navigation shows one screen and marks its button', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    assert.equal(await page.title(), 'Kinovent');
    assert.deepEqual(await visibleScreens(page), ['plan']);
    assert.deepEqual(await activeNav(page), ['navHome']);
    assert.deepEqual(
      await page.locator('.nav button').allTextContents(),
      ['Home', 'Training', 'Calendar', 'Analytics', 'History', '◉ Avatar on', '⚙ Settings'],
    );
    assert.equal(await page.locator('#navPrivacy').isDisabled(), false);
    for (const [nav, screen] of Object.entries(SCREENS)) {
      await page.click(`#${nav}`);
      assert.deepEqual(await visibleScreens(page), [screen], nav);
      assert.deepEqual(await activeNav(page), [nav], nav);
    }
    // Without a session, Training falls back to home with fresh totals.
    await page.click('#navPlan');
    assert.deepEqual(await visibleScreens(page), ['plan']);
    assert.deepEqual(await activeNav(page), ['navHome']);
    // "New session" on the history screen leads home as well.
    await page.click('#navHistory');
    await page.click('#newSession');
    assert.deepEqual(await visibleScreens(page), ['plan']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('settings dialog: openers, focus on "Done ×", Escape, closed by navigation', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    const isOpen = () => page.evaluate(() => document.getElementById('settingsPage').open);
    for (const opener of ['#navSettings', '#homeSettings']) {
      await page.click(opener);
      assert.equal(await isOpen(), true, opener);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'closeSettings');
      assert.equal(await page.textContent('#closeSettings'), 'Done ×');
      await page.keyboard.press('Escape');
      assert.equal(await isOpen(), false, `${opener} then Escape`);
    }
    await page.click('#navSettings');
    assert.match(await page.textContent('#settingsPage .settings-head'), /KINOVENT CONTROL CENTER\s*Settings\s*Private camera preview, hands-free controls and workout preferences\./);
    await page.click('#closeSettings');
    assert.equal(await isOpen(), false);
    // Any screen change closes it.
    await page.evaluate(() => window.kinoventStudio.openSettings());
    await page.evaluate(() => window.kinoventStudio.studioNavigate('calendar'));
    assert.equal(await isOpen(), false);
    assert.deepEqual(await visibleScreens(page), ['calendar']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('every modal layer keeps Tab and Shift+Tab inside and gives the focus back on close', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    const layers = [
      ['preview', '#exerciseList .exrow button'],
      ['settingsPage', '#navSettings'],
      ['commandGuide', '#homeCommands'],
    ];
    for (const [layer, opener] of layers) {
      await page.locator(opener).first().focus();
      await page.evaluate((id) => (document.activeElement.dataset.opener = id), layer);
      await page.keyboard.press('Enter');
      const inside = () => page.evaluate((id) => document.getElementById(id).contains(document.activeElement), layer);
      assert.equal(await inside(), true, `${layer}: focus moves in`);
      // Once round the layer and a little further, both ways.
      const stops = await page.evaluate(
        (id) => document.getElementById(id).querySelectorAll('button, [href], input, select, textarea, summary, [tabindex]:not([tabindex="-1"])').length,
        layer,
      );
      for (const key of ['Tab', 'Shift+Tab']) {
        for (let i = 0; i < stops + 2; i++) {
          await page.keyboard.press(key);
          assert.equal(await inside(), true, `${layer}: ${key} number ${i + 1} left the layer`);
        }
      }
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate((id) => document.activeElement?.dataset.opener === id, layer), true, `${layer}: focus given back`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('preferences: stored fields win, others default, changes saved as text and kept', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url, {
      storage: { [PREFS]: JSON.stringify({ rate: '1.3', laterField: { kept: true } }) },
    });
    const controls = () =>
      page.evaluate(() => ({
        speak: document.getElementById('coachSpeak').checked,
        voice: document.getElementById('coachVoice').value,
        rate: document.getElementById('coachRate').value,
        volume: document.getElementById('coachVolume').value,
        milestones: document.getElementById('coachMilestones').checked,
        recordHR: document.getElementById('recordHR').checked,
        maxHR: document.getElementById('hrMax').value,
      }));
    assert.deepEqual(await controls(), { speak: false, voice: '', rate: '1.3', volume: '0.8', milestones: true, recordHR: true, maxHR: '' });

    await page.click('#navSettings');
    await page.check('#coachSpeak');
    await page.uncheck('#coachMilestones');
    await page.fill('#hrMax', '185');
    await page.locator('#hrMax').dispatchEvent('change');
    await page.locator('#coachVolume').evaluate((r) => {
      r.value = '0.5';
      r.dispatchEvent(new Event('change'));
    });
    const stored = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), PREFS));
    assert.deepEqual(stored, {
      speak: true,
      voice: '',
      rate: '1.3',
      volume: '0.5',
      milestones: false,
      recordHR: true,
      maxHR: '185',
      discordId: '',
      laterField: { kept: true },
    });
    await reload(page);
    assert.deepEqual(await controls(), { speak: true, voice: '', rate: '1.3', volume: '0.5', milestones: false, recordHR: true, maxHR: '185' });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('corrupt and foreign stored values fall back to defaults and are overwritten', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url, {
      storage: {
        [PREFS]: '{"rate":',
        'lumaret-studio-config-v3': JSON.stringify({ preset: '<img src=x onerror=alert(1)>', rounds: 'nine', targets: [1, 2] }),
        'lumaret-avatar-kinovent-wellness-v1': '[1,2,3]',
      },
    });
    assert.equal(await page.inputValue('#coachRate'), '1');
    assert.equal(await page.textContent('#planTimeInfo'), 'Planned time: 40–50 min');
    assert.match(await page.textContent('#planTotal'), /3 ×.*2 ×.*585.*12 min/);
    assert.equal(await page.locator('#planCards .chosen').getAttribute('data-plan'), 'standard');
    assert.equal(await page.locator('img').count(), 0);
    await page.click('#planCards [data-plan="easy"]');
    const config = JSON.parse(await page.evaluate(() => localStorage.getItem('lumaret-studio-config-v3')));
    assert.equal(config.preset, 'easy');
    assert.equal(config.rounds, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('with storage disabled the page works for the visit and writes return false', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url, {
      init: () => {
        Object.defineProperty(window, 'localStorage', {
          configurable: true,
          get() {
            throw new DOMException('The operation is insecure.', 'SecurityError');
          },
        });
      },
    });
    assert.equal(await page.evaluate(() => window.kinoventStudio.write('lumaret-test', 1)), false);
    assert.equal(await page.evaluate(() => window.kinoventStudio.read('lumaret-test', 'fallback')), 'fallback');
    await page.click('#planCards [data-plan="advanced"]');
    assert.match(await page.textContent('#planTotal'), /5 ×.*885/);
    await page.click('#navSettings');
    await page.check('#coachSpeak');
    await page.click('#closeSettings');
    await page.click('#navHistory');
    await reload(page);
    // Nothing persisted: back to the defaults.
    assert.match(await page.textContent('#planTotal'), /3 ×.*585/);
    assert.equal(await page.isChecked('#coachSpeak'), false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('streaming mode is refused without a session, on home and on the training screen', async () => {
    const { context, page } = await openStudio(studio.browser, studio.host.url);
    const tryStream = () =>
      page.evaluate(() => [window.kinoventStudio.studioSetStream(true), document.documentElement.classList.contains('studio-stream')]);
    assert.deepEqual(await tryStream(), [false, false]);
    await page.evaluate(() => window.kinoventStudio.screen('session'));
    assert.deepEqual(await tryStream(), [false, false]);
    assert.equal(await page.locator('#navHome').isVisible(), true);
    await context.close();
  });

  test('streaming mode switched on (as the voice does) hands the focus of a control it hides to its toggle', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    await page.click('#startTop');
    const streamFrom = async (focus) => {
      await focus();
      await page.evaluate(() => window.kinoventStudio.studioSetStream(true));
      const at = await page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
      await page.evaluate(() => window.kinoventStudio.studioSetStream(false));
      return at;
    };
    // A view control of the demonstration, a queue entry, a navigation
    // button, and Settings, which closes and would give the focus back to
    // its hidden navigation button.
    assert.equal(await streamFrom(() => page.focus('#liveTools button >> nth=1')), 'streamToggle');
    assert.equal(await streamFrom(() => page.focus('#queue .queueitem >> nth=1')), 'streamToggle');
    assert.equal(await streamFrom(() => page.focus('#navHistory')), 'streamToggle');
    assert.equal(await streamFrom(() => page.click('#navSettings')), 'streamToggle');
    // What stays in view keeps the focus.
    assert.equal(await streamFrom(() => page.focus('#startExercise')), 'startExercise');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
