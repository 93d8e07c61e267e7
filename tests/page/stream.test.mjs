// Sharing to OBS end to end: the real launcher (so the page served by its
// studio host talks to its bridge), the studio page in Chromium and the
// overlay page in a second tab. The camera side is replayed through the
// page's poseFeed. A second suite runs the studio host alone, whose page
// finds no bridge.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ORIGIN, STUDIO_URL, hostEnv, startHost, tempDir } from '../lib/host.mjs';
import { LAUNCHER_BIN, launcherEnv, startLauncher } from '../lib/launcher.mjs';
import { artifactsDir, launchBrowser, skipReason, waitForStudio } from './lib/studio.mjs';
import { jackFrames, startReplay, stopReplay } from './lib/pose-replay.mjs';

const skip = skipReason() ?? (!fs.existsSync(LAUNCHER_BIN) ? 'launcher not built' : false);
const LIVE = 'Live · sharing private avatar, workout and BPM';
const OFF = 'Off · nothing shared';
const COPY_BUTTONS = ['copyObsSettings', 'copyObsHome', 'copyObsTraining'];
const FINAL = { camera: false, mirror: false, aspect: 16 / 9, joints: null, bpm: 0, phase: '', exercise: '', reps: '', next: [] };

const text = (page, id) => page.locator(`#${id}`).textContent();
const waitText = (page, id, want, timeout = 10000) =>
  page.waitForFunction(([i, w]) => document.getElementById(i)?.textContent === w, [id, want], { timeout });
const copyStates = (page) => page.evaluate((ids) => ids.map((id) => document.getElementById(id).dataset.on), COPY_BUTTONS);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Polls fn in the test until it returns something truthy (a busy machine
// delays everything the page and the bridge do).
async function until(fn, what, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}
// Follows the page's own publishes, in the page: how many were in flight at
// most, and for each one sent, whether it was the final (empty) record and
// how many others were still in flight. A fetch settles (or is given up by
// its time limit) in the page before the page may send the next, whatever
// order the browser's request events reach this test in.
const trackPublishes = (page) =>
  page.evaluate(() => {
    const track = (window.publishTrack = { open: 0, most: 0, sends: [] });
    const realFetch = window.fetch;
    window.fetch = (url, init) => {
      if (!String(url).endsWith('/publish')) return realFetch(url, init);
      track.sends.push({ final: JSON.parse(init.body).exercise === '', othersOpen: track.open });
      track.open += 1;
      track.most = Math.max(track.most, track.open);
      const reply = realFetch(url, init);
      const settled = () => (track.open -= 1);
      reply.then(settled, settled);
      return reply;
    };
  });
const publishesAtOnce = (page, { reset = false } = {}) =>
  page.evaluate((r) => {
    const most = window.publishTrack.most;
    if (r) window.publishTrack.most = window.publishTrack.open;
    return most;
  }, reset);
const lastPublishSent = (page) => page.evaluate(() => window.publishTrack.sends.at(-1));

// The overlay draws the figure in one animation frame and clears it in the
// next, so its status and its pixels are read in the same frame.
const waitForFigure = (overlay) =>
  overlay.waitForFunction(
    () =>
      new Promise((resolve) =>
        requestAnimationFrame(() => {
          const status = document.getElementById('status').textContent;
          const c = document.getElementById('avatar');
          const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
          let inked = 0;
          for (let i = 3; i < data.length; i += 4) if (data[i] > 0) inked += 1;
          resolve(status === '' && inked > 2000 ? inked : 0);
        }),
      ),
    null,
    { timeout: 60000 },
  );

async function openStudioPage(browser, { init } = {}) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ORIGIN });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(STUDIO_URL);
  await waitForStudio(page);
  return { context, page, errors };
}

