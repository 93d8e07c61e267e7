// The bootstrap page booting in real Chromium, served by the real host.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { HOST_BIN, PLACEHOLDER, STUDIO, startHost } from '../lib/host.mjs';

const CHROMIUM = '/usr/bin/chromium';
const skip =
  (!fs.existsSync(HOST_BIN) && `no host binary at ${HOST_BIN}`) ||
  (!fs.existsSync(CHROMIUM) && `no browser at ${CHROMIUM}`);

describe('bootstrap in the browser', { skip }, () => {
  let host;
  let browser;
  before(async () => {
    host = await startHost();
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  test('boots the studio page with the launch token in both constants', async () => {
    const page = await browser.newPage();
    await page.goto(`${STUDIO}/`);
    await page.waitForFunction(() => !document.getElementById('boot'));
    assert.equal(await page.title(), 'Kinovent');
    const html = await page.evaluate(() => document.documentElement.outerHTML);
    assert.equal(html.split(host.token).length - 1, 2, 'token in both constants');
    assert.ok(!html.includes(PLACEHOLDER), 'no placeholder left');
    await page.close();
  });

  test('a damaged payload leaves the loading page with the browser message', async () => {
    const page = await browser.newPage();
    await page.route(`${STUDIO}/`, async (route) => {
      const response = await route.fetch();
      const text = await response.text();
      // Corrupt the compressed stream in the middle of the payload.
      const at = text.indexOf('atob("') + 2000;
      const damaged = text.slice(0, at) + 'AAAAAAAAAAAA' + text.slice(at + 12);
      await route.fulfill({ response, body: damaged });
    });
    await page.goto(`${STUDIO}/`);
    const boot = page.locator('#boot');
    await boot.filter({ hasText: 'could not open' }).waitFor();
    const message = await boot.textContent();
    assert.match(message, /^Kinovent could not open: \S/);
    assert.equal(await page.title(), 'Kinovent');
    await page.close();
  });
});
