// The heart-rate strap through the page's real Web Bluetooth calls: a
// Chromium with Web Bluetooth switched on (as the Linux studio host starts
// it) and a strap made with the DevTools Bluetooth emulation
// (lib/bluetooth.mjs). The page clock is under the test's control, so
// readings every 500 ms, samples every 2 s and the 7 s freshness take no
// real time (long waits jump ahead with fastForward, which fires each due
// timer once instead of every animation frame on the way).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { virtualStrap } from './lib/bluetooth.mjs';
import { launchBrowser, skipReason, useStudio } from './lib/studio.mjs';
import { KEY, openClocked, stored, storedHistory, text } from './lib/training.mjs';

const NO_BLUETOOTH = 'Bluetooth API unavailable. Use the Windows app with current Chrome and Bluetooth enabled.';
const bpm = (n) => [0x00, n]; // 8-bit format
const bpm16 = (n) => [0x01, n & 0xff, n >> 8];

describe('heart-rate strap', { skip: skipReason() ?? false }, () => {
  const studio = useStudio({ realWindow: true });
  let bluetooth = null; // a browser with Web Bluetooth, like the one the Linux host starts
  before(async () => {
    bluetooth = await launchBrowser(['--enable-features=WebBluetooth']);
  });
  after(async () => bluetooth?.close());

  // A test on a clocked studio page with a virtual strap, both ended
  // whatever happens (the emulation is one per browser). prefs: the stored
  // preferences.
  function strapTest(name, { prefs } = {}, body) {
    test(name, async () => {
      const storage = prefs ? { [KEY.prefs]: JSON.stringify(prefs) } : undefined;
      const opened = await openClocked(bluetooth, studio.host.url, { storage });
      let strap = null;
      try {
        strap = await virtualStrap(bluetooth, opened.context, opened.page);
        await body({ ...opened, strap });
        assert.deepEqual(opened.errors, []);
      } finally {
        await strap?.close();
        await opened.context.close();
      }
    });
  }
  const connected = (page) => page.waitForFunction(() => document.getElementById('hrStatus').textContent === 'Connected · waiting for BPM');

  test('without Web Bluetooth every connect button says so and nothing else changes', async () => {
    const { context, page, errors } = await openClocked(studio.browser, studio.host.url);
    assert.equal(await page.evaluate(() => 'bluetooth' in navigator), false);
    await page.click('#homeHeart');
    await page.click('#navSettings');
    assert.equal(await text(page, 'hrStatus'), NO_BLUETOOTH);
    assert.equal(await text(page, 'settingsBpm'), '—');
    assert.deepEqual(errors, []);
    await context.close();
  });

  strapTest('paired during a session: readings every 500 ms, one sample every 2 s, invalid values ignored, 7 s freshness, strap lost', { prefs: { maxHR: '190' } }, async ({ page, strap }) => {
    await page.click('#startTop');
    await page.click('#startExercise');
    assert.equal(await text(page, 'liveHrInfo'), 'Heart rate monitor disconnected');
    await page.click('#liveHrConnect');
    await connected(page);
    assert.deepEqual(strap.seen.gatt, ['connection', 'discovery']);
    assert.deepEqual(strap.seen.characteristic, ['subscribe-to-notifications']);
    assert.equal(await text(page, 'liveHrInfo'), 'Connected · waiting for reading');

    // 12 readings 500 ms apart: samples at 0, 2, 4 s (and none between).
    for (let i = 0; i < 12; i++) {
      await strap.send(i % 2 ? bpm(150) : bpm16(152));
      await page.clock.runFor(500);
    }
    assert.equal(await text(page, 'hrStatus'), 'Connected · Strap HR-7');
    assert.equal(await text(page, 'liveBpm'), '150');
    await page.clock.runFor(1000); // the session stores itself every second
    const samples = (await stored(page, KEY.active)).hrSamples;
    assert.deepEqual(samples.map((s) => s.time - samples[0].time), [0, 2000, 4000]);
    assert.deepEqual(samples.map((s) => [s.bpm, s.index, s.active]), [[152, 0, true], [152, 0, true], [152, 0, true]]);
    assert.equal(await text(page, 'liveHrInfo'), 'Strap HR-7 · 79% of personal max · zone 3 · avg 152 / peak 152');

    await strap.send(bpm16(152));
    await page.clock.runFor(100);
    assert.equal(await text(page, 'liveHrInfo'), 'Strap HR-7 · 80% of personal max · zone 4 · avg 152 / peak 152');

    // 0 and 300 are dropped; the last good value stays until it is 7 s old.
    await strap.send(bpm(0));
    await strap.send(bpm16(300));
    await page.clock.fastForward(6800);
    assert.equal(await text(page, 'liveBpm'), '152');
    await page.clock.fastForward(1000);
    assert.equal(await text(page, 'liveBpm'), '—');
    assert.equal(await text(page, 'liveHrInfo'), 'Connected · waiting for reading');
    assert.equal((await stored(page, KEY.active)).hrSamples.length, 4);

    await strap.drop();
    await page.waitForFunction(() => document.getElementById('hrStatus').textContent === 'Monitor disconnected. Connect again.');
    await page.clock.runFor(1000);
    assert.equal(await text(page, 'liveHrInfo'), 'Heart rate monitor disconnected');
    assert.equal(await page.evaluate(() => window.kinoventStudio.heartRate.state.studioHrDevice), null);
  });

  strapTest('the summaries reach the exercise results and the saved session', {}, async ({ page, strap }) => {
    await page.click('#startTop');
    await page.click('#liveHrConnect');
    await connected(page);
    // Two samples before the exercise runs (not counted for it), three while it runs.
    for (const value of [90, 95]) {
      await strap.send(bpm(value));
      await page.clock.fastForward(2000);
    }
    await page.click('#startExercise');
    for (const value of [120, 131, 140]) {
      await strap.send(bpm(value));
      await page.clock.fastForward(2000);
    }
    await page.click('#finishExercise');
    await page.click('#endSession');
    await page.locator('#history').waitFor();
    const [record] = await storedHistory(page);
    assert.deepEqual(record.records[0].heartRate, { average: 130, max: 140, min: 120, samples: 3 });
    assert.deepEqual(record.heartRate, { average: 115, max: 140, min: 90, samples: 5 });
    assert.equal(await page.locator('#report .heartpanel').isVisible(), true);
    assert.match(await page.locator('#report .heartpanel').textContent(), /115 \/ 140 BPM/);
  });

  strapTest('with recording off no samples are kept, and the reading still shows', { prefs: { recordHR: false } }, async ({ page, strap }) => {
    await page.click('#startTop');
    await page.click('#liveHrConnect');
    await connected(page);
    await strap.send(bpm(88));
    await page.clock.runFor(1000);
    assert.equal(await text(page, 'liveBpm'), '88');
    assert.deepEqual((await stored(page, KEY.active)).hrSamples, []);
  });

  strapTest('a second press while the chooser is open does nothing; a closed chooser is a failed connection', {}, async ({ page, strap }) => {
    await page.click('#navSettings');
    const prompt = strap.hold('prompt');
    await page.click('#hrConnect');
    await prompt.arrived;
    assert.equal(await text(page, 'hrStatus'), 'Choose your heart rate monitor…');
    // A second press (a script click: a pointer press would close the
    // chooser by taking the focus) finds the attempt running.
    await page.evaluate(() => document.getElementById('hrConnect').click());
    await page.clock.runFor(500);
    assert.equal(await text(page, 'hrStatus'), 'Choose your heart rate monitor…');
    assert.equal(strap.seen.prompts.length, 1);
    await prompt('cancel');
    await page.waitForFunction(() => document.getElementById('hrStatus').textContent.startsWith('Connection failed: '));
    assert.equal(await page.evaluate(() => window.kinoventStudio.heartRate.state.studioHrBusy), false);

    // The next press opens the chooser again and pairs.
    await page.click('#hrConnect');
    await connected(page);
    assert.equal(strap.seen.prompts.length, 2);
    await strap.send(bpm(101));
    await page.clock.runFor(1000);
    assert.equal(await text(page, 'settingsBpm'), '101');

    // "Disconnect" unsubscribes, forgets the strap and clears the reading;
    // pressed by keyboard, the focus goes on to "Connect monitor" as the
    // button disables itself.
    await page.focus('#hrDisconnect');
    await page.keyboard.press('Enter');
    assert.equal(await text(page, 'hrStatus'), 'Disconnected');
    assert.equal(await page.isDisabled('#hrDisconnect'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'hrConnect');
    assert.equal(await text(page, 'settingsBpm'), '—');
    await page.waitForFunction(() => !window.kinoventStudio.heartRate.state.studioHrDevice);
    await page.clock.runFor(200);
    assert.ok(strap.seen.characteristic.includes('unsubscribe-from-notifications'), strap.seen.characteristic.join());
  });

  strapTest('disconnecting while the strap still answers the connection abandons that attempt', {}, async ({ page, strap }) => {
    await page.click('#navSettings');
    const connection = strap.hold('connection');
    await page.click('#hrConnect');
    await connection.arrived;
    await page.click('#hrDisconnect');
    assert.equal(await text(page, 'hrStatus'), 'Disconnected');
    await connection();
    await page.clock.runFor(500);
    // The late connection is closed again and changes nothing on the page.
    assert.equal(await text(page, 'hrStatus'), 'Disconnected');
    assert.deepEqual(strap.seen.gatt, ['connection']);
    const state = await page.evaluate(() => {
      const s = window.kinoventStudio.heartRate.state;
      return { device: s.studioHrDevice, busy: s.studioHrBusy };
    });
    assert.deepEqual(state, { device: null, busy: false });
  });

  // The Linux studio host starts its own browser with Web Bluetooth on: the
  // page it opened has the interface.
  test('the page in the browser the studio host started has Web Bluetooth', async () => {
    const portFile = path.join(studio.host.dataRoot, 'LumaretTrainingStudio', 'ChromeProfile', 'DevToolsActivePort');
    const until = Date.now() + 15000;
    while (!fs.existsSync(portFile) && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
    const [port] = fs.readFileSync(portFile, 'utf8').split('\n');
    const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
    try {
      const pages = browser.contexts().flatMap((c) => c.pages());
      const studioPage = pages.find((p) => p.url() === studio.host.url);
      assert.ok(studioPage, pages.map((p) => p.url()).join());
      await studioPage.waitForFunction(() => Boolean(window.kinoventStudio));
      assert.equal(await studioPage.evaluate(() => typeof navigator.bluetooth?.requestDevice), 'function');
    } finally {
      await browser.close();
    }
  });
});
