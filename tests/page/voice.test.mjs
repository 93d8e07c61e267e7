// Voice control in a real browser: the command guide dialog.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openStudio, skipReason, useStudio } from './lib/studio.mjs';

describe('voice control', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  test('command guide: openers, labelled, focus kept inside, Escape, closed when streaming starts', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    const isOpen = () => page.evaluate(() => document.getElementById('commandGuide').open);
    const focusInside = () => page.evaluate(() => document.getElementById('commandGuide').contains(document.activeElement));

    await page.click('#homeCommands');
    assert.equal(await isOpen(), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'closeCommands');
    const label = await page.evaluate(() => document.getElementById(document.getElementById('commandGuide').getAttribute('aria-labelledby')).textContent);
    assert.equal(label, 'Voice command guide');
    assert.match(await page.textContent('#commandGuide .guide-head'), /HANDS-FREE TRAINING\s*Voice command guide\s*Close ×/);
    assert.equal(await page.locator('#commandGuide .guidecard').count(), 27);
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
      assert.equal(await focusInside(), true, `focus after ${i + 1} tab presses`);
    }
    await page.keyboard.press('Escape');
    assert.equal(await isOpen(), false);

    await page.click('#navHistory');
    await page.click('#historyCommands');
    assert.equal(await isOpen(), true);
    await page.click('#closeCommands');
    assert.equal(await isOpen(), false);

    // On the training screen, streaming mode closes it.
    await page.click('#navHome');
    await page.click('#startTop');
    await page.click('#openCommands');
    assert.equal(await isOpen(), true);
    assert.equal(await page.evaluate(() => window.kinoventStudio.studioSetStream(true)), true);
    assert.equal(await isOpen(), false);
    assert.equal(await page.locator('#openCommands').isVisible(), false, 'a stream does not show the opener');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
