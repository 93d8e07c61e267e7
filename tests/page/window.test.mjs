// The training display and the desktop window, end to end: the studio
// page's "Full screen" button through the real studio host to the window
// of the Chromium it started (the page under test is the one in that
// window, reached over its DevTools port), the layout following the status
// poll, and the texts the page shows when the host's DevTools side fails
// (fake browser), when a reply is not JSON and when none comes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { fakeBrowserEnv, waitForWindow, windowAction } from '../lib/browser.mjs';
import { CHROMIUM_WRAPPER, FAKE_BROWSER, STUDIO_URL, profileDir, startHost, waitFor } from '../lib/host.mjs';
import { launchBrowser, skipReason } from './lib/studio.mjs';
import { openClocked, text } from './lib/training.mjs';

const skip = skipReason() ?? (!fs.existsSync(FAKE_BROWSER) ? 'fake browser not built' : false);

const attr = (page, id, name) => page.locator(`#${id}`).getAttribute(name);
const rootHasClass = (page, cls) => page.evaluate((c) => document.documentElement.classList.contains(c), cls);
const waitText = (page, id, want, timeout = 10000) =>
  page.waitForFunction(([i, w]) => document.getElementById(i)?.textContent === w, [id, want], { timeout });

async function settingsStatus(page) {
  return { text: await text(page, 'fullscreenBridgeStatus'), ready: await attr(page, 'fullscreenBridgeStatus', 'data-ready') };
}

