// The overlay page in headless Chromium against the real bridge, fed with
// published snapshots: its four visible states, the cards as plain text,
// the transparent mode and a screenshot of the figure.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ORIGIN, OVERLAY_KEY_HEADER, ROOT, sleep } from '../lib/host.mjs';
import { LAUNCHER_BIN, startLauncher } from '../lib/launcher.mjs';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {}

const skip =
  (!fs.existsSync(LAUNCHER_BIN) && 'launcher not built') ||
  (!fs.existsSync('/usr/bin/chromium') && 'Chromium is not installed') ||
  (!chromium && 'playwright-core is not installed');

function artifacts() {
  const dir = path.resolve(process.env.KV_ARTIFACTS || path.join(ROOT, 'build/artifacts'), 'overlay');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// A standing figure in the frame's normalised coordinates.
function pose() {
  const j = Array(33).fill(null);
  const set = (i, x, y) => (j[i] = { x, y, v: 0.95 });
  set(0, 0.5, 0.16);
  set(11, 0.42, 0.3), set(12, 0.58, 0.3);
  set(13, 0.36, 0.45), set(14, 0.64, 0.45);
  set(15, 0.33, 0.58), set(16, 0.67, 0.58);
  set(17, 0.32, 0.61), set(18, 0.68, 0.61), set(19, 0.33, 0.62), set(20, 0.67, 0.62), set(21, 0.34, 0.6), set(22, 0.66, 0.6);
  set(23, 0.45, 0.6), set(24, 0.55, 0.6);
  set(25, 0.44, 0.76), set(26, 0.56, 0.76);
  set(27, 0.44, 0.92), set(28, 0.56, 0.92);
  set(31, 0.42, 0.95), set(32, 0.58, 0.95);
  return j;
}

describe('overlay page', { skip }, () => {
  let run;
  let browser;
  let publishing = null;
  const publish = (body) =>
    fetch(`${run.base}/publish`, {
      method: 'POST',
      headers: { Origin: ORIGIN, [OVERLAY_KEY_HEADER]: run.key, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
  // Keeps a snapshot live, as the studio page does every 66 ms.
  function keepPublishing(body) {
    clearInterval(publishing);
    publish(body);
    publishing = setInterval(() => publish(body), 66);
  }

  before(async () => {
    run = await startLauncher();
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
  });
  after(async () => {
    clearInterval(publishing);
    await browser?.close();
    await run?.stop();
  });

  test('states, plain-text cards and the figure', async () => {
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    const failures = [];
    page.on('pageerror', (e) => failures.push(e.message));
    page.on('console', (m) => m.type() === 'error' && failures.push(m.text()));
    const asked = [];
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    await page.goto(`${run.base}/overlay?key=${run.key}`);
    const text = (id) => page.locator(`#${id}`).textContent();
    const status = () => text('status');

    // Nothing published yet: the bridge's empty snapshot means camera off.
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Camera off');
    assert.equal(await text('bpm'), '—');
    assert.equal(await text('exercise'), 'Waiting for session');
    assert.equal(await page.locator('#nextCard').isHidden(), true);

    keepPublishing({ camera: true, mirror: true, aspect: 16 / 9, joints: null, bpm: 0, phase: '', exercise: '', reps: '', next: [] });
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Waiting for body tracking…');

    const markup = '<img src=x onerror="window.pwned=1"><b>Squat</b>';
    keepPublishing({
      camera: true,
      mirror: true,
      aspect: 16 / 9,
      joints: pose(),
      bpm: 128,
      phase: 'Main set',
      exercise: markup,
      reps: '7 / 12',
      next: [
        { name: 'Lunge', target: '10 reps' },
        { name: '<i>Plank</i>', target: '45 s' },
        { name: 'Push-up', target: '12 reps' },
        { name: 'Cool-down', target: '2 min' },
      ],
    });
    await page.waitForFunction(() => document.getElementById('bpm').textContent === '128');
    assert.ok(asked.includes('/events'), 'the overlay opened the push channel');
    await sleep(300);
    assert.equal(await status(), '');
    assert.equal(await text('exercise'), markup, 'shown as text');
    assert.equal(await page.locator('#exercise img').count(), 0, 'never as markup');
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.equal(await text('phase'), 'Main set');
    assert.equal(await text('reps'), '7 / 12');
    const items = await page.locator('#queue .item').evaluateAll((els) =>
      els.map((e) => [e.firstChild.textContent, e.querySelector('.target').textContent]),
    );
    assert.deepEqual(items, [['Lunge', '10 reps'], ['<i>Plank</i>', '45 s'], ['Push-up', '12 reps'], ['Cool-down', '2 min']]);

    // Something is drawn in the figure's area: lime pixels of the joints.
    const lime = await page.evaluate(() => {
      const c = document.getElementById('avatar');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] > 200 && data[i + 1] > 230 && data[i + 2] < 120) n++;
      return n;
    });
    assert.ok(lime > 200, `lime pixels drawn: ${lime}`);
    const shot = path.join(artifacts(), 'overlay-live.png');
    await page.screenshot({ path: shot });

    // Publishing stops: the bridge goes stale and the page shows camera off
    // with its initial cards.
    clearInterval(publishing);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Camera off', null, { timeout: 5000 });
    assert.equal(await text('bpm'), '—');
    assert.equal(await page.locator('#nextCard').isHidden(), true);

    // The bridge gone: waiting for the studio.
    const end = await run.stop();
    assert.equal(end.code, end.via === 'browser' ? 0 : 1);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Waiting for Kinovent…', null, { timeout: 5000 });
    assert.equal(await text('exercise'), 'Waiting for session');
    assert.deepEqual(failures.filter((f) => !/Failed to load resource|ERR_CONNECTION_REFUSED/.test(f)), []);
    await page.close();
  });

  test('transparent only with transparent=1; a wrong key waits silently', async () => {
    run = await startLauncher();
    const background = async (query) => {
      const page = await browser.newPage({ viewport: { width: 640, height: 360 } });
      await page.goto(`${run.base}/overlay?key=${run.key}${query}`);
      const colours = await page.evaluate(() => [
        getComputedStyle(document.documentElement).backgroundColor,
        getComputedStyle(document.body).backgroundColor,
      ]);
      await page.close();
      return colours;
    };
    assert.deepEqual(await background('&transparent=1'), ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
    assert.deepEqual(await background('&transparent=true'), ['rgb(16, 21, 22)', 'rgb(16, 21, 22)']);
    assert.deepEqual(await background(''), ['rgb(16, 21, 22)', 'rgb(16, 21, 22)']);

    // A page loaded with the right key whose later requests are refused (as
    // with a key from another install) keeps waiting and shows no error.
    const page = await browser.newPage({ viewport: { width: 640, height: 360 } });
    await page.route(/\/(state|events)\?/, (route) => route.continue({ url: route.request().url().replace(/key=[^&]*/, 'key=wrong') }));
    await page.goto(`${run.base}/overlay?key=${run.key}`);
    await sleep(600);
    assert.equal(await page.locator('#status').textContent(), 'Waiting for Kinovent…');
    await page.close();

    // Without the push channel the overlay polls, and shows the same.
    const polling = await browser.newPage({ viewport: { width: 640, height: 360 } });
    await polling.route(/\/events\?/, (route) => route.abort());
    await polling.goto(`${run.base}/overlay?key=${run.key}`);
    keepPublishing({ camera: true, mirror: false, aspect: 16 / 9, joints: pose(), bpm: 77, phase: '', exercise: 'Squat', reps: '', next: [] });
    await polling.waitForFunction(() => document.getElementById('bpm').textContent === '77', null, { timeout: 10000 });
    assert.equal(await polling.locator('#exercise').textContent(), 'Squat');
    clearInterval(publishing);
    await polling.close();
  });
});
