// Drives the studio page the real studio host serves (started by startHost
// of tests/lib/host.mjs) with Debian's Chromium through playwright-core.
//
// The host binary comes from KV_HOST_BIN, else $KV_BUILD/linux/host, else
// build/linux/host (tests/lib/host.mjs). The tests open the page in a browser
// of their own. The browser the host starts and supervises is the fake
// browser (tests/fakes/browser), which answers the host's DevTools calls as a
// window would: a second Chromium showing the studio unseen all through a
// suite only costs the machine time. A suite that looks at the host's own
// window asks for the real one (headless Chromium with the host's arguments).
import fs from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { CHROMIUM_WRAPPER, HOST_BIN, ROOT, hostEnv, startHost, tempDir } from '../../lib/host.mjs';

export const hostBinary = () => path.resolve(HOST_BIN);

// Why the browser tests cannot run here, or null when they can.
export function skipReason() {
  const bin = hostBinary();
  if (!fs.existsSync(bin)) return `studio host not built: ${bin} is missing (set KV_HOST_BIN or build first)`;
  if (!fs.existsSync('/usr/bin/chromium')) return 'Chromium is not installed at /usr/bin/chromium';
  return null;
}

export function artifactsDir(...parts) {
  const base = process.env.KV_ARTIFACTS ? path.resolve(process.env.KV_ARTIFACTS) : path.join(ROOT, 'build/artifacts');
  const dir = path.join(base, ...parts);
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// The program the host starts as its browser: the repository's Chromium
// wrapper when present, else an equivalent written into the data folder.
function browserStandIn(dataRoot) {
  if (fs.existsSync(CHROMIUM_WRAPPER)) return CHROMIUM_WRAPPER;
  const own = path.join(dataRoot, 'chromium-wrapper');
  fs.writeFileSync(own, `#!/bin/sh\nexec /usr/bin/chromium ${BROWSER_ARGS.join(' ')} --headless=new $KV_CHROMIUM_FLAGS "$@"\n`, { mode: 0o755 });
  return own;
}

// The host's environment for a suite that looks at the host's own window:
// real Chromium (headless, through the wrapper) in place of the fake browser.
// A real window shows the studio all through the suite, unseen: with reduced
// motion its figures stand still and cost no frames.
export function realWindowEnv() {
  const appData = tempDir('kv-page-');
  return hostEnv({ appData, chrome: browserStandIn(appData), extra: { KV_CHROMIUM_FLAGS: '--force-prefers-reduced-motion' } });
}

const BROWSER_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// extraArgs: switches a suite needs on top, such as Web Bluetooth.
export function launchBrowser(extraArgs = []) {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: [...BROWSER_ARGS, ...extraArgs] });
}

// For the suite it is called in: a studio host and a browser, started before
// the suite's tests and ended after them. The returned object's `host` and
// `browser` are set once the suite starts. realWindow: the host starts real
// Chromium as its window (realWindowEnv), else the fake browser.
export function useStudio({ realWindow = false } = {}) {
  const studio = { host: null, browser: null };
  before(async () => {
    studio.host = await startHost(realWindow ? { env: realWindowEnv(), removeData: true } : {});
    studio.browser = await launchBrowser();
  });
  after(async () => {
    await studio.browser?.close();
    await studio.host?.stop();
  });
  return studio;
}

// Opens the studio in a fresh browser context (its own storage). Options:
// viewport, reducedMotion, init (a script run before the page's own), and
// storage (key -> text put into localStorage before the studio starts).
export async function openStudio(browser, url, { viewport = { width: 1440, height: 900 }, reducedMotion, init, storage } = {}) {
  const context = await browser.newContext({ viewport, reducedMotion: reducedMotion ?? 'no-preference' });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = pageErrors(page);
  await loadStudio(page, url, storage);
  return { context, page, errors };
}

// Loads the studio into the page and waits for it; with storage (key ->
// text), puts it into localStorage and loads the studio again.
export async function loadStudio(page, url, storage) {
  await page.goto(url);
  await waitForStudio(page);
  if (!storage) return;
  await page.evaluate((entries) => {
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  await reload(page);
}

// The page's uncaught errors and console errors, collected from now on.
export function pageErrors(page) {
  const errors = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  page.on('console', (msg) => {
    // The browser asks for /favicon.ico on its own; that miss is not the page's.
    if (msg.type() === 'error' && !msg.location().url.endsWith('/favicon.ico')) errors.push(msg.text());
  });
  return errors;
}

export async function waitForStudio(page) {
  // A busy machine may take long to load the page. The history is read in
  // the background; a test starts once it is there.
  await page.waitForFunction(
    () => Boolean(window.kinoventStudio) && document.querySelectorAll('#exerciseList canvas').length > 0 && document.documentElement.dataset.history === 'ready',
    null,
    { timeout: 120000 },
  );
}

// Stops the page's installed clock a few seconds ahead of its time now:
// pauseAt cannot go back, and on a busy machine a second or more may pass
// between reading the clock and pausing it. `ahead` is the least the page's
// clock moves on.
export async function pauseClockAhead(page, ahead = 5000) {
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + ahead);
}

export async function reload(page) {
  await page.reload();
  await waitForStudio(page);
}

// The view of a demonstration canvas as numbers.
export async function view(locator) {
  return locator.evaluate((c) => ({
    yaw: Number(c.dataset.yaw),
    pitch: Number(c.dataset.pitch),
    zoom: Number(c.dataset.zoom),
    speed: Number(c.dataset.speed),
    playing: c.dataset.playing === 'true',
  }));
}