describe('training display through the studio host', { skip }, () => {
  describe('real Chromium window', () => {
    let host;
    let appData;
    let cdp;
    let page;
    before(async () => {
      const made = fakeBrowserEnv();
      appData = made.appData;
      made.env.CHROME_PATH = CHROMIUM_WRAPPER;
      host = await startHost({ env: made.env });
      await waitForWindow(host.token, { timeout: 60000 });
      const port = fs.readFileSync(path.join(profileDir(appData), 'DevToolsActivePort'), 'utf8').split('\n')[0].trim();
      cdp = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
      page = cdp.contexts().flatMap((c) => c.pages()).find((p) => p.url() === STUDIO_URL);
      assert.ok(page, 'the studio page in the application window');
      await page.waitForFunction(() => Boolean(window.kinoventStudio));
    });
    after(async () => {
      await cdp?.close().catch(() => {});
      await host?.stop();
      fs.rmSync(appData, { recursive: true, force: true });
    });

    test('Settings shows the connection once the page has checked it', async () => {
      await waitText(page, 'fullscreenBridgeStatus', 'Desktop fullscreen connected · ready');
      assert.deepEqual(await settingsStatus(page), { text: 'Desktop fullscreen connected · ready', ready: 'true' });
    });

    test('the button takes the window to fullscreen and back', async () => {
      await page.click('#startTop');
      assert.equal(await text(page, 'fullScreen'), 'Full screen');
      assert.equal(await attr(page, 'fullScreen', 'aria-pressed'), 'false');

      await page.click('#fullScreen');
      assert.equal(await rootHasClass(page, 'training-display'), true);
      await waitText(page, 'sessionStatus', 'Desktop fullscreen active.');
      assert.deepEqual((await windowAction(host.token, 'status')).json, { action: 'status', ok: true, state: 'fullscreen' });
      assert.equal(await text(page, 'fullScreen'), 'Normal screen');
      assert.equal(await attr(page, 'fullScreen', 'aria-pressed'), 'true');
      assert.equal(await text(page, 'fullscreenBridgeStatus'), 'Desktop fullscreen connected · desktop fullscreen active');
      // The compact layout: the content column fills the window's width.
      const shell = await page.evaluate(() => ({ width: document.getElementById('shell').getBoundingClientRect().width, window: innerWidth }));
      assert.equal(shell.width, shell.window);

      await page.click('#fullScreen');
      await waitText(page, 'sessionStatus', 'Normal screen restored.');
      assert.notEqual((await windowAction(host.token, 'status')).json.state, 'fullscreen');
      assert.equal(await rootHasClass(page, 'training-display'), false);
      assert.equal(await text(page, 'fullScreen'), 'Full screen');
    });

    test('the layout follows the status poll when the window leaves fullscreen by other means', async () => {
      await page.click('#fullScreen');
      await waitText(page, 'sessionStatus', 'Desktop fullscreen active.');
      // Someone else (a key, the window manager) ends fullscreen.
      const left = await windowAction(host.token, 'exit');
      assert.equal(left.json.ok, true, left.text);
      await page.waitForFunction(() => !document.documentElement.classList.contains('training-display'), null, { timeout: 6000 });
      assert.equal(await text(page, 'fullScreen'), 'Full screen');
      assert.equal(await attr(page, 'fullScreen', 'aria-pressed'), 'false');
      assert.equal(await text(page, 'fullscreenBridgeStatus'), 'Desktop fullscreen connected · ready');
    });

    test('leaving the training screen ends the training display and fullscreen', async () => {
      await page.click('#fullScreen');
      await waitText(page, 'sessionStatus', 'Desktop fullscreen active.');
      await page.evaluate(() => window.kinoventStudio.studioNavigate('plan'));
      assert.equal(await rootHasClass(page, 'training-display'), false);
      await page.waitForFunction(() => document.getElementById('fullscreenBridgeStatus').textContent === 'Desktop fullscreen connected · ready');
      assert.notEqual((await windowAction(host.token, 'status')).json.state, 'fullscreen');
    });

    test('a reply that is not JSON, or none at all, ends in the failure texts and the page keeps working', async () => {
      // A page of its own under a controlled clock, talking to the same host.
      const browser = await launchBrowser();
      try {
        const { page: own } = await openClocked(browser, STUDIO_URL);
        const seen = [];
        let hold = null;
        await own.route('**/native/window', async (route) => {
          const { action } = JSON.parse(route.request().postData());
          seen.push(action);
          if (action === 'status') return route.continue();
          if (hold) return hold.push(route);
          return route.fulfill({ status: 403, contentType: 'text/plain', body: 'Forbidden\n' });
        });
        await own.click('#startTop');
        await own.click('#fullScreen');
        await waitText(own, 'sessionStatus', 'Desktop fullscreen unavailable. Check connection in Settings.');
        assert.equal(await text(own, 'fullscreenBridgeStatus'), 'Desktop fullscreen: Desktop connection unavailable');

        // No reply at all: the relay gives up after 15 s, and status polls
        // stay suppressed while the request is out.
        hold = [];
        await own.evaluate(() => (document.getElementById('sessionStatus').textContent = ''));
        await own.click('#fullScreen'); // back to the normal layout: no request, nothing was full
        await own.click('#fullScreen');
        await waitFor(() => hold.length === 1, { what: 'the held enter request' });
        const before = seen.length;
        await own.clock.runFor(14_900);
        assert.equal(seen.length, before, 'no status poll while the enter is out');
        assert.equal(await text(own, 'sessionStatus'), '');
        await own.clock.runFor(200);
        await waitText(own, 'sessionStatus', 'Desktop fullscreen unavailable. Check connection in Settings.');
        assert.equal(await text(own, 'fullscreenBridgeStatus'), 'Desktop fullscreen: Desktop connection unavailable');

        // The page still works: polls resume and the host's answers are shown.
        await own.unroute('**/native/window');
        await own.clock.runFor(2600);
        await waitText(own, 'fullscreenBridgeStatus', 'Desktop fullscreen connected · ready');
        await own.click('#fullScreen'); // the normal layout again
        await own.click('#fullScreen');
        await waitText(own, 'sessionStatus', 'Desktop fullscreen active.');
        await own.click('#fullScreen');
        await waitText(own, 'sessionStatus', 'Normal screen restored.');
      } finally {
        await browser.close();
      }
    });
  });

  describe('failing DevTools side (fake browser)', () => {
    let host;
    let appData;
    let browser;
    before(async () => {
      const made = fakeBrowserEnv({ commandErrors: { 'Browser.getWindowForTarget': 'No window with the given target' } });
      appData = made.appData;
      host = await startHost({ env: made.env });
      browser = await launchBrowser();
    });
    after(async () => {
      await browser?.close();
      await host?.stop();
      fs.rmSync(appData, { recursive: true, force: true });
    });

    test('Settings and the session screen show the host\'s failure texts', async () => {
      const { context, page } = await openClocked(browser, STUDIO_URL);
      try {
        await page.click('#navSettings');
        await page.click('#checkFullscreenBridge');
        await waitText(page, 'fullscreenBridgeStatus', 'Desktop fullscreen: No window with the given target');
        await page.clock.runFor(700);
        assert.deepEqual(await settingsStatus(page), { text: 'Desktop window not ready. Check connection again.', ready: 'false' });
        await page.click('#closeSettings');

        await page.click('#startTop');
        await page.click('#fullScreen');
        await waitText(page, 'sessionStatus', 'Desktop fullscreen unavailable. Check connection in Settings.');
        assert.equal(await text(page, 'fullscreenBridgeStatus'), 'Desktop fullscreen: No window with the given target');
        // The layout still grew; the button follows the layout.
        assert.equal(await rootHasClass(page, 'training-display'), true);
        assert.equal(await text(page, 'fullScreen'), 'Normal screen');
        await page.click('#fullScreen');
        assert.equal(await rootHasClass(page, 'training-display'), false);
        assert.equal(await text(page, 'fullScreen'), 'Full screen');
      } finally {
        await context.close();
      }
    });
  });
});