describe('OBS sharing through the launcher bridge', { skip }, () => {
  let run;
  let browser;
  let context;
  let page;
  const sent = []; // the page's requests to the bridge, in order
  const state = async () => (await fetch(`${run.base}/state?key=${run.key}`)).json();
  const publishes = () => sent.filter((r) => r.path === '/publish').map((r) => JSON.parse(r.body));

  before(async () => {
    run = await startLauncher({ env: launcherEnv() });
    browser = await launchBrowser();
    ({ context, page } = await openStudioPage(browser));
    await trackPublishes(page);
    page.on('request', (r) => {
      if (r.url().startsWith(run.base)) sent.push({ method: r.method(), path: new URL(r.url()).pathname, body: r.postData() });
    });
  });
  after(async () => {
    await context?.close();
    await browser?.close();
    await run?.stop();
  });

  test('off at start; "Copy OBS link" shares the session, the heart rate and the body with the overlay', async () => {
    assert.equal(await text(page, 'obsStatus'), OFF);
    assert.equal(await page.inputValue('#obsLink'), '');
    assert.equal(await page.isDisabled('#stopObs'), true);
    assert.deepEqual(await copyStates(page), ['false', 'false', 'false']);
    await sleep(300);
    assert.equal(sent.length, 0, 'nothing is sent before the click');

    await page.click('#startTop');
    await page.evaluate(() => {
      const hr = window.kinoventStudio.heartRate.state;
      hr.studioHr = 131;
      hr.studioHrAt = Date.now() + 60000; // stays fresh for the test
    });
    await startReplay(page, jackFrames());
    await page.click('#copyObsTraining');
    await waitText(page, 'obsToast', 'OBS link copied · paste into Browser Source');
    await waitText(page, 'obsStatus', LIVE);

    const config = await (await fetch(`${run.base}/config`, { headers: { Origin: ORIGIN } })).json();
    assert.equal(await page.inputValue('#obsLink'), config.url);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), config.url);
    assert.deepEqual(await copyStates(page), ['true', 'true', 'true']);
    assert.equal(await page.isDisabled('#stopObs'), false);
    assert.equal(sent.filter((r) => r.path === '/config').length, 1);

    // The page's first publish may predate its first fresh pose.
    const live = await until(async () => {
      const snapshot = await state();
      return snapshot.joints ? snapshot : null;
    }, 'a snapshot with joints');
    assert.equal(live.camera, true);
    assert.equal(live.joints.length, 33);
    assert.deepEqual(live.joints.slice(1, 11), Array(10).fill(null));
    assert.ok(live.joints[0] && live.joints[11] && live.joints[28], 'head and body points are sent');
    assert.equal(live.aspect, 640 / 480);

    const overlay = await context.newPage();
    await overlay.setViewportSize({ width: 1920, height: 1080 });
    await overlay.goto(config.url);
    const exercise = await text(page, 'exerciseName');
    await waitText(overlay, 'exercise', exercise);
    await waitText(overlay, 'reps', await text(page, 'repCount'));
    await waitText(overlay, 'bpm', '131');
    const inked = await (await waitForFigure(overlay)).jsonValue();
    assert.ok(inked > 2000, `the figure is drawn (${inked} pixels)`);
    const queue = await overlay.locator('#queue .item').evaluateAll((items) => items.map((i) => i.firstChild.textContent));
    const planned = await page.evaluate(() => {
      const s = window.kinoventStudio.session.getSession();
      return s.plan.slice(s.index + 1, s.index + 5).map((e) => e.item.name);
    });
    assert.ok(planned.length > 0);
    assert.deepEqual(queue, planned);
    await overlay.screenshot({ path: path.join(artifactsDir('stream'), 'overlay-1920x1080.png') });
    await overlay.setViewportSize({ width: 1280, height: 720 });
    await waitForFigure(overlay);
    await overlay.screenshot({ path: path.join(artifactsDir('stream'), 'overlay-1280x720.png') });
    await overlay.close();
  });

  test('the transparent link at once, and a second copy without asking the bridge again', async () => {
    await page.click('#navSettings');
    await page.check('#obsTransparent');
    const config = await (await fetch(`${run.base}/config`, { headers: { Origin: ORIGIN } })).json();
    assert.equal(await page.inputValue('#obsLink'), `${config.url}&transparent=1`);
    assert.equal(await text(page, 'obsStatus'), 'Live · copy the updated URL for OBS');
    await sleep(300);
    assert.equal(await text(page, 'obsStatus'), 'Live · copy the updated URL for OBS', 'publishing goes on without hiding it');
    await page.click('#copyObsSettings');
    await waitText(page, 'obsToast', 'OBS link copied · paste into Browser Source');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${config.url}&transparent=1`);
    assert.equal(sent.filter((r) => r.path === '/config').length, 1);
    await waitText(page, 'obsStatus', LIVE);
    await page.locator('#obsPanel').screenshot({ path: path.join(artifactsDir('stream'), 'stream-panel-live-1440x900.png') });

    const overlay = await context.newPage();
    await overlay.goto(`${config.url}&transparent=1`);
    assert.equal(await overlay.evaluate(() => document.documentElement.classList.contains('transparent')), true);
    await overlay.close();
  });

  test('a failing bridge shows the retry text; a slow one gets one publish at a time', async () => {
    await page.route(`${run.base}/publish`, (route) => route.fulfill({ status: 500, body: 'no' }));
    await waitText(page, 'obsStatus', 'OBS connection interrupted · retrying');
    await page.unroute(`${run.base}/publish`);
    await waitText(page, 'obsStatus', LIVE);

    // A bridge that never replies: the page gives up on each publish after
    // its time limit and sends the next, never two at once.
    await publishesAtOnce(page, { reset: true });
    let hangingSeen = 0;
    await page.route(`${run.base}/publish`, () => (hangingSeen += 1));
    await waitText(page, 'obsStatus', 'OBS connection interrupted · retrying', 30000);
    await until(() => hangingSeen >= 2, 'a publish after one that got no reply');
    await page.unrouteAll({ behavior: 'ignoreErrors' });
    assert.equal(await publishesAtOnce(page, { reset: true }), 1);
    await waitText(page, 'obsStatus', LIVE, 30000);

    let seen = 0;
    await page.route(`${run.base}/publish`, async (route) => {
      seen += 1;
      await sleep(300);
      await route.continue();
    });
    await sleep(1500);
    await page.unrouteAll({ behavior: 'wait' });
    assert.equal(await publishesAtOnce(page), 1);
    // Ticks are dropped, not queued: never more than fit end to end.
    assert.ok(seen >= 2 && seen <= 6, `${seen} publishes in 1.5 s at 300 ms each`);
  });

  test('stop waits for the publish in flight, then sends the empty record last', async () => {
    let release;
    const held = new Promise((resolve) => (release = resolve));
    let holding = 0;
    await page.route(`${run.base}/publish`, async (route) => {
      const body = JSON.parse(route.request().postData());
      if (body.exercise === '') return route.continue(); // the final record
      holding += 1;
      await held;
      // The late reply of an old generation (the page may have given up on it already).
      await route.abort().catch(() => {});
    });
    await until(() => holding === 1, 'a held publish');
    const before = publishes().length;
    // Pressed by keyboard: the focus goes on to "Copy OBS link" as the
    // button disables itself.
    await page.focus('#stopObs');
    await page.keyboard.press('Enter');
    assert.equal(await text(page, 'obsStatus'), OFF);
    assert.equal(await page.inputValue('#obsLink'), '');
    assert.equal(await page.isDisabled('#stopObs'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'copyObsSettings');
    assert.deepEqual(await copyStates(page), ['false', 'false', 'false']);
    await sleep(400);
    release();
    await waitText(page, 'obsToast', 'OBS sharing stopped');
    await page.unrouteAll({ behavior: 'wait' });
    assert.equal(holding, 1);
    // The final record leaves only once the held publish has ended.
    assert.deepEqual(await lastPublishSent(page), { final: true, othersOpen: 0 }, 'the final record follows the end of the held publish');
    assert.equal(publishes().length, before + 1, 'the final record is the only publish after the stop');
    assert.equal(await text(page, 'obsStatus'), OFF, 'the old publish failing changes nothing');
    assert.deepEqual(publishes().at(-1), FINAL);
    await sleep(300);
    assert.deepEqual(publishes().at(-1), FINAL, 'nothing follows the final record');
    const after = await state();
    assert.equal(after.camera, false);
    assert.equal(after.joints, null);
    assert.equal(after.exercise, '');
    await stopReplay(page);
  });

  test('a /config reply that is not JSON, or none at all, leaves sharing off with the launcher texts', async () => {
    const cases = [
      ['not JSON', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: 'not json' }), 0],
      ['no reply', () => {}, 2900], // the page waits 3 s for it
    ];
    for (const [what, reply, atLeastMs] of cases) {
      await page.route(`${run.base}/config`, reply);
      await page.evaluate(() => (document.getElementById('obsToast').textContent = ''));
      const clicked = Date.now();
      await page.click('#copyObsSettings');
      await waitText(page, 'obsToast', 'OBS bridge unavailable · reopen Kinovent', 30000);
      assert.ok(Date.now() - clicked >= atLeastMs, `${what}: gave up after ${Date.now() - clicked} ms`);
      assert.equal(await text(page, 'obsStatus'), 'OBS bridge unavailable. Close and reopen the Kinovent single-file application.', what);
      assert.equal(await page.inputValue('#obsLink'), '', what);
      assert.deepEqual(await copyStates(page), ['false', 'false', 'false'], what);
      assert.equal(await page.evaluate(() => window.kinoventStudio.streamPublisher.obsState().obsOn), false, what);
      await page.unrouteAll({ behavior: 'ignoreErrors' });
    }
  });

  test('clipboard refusals: the copy command, then the selected link in Settings', async () => {
    const init = () => {
      navigator.clipboard.writeText = () => Promise.reject(new Error('refused'));
      const copy = document.execCommand.bind(document);
      window.__copies = [];
      document.execCommand = (name, ...rest) => {
        window.__copies.push(name);
        return window.__copyFails ? false : copy(name, ...rest);
      };
    };
    const other = await openStudioPage(browser, { init });
    try {
      const p = other.page;
      await p.click('#copyObsHome');
      await waitText(p, 'obsToast', 'OBS link copied · paste into Browser Source');
      assert.deepEqual(await p.evaluate(() => window.__copies), ['copy']);

      await p.evaluate(() => (window.__copyFails = true));
      await p.click('#copyObsHome');
      await waitText(p, 'obsToast', 'Select and copy the OBS URL in Settings.');
      assert.equal(await p.evaluate(() => document.getElementById('settingsPage').open), true);
      const focus = await p.evaluate(() => {
        const f = document.activeElement;
        return { id: f.id, from: f.selectionStart, to: f.selectionEnd, length: f.value.length };
      });
      assert.equal(focus.id, 'obsLink');
      assert.deepEqual([focus.from, focus.to], [0, focus.length]);
      assert.ok(focus.length > 0);
      assert.deepEqual(other.errors, []);
      await p.click('#stopObs');
      await waitText(p, 'obsToast', 'OBS sharing stopped');
    } finally {
      await other.context.close();
    }
  });
});

describe('OBS sharing from the studio host alone', { skip }, () => {
  let host;
  let browser;
  let context;
  let page;
  before(async () => {
    host = await startHost({ env: hostEnv({ appData: tempDir('kv-stream-host-') }) });
    browser = await launchBrowser();
    ({ context, page } = await openStudioPage(browser));
  });
  after(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
  });

  test('no bridge: the installed-shortcut texts and nothing shared', async () => {
    await page.click('#copyObsHome');
    await waitText(page, 'obsToast', 'OBS bridge unavailable · open from installed shortcut');
    assert.equal(await text(page, 'obsStatus'), 'OBS bridge unavailable. Close the app and launch it using the installed Kinovent shortcut.');
    assert.equal(await page.inputValue('#obsLink'), '');
    assert.equal(await page.isDisabled('#stopObs'), true);
    assert.deepEqual(await copyStates(page), ['false', 'false', 'false']);
  });
});
