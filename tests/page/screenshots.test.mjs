// Screenshots of the home screen, the preview and the settings dialog at
// several window sizes, for people to look at (not compared). They go to
// $KV_ARTIFACTS/screenshots, else build/artifacts/screenshots. Each shot
// also checks that no visible text overflows its box and no control lies
// over another.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { artifactsDir, openStudio, skipReason, useStudio } from './lib/studio.mjs';

const SIZES = [
  [1920, 1080],
  [1440, 900],
  [1366, 768],
  [1280, 720],
  [1050, 700],
  [1000, 800],
  [600, 900],
];

// Visible elements whose text is cut off or spills sideways out of the
// window: a rough check that nothing is unreadable.
function overflowing(page, scope) {
  return page.evaluate((root) => {
    const bad = [];
    for (const el of document.querySelectorAll(`${root} *`)) {
      const box = el.getBoundingClientRect();
      if (!box.width || !box.height || getComputedStyle(el).visibility === 'hidden') continue;
      if (el.matches('canvas, svg, svg *, select, option, input')) continue;
      if (box.right > innerWidth + 1 || box.left < -1) bad.push(`${el.tagName}#${el.id}.${el.className} sticks out`);
      if (el.children.length === 0 && el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'visible') {
        bad.push(`${el.tagName}#${el.id}.${el.className} text cut off`);
      }
    }
    // Controls that lie over one another: one of them is partly hidden.
    const controls = [...document.querySelectorAll(`${root} :is(button, input, select, textarea)`)].filter((el) => el.checkVisibility());
    controls.forEach((a, i) => {
      const p = a.getBoundingClientRect();
      for (const b of controls.slice(i + 1)) {
        const q = b.getBoundingClientRect();
        if (p.left < q.right - 1 && q.left < p.right - 1 && p.top < q.bottom - 1 && q.top < p.bottom - 1) bad.push(`${a.tagName}#${a.id} overlaps ${b.tagName}#${b.id}`);
      }
    });
    return bad;
  }, scope);
}

describe('screenshots', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();
  const dir = artifactsDir('screenshots');

  for (const [width, height] of SIZES) {
    test(`home, preview and settings at ${width}×${height}`, async () => {
      const { context, page, errors } = await openStudio(studio.browser, studio.host.url, { viewport: { width, height } });
      const shot = (name) => page.screenshot({ path: path.join(dir, `${name}-${width}x${height}.png`) });
      await page.waitForTimeout(200);
      assert.deepEqual(await overflowing(page, '#shell'), [], 'home');
      await shot('home');

      await page.locator('#exerciseList .exrow button').first().click();
      await page.locator('#previewTools button').getByText('Pause demo', { exact: true }).click();
      await page.locator('#previewTools button').getByText('Front', { exact: true }).click();
      await page.waitForTimeout(120);
      assert.deepEqual(await overflowing(page, '#preview'), [], 'preview');
      await shot('preview');
      await page.keyboard.press('Escape');

      await page.click('#navSettings');
      await page.click('#motionLab summary');
      await page.waitForTimeout(100);
      assert.deepEqual(await overflowing(page, '#settingsPage'), [], 'settings');
      await shot('settings');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
