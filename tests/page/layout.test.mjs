// Legibility and layout of the studio page at common window sizes: every
// shown character has a glyph on this system, the avatar's waiting text is
// readable in the live panel, each screen scrolls as one region, and a wide
// window is used by the content and the camera panel.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { connectTestCamera, launchCameraBrowser } from './lib/camera.mjs';
import { openStudio, skipReason, useStudio } from './lib/studio.mjs';
import { KEY, T0, historyRecord } from './lib/training.mjs';

const HISTORY = [
  historyRecord('b', T0 - 86_400_000, [
    { name: 'Squats', status: 'Finished', ms: 65432, reps: 25 },
    { name: 'Plank', status: 'Skipped', ms: 0 },
  ]),
];
const SCREENS = [
  ['plan', 'navHome'],
  ['session', 'navPlan'],
  ['calendar', 'navCalendar'],
  ['analytics', 'navAnalytics'],
  ['history', 'navHistory'],
];

// The distinct characters of the visible texts that this system's fonts
// have no glyph for: each is drawn in its element's font and compared with a
// noncharacter, which always falls back to the missing-glyph picture.
const missingGlyphs = (page) =>
  page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 48;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    const picture = (font, ch) => {
      ctx.clearRect(0, 0, 48, 48);
      ctx.font = font;
      ctx.textBaseline = 'middle';
      ctx.fillText(ch, 6, 24);
      return ctx.getImageData(0, 0, 48, 48).data.join();
    };
    const seen = new Map();
    const missing = new Set();
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const host = node.parentElement;
      if (!host || !host.checkVisibility()) continue;
      const style = getComputedStyle(host);
      const font = `${style.fontWeight} 28px ${style.fontFamily}`;
      for (const ch of node.data) {
        if (ch.codePointAt(0) < 128 || /\s/u.test(ch) || seen.has(font + ch)) continue;
        if (!seen.has(font)) seen.set(font, picture(font, '\u{10FFFD}'));
        seen.set(font + ch, true);
        if (picture(font, ch) === seen.get(font)) missing.add(ch);
      }
    }
    return [...missing];
  });

// The regions that scroll: every element whose content overflows a box that
// scrolls, and the document when it is taller than the window.
const scrollRegions = (page) =>
  page.evaluate(() => {
    const found = [];
    const root = document.scrollingElement;
    if (root.scrollHeight > innerHeight + 1) found.push('document');
    for (const el of document.querySelectorAll('body *')) {
      const { overflowY } = getComputedStyle(el);
      if (!/auto|scroll/.test(overflowY) || !el.checkVisibility()) continue;
      if (el.scrollHeight > el.clientHeight + 1) found.push(`${el.tagName.toLowerCase()}#${el.id}.${[...el.classList].join('.')}`);
    }
    return found;
  });

// Shows a screen; the first visit to Training starts a session.
async function show(page, screen, nav) {
  if (screen === 'session' && (await page.locator('#startTop').isVisible())) await page.click('#startTop');
  else await page.click(`#${nav}`);
  await page.waitForFunction((id) => !document.getElementById(id).hidden, screen);
}

describe('layout', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  test('every character shown on the five screens has a glyph here (the expand button draws its icon)', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url, { storage: { [KEY.history]: JSON.stringify(HISTORY) } });
    try {
      const missing = {};
      for (const [screen, nav] of SCREENS) {
        await show(page, screen, nav);
        const chars = await missingGlyphs(page);
        if (chars.length) missing[screen] = chars.join(' ');
      }
      assert.deepEqual(missing, {});
      await show(page, 'session', 'navPlan');
      await page.click('#expandCoach');
      assert.equal(await page.locator('#expandCoach').textContent(), 'Shrink');
      assert.equal(await page.locator('#expandCoach').getAttribute('aria-expanded'), 'true');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('#expandCoach').textContent(), 'Expand');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  // The window sizes to look at, and what each must give.
  for (const [width, height] of [[1050, 700], [1366, 768], [1920, 1080]]) {
    test(`at ${width}×${height} each screen scrolls as one region`, async () => {
      const { context, page, errors } = await openStudio(studio.browser, studio.host.url, {
        viewport: { width, height },
        storage: { [KEY.history]: JSON.stringify(HISTORY) },
      });
      try {
        const regions = {};
        for (const [screen, nav] of SCREENS) {
          await show(page, screen, nav);
          const found = (await scrollRegions(page)).filter((r) => r !== 'document');
          if (found.length) regions[screen] = found;
        }
        // The settings dialog covers the window and scrolls by itself alone.
        await page.click('#navSettings');
        await page.waitForFunction(() => document.getElementById('settingsPage').open);
        const settings = (await scrollRegions(page)).filter((r) => r !== 'document');
        if (settings.length > 1) regions.settings = settings;
        assert.deepEqual(regions, {});
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('a wide window is used: the content spans it and the camera panel grows with it', async () => {
    const widths = {};
    for (const [width, height] of [[1366, 768], [1920, 1080]]) {
      const { context, page } = await openStudio(studio.browser, studio.host.url, { viewport: { width, height } });
      try {
        await show(page, 'session', 'navPlan');
        widths[width] = await page.evaluate(() => ({
          content: document.querySelector('main').getBoundingClientRect().width,
          stage: document.getElementById('liveStage').getBoundingClientRect().width,
        }));
      } finally {
        await context.close();
      }
    }
    assert.ok(widths[1920].content > 1700, `content ${widths[1920].content} px wide at 1920 px`);
    assert.ok(widths[1920].stage > 1.5 * widths[1366].stage, `camera panel ${widths[1366].stage} → ${widths[1920].stage} px`);
  });
});

describe('the avatar waiting text', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();
  let browser = null;
  before(async () => {
    browser = await launchCameraBrowser();
  });
  after(async () => browser?.close());

  // Ink height of the waiting text in CSS pixels: the rows of the live
  // canvas that hold its colour, scaled as the canvas is shown.
  const inkHeight = (page) =>
    page.evaluate(() => {
      const canvas = document.getElementById('livePose');
      const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let top = -1;
      let bottom = -1;
      for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
          const i = (y * width + x) * 4;
          // The text colour #a2abad, anti-aliased edges aside.
          if (data[i] > 120 && Math.abs(data[i] - 0xa2) < 40 && Math.abs(data[i + 2] - 0xad) < 40) {
            if (top < 0) top = y;
            bottom = y;
            break;
          }
        }
      }
      const scale = Math.min(canvas.clientWidth / canvas.width, canvas.clientHeight / canvas.height);
      return top < 0 ? 0 : (bottom - top + 1) * scale;
    });

  for (const [width, height] of [[1050, 700], [1366, 768]]) {
    test(`stands at least 11 px tall in the live panel at ${width}×${height}`, async () => {
      const { context, page, errors } = await openStudio(browser, studio.host.url, { viewport: { width, height } });
      try {
        await context.grantPermissions(['camera'], { origin: studio.host.url });
        await page.click('#startTop');
        await connectTestCamera(page);
        // No pose arrives, so the avatar shows its waiting text.
        await page.waitForFunction(() => document.getElementById('avatarLiveStatus').textContent.startsWith('Waiting for body'));
        const ink = await inkHeight(page);
        assert.ok(ink >= 11, `waiting text ${ink.toFixed(1)} px tall`);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});
