// The studio host with real Chromium (headless, through
// scripts/chromium-wrapper as the browser): the studio page opens in the
// application window, window actions read and change its state through
// DevTools, and closing the window ends the host.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fakeBrowserEnv, waitForWindow, windowAction } from '../lib/browser.mjs';
import { CHROMIUM_WRAPPER, HOST_BIN, STUDIO_URL, portOpen, profileDir, sleep, startHost, waitFor } from '../lib/host.mjs';

const skip = !fs.existsSync(HOST_BIN)
  ? 'studio host not built'
  : !fs.existsSync('/usr/bin/chromium')
    ? 'Chromium is not installed at /usr/bin/chromium'
    : false;

function devtoolsPort(appData) {
  return Number(fs.readFileSync(path.join(profileDir(appData), 'DevToolsActivePort'), 'utf8').trim().split('\n')[0]);
}

async function devtools(appData, pathName) {
  const text = await (await fetch(`http://127.0.0.1:${devtoolsPort(appData)}${pathName}`)).text();
  return pathName === '/json/list' ? JSON.parse(text) : text;
}

describe('studio window in Chromium', { skip }, () => {
  let host;
  let appData;
  let windowSeenAt;
  before(async () => {
    const made = fakeBrowserEnv();
    appData = made.appData;
    made.env.CHROME_PATH = CHROMIUM_WRAPPER;
    host = await startHost({ env: made.env });
  });
  after(async () => {
    await host?.stop();
    fs.rmSync(appData, { recursive: true, force: true });
  });

  test('the application window shows the studio page', async () => {
    const first = await waitForWindow(host.token, { timeout: 60000 });
    windowSeenAt = Date.now();
    assert.equal(first.text, '{"action":"status","ok":true,"state":"normal"}\n');
    const targets = await devtools(appData, '/json/list');
    const studio = targets.filter((t) => t.type === 'page' && t.url === STUDIO_URL);
    assert.equal(studio.length, 1);
  });

  test('enter reaches fullscreen and exit leaves it', async () => {
    const entered = await windowAction(host.token, 'enter');
    assert.equal(entered.status, 200);
    assert.deepEqual(entered.json, { action: 'enter', ok: true, state: 'fullscreen' });
    assert.deepEqual((await windowAction(host.token, 'status')).json, { action: 'status', ok: true, state: 'fullscreen' });
    const again = await windowAction(host.token, 'enter');
    assert.deepEqual(again.json, { action: 'enter', ok: true, state: 'fullscreen' });

    const left = await windowAction(host.token, 'exit');
    assert.equal(left.json.ok, true, left.text);
    assert.notEqual(left.json.state, 'fullscreen');
    assert.equal('error' in left.json, false);
    const status = await windowAction(host.token, 'status');
    assert.equal(status.json.ok, true);
    assert.notEqual(status.json.state, 'fullscreen');
  });

  test('closing the studio window ends the host with code 0', async () => {
    // The host looks for the window once a second. A window closed before
    // any look found it was never seen, and the host rightly waits out its
    // whole launch limit instead; so the window stays up for several looks
    // (on a busy machine one look can take a good part of a second).
    await sleep(Math.max(0, windowSeenAt + 5000 - Date.now()));
    const targets = await devtools(appData, '/json/list');
    const studio = targets.find((t) => t.type === 'page' && t.url === STUDIO_URL);
    assert.equal(await devtools(appData, `/json/close/${studio.id}`), 'Target is closing');
    // A window that was seen and then closed ends the host with code 0 after
    // eight failed looks; one never seen would end it with an error after the
    // launch limit of 35 looks. The exit code and the empty error output tell
    // the two apart, so the bound here only stops a host that never ends; it
    // stays far above eight looks on a busy machine.
    const limit = new Promise((resolve) => setTimeout(resolve, 60000, null).unref());
    const ended = await Promise.race([host.exited, limit]);
    assert.ok(ended, 'the host was still running 60 s after its window closed');
    const { code, signal } = ended;
    assert.equal(code, 0);
    assert.equal(signal, null);
    assert.equal(host.stderr(), '');
    // The browser was ended with the host: its DevTools port closes.
    await waitFor(async () => !(await portOpen(devtoolsPort(appData))), { timeout: 5000, what: 'Chromium to end' });
  });
});
