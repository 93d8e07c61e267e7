// The studio host with real Chromium (headless, through
// scripts/chromium-wrapper as the browser): the studio page opens in the
// application window, window actions read and change its state through
// DevTools, closing the window ends the host, and the browser's life is
// tied to its host's: a killed host leaves no Chromium on the profile, and
// a Chromium left there is ended before the next start.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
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

// The processes whose command line names the profile folder: the browser
// and every helper it started there.
function profileProcesses(appData) {
  const profile = profileDir(appData);
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(profile)) found.push(Number(pid));
    } catch {
      // ended while we looked
    }
  }
  return found;
}

function waitForNoProfileProcesses(appData, what) {
  return waitFor(() => profileProcesses(appData).length === 0, { timeout: 30000, interval: 100, what });
}

async function studioTargets(appData) {
  return (await devtools(appData, '/json/list')).filter((t) => t.type === 'page' && t.url === STUDIO_URL);
}

describe('the studio after its host was killed, in Chromium', { skip }, () => {
  let appData;
  let env;
  const hosts = [];
  before(() => {
    const made = fakeBrowserEnv();
    appData = made.appData;
    env = made.env;
    env.CHROME_PATH = CHROMIUM_WRAPPER;
  });
  after(async () => {
    for (const host of hosts) await host.stop();
    for (const pid of profileProcesses(appData)) process.kill(pid, 'SIGKILL');
    fs.rmSync(appData, { recursive: true, force: true });
  });

  test('kill -9 of the host ends its Chromium; the next start opens a working window', async () => {
    const first = await startHost({ env });
    hosts.push(first);
    await waitForWindow(first.token, { timeout: 60000 });
    process.kill(first.child.pid, 'SIGKILL');
    await first.exited;
    await waitForNoProfileProcesses(appData, 'the Chromium of the killed host to end');

    const second = await startHost({ env });
    hosts.push(second);
    const status = await waitForWindow(second.token, { timeout: 60000 });
    assert.equal(status.json.ok, true);
    assert.equal((await studioTargets(appData)).length, 1);
    assert.equal((await windowAction(second.token, 'enter')).json?.state, 'fullscreen', 'the window answers actions');
    await second.stop();
    await waitForNoProfileProcesses(appData, 'the Chromium of the stopped host to end');
  });

  test('a Chromium left on the profile is ended before the next start, and none outlives that host', async () => {
    // A browser on the profile that no host started: as one left by an
    // older studio, or opened by hand with the studio's address.
    const stray = spawn(
      CHROMIUM_WRAPPER,
      [`--user-data-dir=${profileDir(appData)}`, '--remote-debugging-port=0', `--app=${STUDIO_URL}`],
      { stdio: 'ignore', detached: true },
    );
    const strayEnded = new Promise((resolve) => stray.on('exit', resolve));
    const lock = path.join(profileDir(appData), 'SingletonLock');
    // A symbolic link to "host-pid", which names no file.
    const heldByStray = () => {
      try {
        return fs.readlinkSync(lock).endsWith(`-${stray.pid}`);
      } catch {
        return false;
      }
    };
    await waitFor(heldByStray, {
      timeout: 60000,
      what: 'the stray Chromium to hold the profile',
    });

    const host = await startHost({ env });
    hosts.push(host);
    const status = await waitForWindow(host.token, { timeout: 60000 });
    assert.equal(status.json.ok, true);
    await strayEnded;
    assert.equal((await studioTargets(appData)).length, 1);

    // Ended alone, not with its process group: the tie ends its Chromium.
    process.kill(host.child.pid, 'SIGTERM');
    await host.exited;
    await waitForNoProfileProcesses(appData, 'no Chromium of the profile after its host ended');
  });
});
