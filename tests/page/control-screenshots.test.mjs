// Screenshots of the control panels for people to look at (not compared):
// the voice card with a command test and a taught correction, the stream
// panel, the Discord panel, the command guide and the training display, at a
// desktop and a narrow window. They go to $KV_ARTIFACTS/screenshots, else build/artifacts/screenshots.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { artifactsDir, openStudio, skipReason, useStudio } from './lib/studio.mjs';

const SIZES = [
  [1440, 900],
  [600, 900],
];

describe('control panel screenshots', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();
  const dir = artifactsDir('screenshots');

  for (const [width, height] of SIZES) {
    test(`voice card, stream and Discord panels, command guide, training display at ${width}×${height}`, async () => {
      const { context, page, errors } = await openStudio(studio.browser, studio.host.url, { viewport: { width, height } });
      try {
        const shot = (target, name) => target.screenshot({ path: path.join(dir, `${name}-${width}x${height}.png`) });
        await page.click('#navSettings');
        await page.fill('#voiceTrial', 'vent and session');
        await page.click('#tryVoice');
        await page.fill('#aliasPhrase', 'and section');
        await page.selectOption('#aliasAction', 'end');
        await page.click('#aliasSave');
        assert.equal(await page.locator('#aliasFeedback').textContent(), 'Correction saved. Test it using the command test above.');
        await shot(page.locator('#voiceCard'), 'voice-card');

        // Without the launcher there is no bridge: the panel shows why.
        await page.click('#copyObsSettings');
        await page.waitForFunction(() => document.getElementById('obsStatus').textContent.startsWith('OBS bridge unavailable'));
        await shot(page.locator('#obsPanel'), 'stream-panel-no-bridge');
        await shot(page.locator('#discordPanel'), 'discord-panel');

        await page.click('#settingsCommands');
        await page.waitForFunction(() => document.getElementById('commandGuide').open);
        await shot(page, 'command-guide');
        await page.keyboard.press('Escape');
        await page.keyboard.press('Escape');

        // The training display's layout (here without the desktop window,
        // which belongs to the host's own browser).
        await page.click('#startTop');
        await page.evaluate(() => window.kinoventStudio.setTrainingDisplay(true));
        await page.waitForFunction(() => document.documentElement.classList.contains('training-display'));
        await page.waitForFunction(() => document.getElementById('obsToast').hidden); // the copy attempt's notice
        await shot(page, 'training-display');
        // The browser logs the refused connection to the missing bridge itself.
        assert.deepEqual(errors.filter((e) => !e.includes('ERR_CONNECTION_REFUSED')), []);
      } finally {
        await context.close();
      }
    });
  }
});
