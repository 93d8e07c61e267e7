// Plans through the home screen: presets, custom editing, repeat counts, and
// the planned time ranges and body profile in Settings.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openStudio, reload, skipReason, useStudio } from './lib/studio.mjs';

const CONFIG = 'lumaret-studio-config-v3';
const WELLNESS = 'lumaret-avatar-kinovent-wellness-v1';

describe('workout plans on the home screen', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  const totals = (page) => page.locator('#planTotal .figure strong').allTextContents();
  const targets = (page) => page.locator('#exerciseList .exrow input').evaluateAll((inputs) => inputs.map((i) => [i.value, i.disabled]));
  const row = (page, i) => page.locator('#exerciseList .exrow').nth(i);
  const stored = async (page, key) => JSON.parse(await page.evaluate((k) => localStorage.getItem(k), key));

  test('preset cards set rounds, sets, totals and notes', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    assert.deepEqual(await totals(page), ['3 ×', '2 ×', '585', '12 min']);
    const cases = [
      ['easy', ['1 ×', '1 ×', '171', '4 min'], /approximately 60% of the standard repetitions/],
      ['advanced', ['5 ×', '2 ×', '885', '12 min'], /two extra circuit rounds/],
      ['standard', ['3 ×', '2 ×', '585', '12 min'], /Three circuit rounds and two finishers/],
    ];
    for (const [plan, figures, note] of cases) {
      await page.click(`#planCards [data-plan="${plan}"]`);
      assert.deepEqual(await totals(page), figures, plan);
      assert.match(await page.textContent('#presetNote'), note);
      assert.equal(await page.locator('#planCards .chosen').getAttribute('data-plan'), plan);
      assert.equal(await page.inputValue('#preset'), plan);
      assert.equal(await page.locator('#customRounds').isVisible(), false);
    }
    await page.click('#planCards [data-plan="easy"]');
    assert.deepEqual(await targets(page), [['30', true], ['12', true], ['18', true], ['18', true], ['3', true]]);
    // The cooldown stretches are per side.
    await page.click('#planTabs button:nth-child(4)');
    assert.equal(await row(page, 1).locator('.target span').textContent(), 'seconds / side per set');
    assert.equal(await row(page, 1).locator('input').inputValue(), '15');
    await row(page, 1).locator('button').click();
    assert.equal(await page.textContent('#previewTitle'), 'Shoulder stretch · 15 sec / side');
    await page.keyboard.press('Escape');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('phase tabs and phase buttons', async () => {
    const { context, page } = await openStudio(studio.browser, studio.host.url);
    const tabTexts = await page.locator('#planTabs button').allInnerTexts();
    assert.deepEqual(tabTexts.map((t) => t.replace(/\s+/g, ' ')), ['01 Warm-up 5 exercises', '02 Main circuit 8 exercises', '03 Finisher 4 exercises', '04 Cooldown 5 exercises']);
    assert.equal(await page.isDisabled('#prevPhase'), true);
    await page.click('#nextPhase');
    assert.match(await page.innerText('#exerciseList .phasehead'), /Phase 02 \/ 04\s+Main circuit\s+8 exercises/i);
    assert.equal(await page.locator('#exerciseList .exrow').count(), 8);
    assert.equal(await page.locator('#exerciseList canvas').count(), 8);
    await page.click('#nextPhase');
    await page.click('#nextPhase');
    assert.equal(await page.isDisabled('#nextPhase'), true);
    assert.equal(await page.getAttribute('#planTabs button:nth-child(4)', 'aria-selected'), 'true');
    await context.close();
  });

  test('stepping through the phases by keyboard keeps the focus on the phase controls', async () => {
    const { context, page } = await openStudio(studio.browser, studio.host.url);
    const focused = () => page.evaluate(() => {
      const at = document.activeElement;
      if (at === document.body) return 'nothing';
      return at.id || `tab ${[...at.parentElement.children].indexOf(at) + 1} ${at.getAttribute('aria-selected')}`;
    });
    await page.focus('#planTabs button:nth-child(2)');
    await page.keyboard.press('Enter');
    assert.equal(await focused(), 'tab 2 true');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Space');
    assert.equal(await focused(), 'tab 3 true');
    await page.focus('#nextPhase');
    await page.keyboard.press('Enter');
    assert.equal(await page.isDisabled('#nextPhase'), true);
    assert.equal(await focused(), 'prevPhase');
    for (let i = 0; i < 3; i++) await page.keyboard.press('Enter');
    assert.equal(await page.isDisabled('#prevPhase'), true);
    assert.equal(await focused(), 'nextPhase');
    await context.close();
  });

  test('custom editing keeps the previous plan and clamps typed targets', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    await page.click('#planCards [data-plan="easy"]');
    await page.click('#planCards [data-plan="custom"]');
    assert.equal(await page.locator('#customRounds').isVisible(), true);
    assert.deepEqual(await totals(page), ['1 ×', '1 ×', '171', '4 min']);
    const jacks = row(page, 0).locator('input');
    assert.equal(await jacks.isEnabled(), true);
    assert.equal(await jacks.getAttribute('aria-label'), 'Jumping jacks target');
    for (const [typed, shown] of [['0', '30'], ['', '30'], ['-5', '1'], ['250', '200'], ['12.6', '13']]) {
      await jacks.fill(typed);
      await jacks.dispatchEvent('change');
      assert.equal(await jacks.inputValue(), shown, `typed ${JSON.stringify(typed)}`);
    }
    assert.equal((await stored(page, CONFIG)).targets['0:0'], 13);
    assert.deepEqual(await totals(page), ['1 ×', '1 ×', String(171 - 30 + 13), '4 min']);

    await page.click('#planTabs button:nth-child(3)');
    const wallSit = row(page, 0).locator('input');
    await wallSit.fill('250');
    await wallSit.dispatchEvent('change');
    assert.equal(await wallSit.inputValue(), '250');
    assert.equal(await row(page, 0).locator('.target span').textContent(), 'seconds per set');

    await reload(page);
    await page.click('#planTabs button:nth-child(3)');
    assert.equal(await row(page, 0).locator('input').inputValue(), '250');
    assert.equal(await page.locator('#planCards .chosen').getAttribute('data-plan'), 'custom');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('changing rounds or finisher sets makes the plan custom', async () => {
    const { context, page } = await openStudio(studio.browser, studio.host.url);
    await page.evaluate(() => {
      const select = document.getElementById('rounds');
      select.value = '4';
      select.dispatchEvent(new Event('change'));
    });
    assert.equal(await page.locator('#planCards .chosen').getAttribute('data-plan'), 'custom');
    assert.deepEqual(await totals(page), ['4 ×', '2 ×', String(135 + 4 * 150), '12 min']);
    await page.selectOption('#finisherSets', '1');
    assert.deepEqual(await totals(page), ['4 ×', '1 ×', '735', String(Math.round((210 + 270) / 60)) + ' min']);
    assert.deepEqual([(await stored(page, CONFIG)).rounds, (await stored(page, CONFIG)).finishers], [4, 1]);
    await context.close();
  });

  test('time ranges: 50 to 40 is refused, a valid range is saved and shown', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    await page.click('#navSettings');
    assert.equal(await page.inputValue('#durationPlan'), 'standard');
    assert.deepEqual([await page.inputValue('#durationMin'), await page.inputValue('#durationMax')], ['40', '50']);
    await page.fill('#durationMin', '50');
    await page.fill('#durationMax', '40');
    await page.click('#durationForm button[type="submit"]');
    assert.equal(await page.textContent('#durationStatus'), 'Minimum must not exceed maximum.');
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), WELLNESS), null);

    await page.fill('#durationMin', '35');
    await page.fill('#durationMax', '45');
    await page.click('#durationForm button[type="submit"]');
    assert.equal(await page.textContent('#durationStatus'), 'Time range saved.');
    assert.deepEqual((await stored(page, WELLNESS)).durations, { standard: [35, 45] });

    await page.selectOption('#durationPlan', 'easy');
    assert.deepEqual([await page.inputValue('#durationMin'), await page.inputValue('#durationMax')], ['20', '30']);
    // Out of the form's own limits: the browser refuses before the page sees it.
    await page.fill('#durationMin', '0');
    await page.click('#durationForm button[type="submit"]');
    assert.deepEqual(Object.keys((await stored(page, WELLNESS)).durations), ['standard']);

    await page.fill('#durationMin', '22'); // typed, not saved yet
    await page.fill('#profileWeight', '70.5');
    await page.click('#profileForm button[type="submit"]');
    assert.equal(await page.textContent('#profileStatus'), 'Saved locally.');
    assert.equal((await stored(page, WELLNESS)).weight, '70.5');
    assert.equal(await page.inputValue('#durationMin'), '22', 'saving the profile keeps a range being typed');

    await page.click('#closeSettings');
    assert.equal(await page.textContent('#planCards [data-time="standard"]'), '35–45 min');
    assert.equal(await page.textContent('#planTimeInfo'), 'Planned time: 35–45 min');
    await reload(page);
    assert.equal(await page.textContent('#planTimeInfo'), 'Planned time: 35–45 min');
    assert.equal(await page.inputValue('#profileWeight'), '70.5');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('start buttons open a session, enabled and without a tooltip from the start', async () => {
    const { context, page } = await openStudio(studio.browser, studio.host.url);
    for (const id of ['#startTop', '#startSession']) {
      assert.equal(await page.textContent(id), 'Start new session');
      assert.equal(await page.isDisabled(id), false);
      assert.ok(!(await page.getAttribute(id, 'title')), 'no tooltip such as "Available soon"');
    }
    await page.click('#startSession');
    assert.equal(await page.isVisible('#session'), true);
    await page.click('#navHome');
    assert.equal(await page.textContent('#startTop'), 'Resume guided session');
    await context.close();
  });
});
