// The Windows studio host under wine64: it finds the fake chrome.exe where
// Chrome is installed, starts and supervises it, answers window actions
// through it, and ends with exit code 0 when it exits.
// test-lane: wine
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { records, waitForWindow, windowAction } from '../lib/browser.mjs';
import { STUDIO, STUDIO_PORT, STUDIO_URL, killGroup, portOpen, tempDir, tokenOf, waitFor } from '../lib/host.mjs';
import { WINE, WIN_BUILD, WIN_HOST_BIN, makePrefix, wineAvailable } from '../lib/wine.mjs';

const CHROME_EXE = path.join(WIN_BUILD, 'tests/fakes/browser/chrome.exe');
const skip = !wineAvailable()
  ? 'wine64 is not installed'
  : !fs.existsSync(WIN_HOST_BIN) || !fs.existsSync(CHROME_EXE)
    ? 'Windows host or fake chrome.exe not built'
    : false;

// Z: is the Unix root in every wine prefix.
const winPath = (p) => `Z:${p.replaceAll('/', '\\')}`;

describe('Windows host under wine64', { skip }, () => {
  let wine;
  let work;
  before(() => {
    wine = makePrefix();
    work = tempDir('kv-wine-work-');
    // The same program in both places; its own path tells which one ran.
    wine.installBrowser(wine.programFiles, CHROME_EXE);
    wine.installBrowser(wine.programFilesX86, CHROME_EXE);
  });
  after(() => {
    wine?.dispose();
    fs.rmSync(work, { recursive: true, force: true });
  });

  // Starts the host through wine (args: what wine64 runs) and returns a
  // handle once it serves the page.
  async function startWindowsHost(args, name) {
    const recordPath = path.join(work, `${name}.jsonl`);
    const child = spawn(WINE, args, {
      env: { ...wine.env, KV_FAKE_BROWSER_RECORD: winPath(recordPath) },
      stdio: 'ignore',
      detached: true,
    });
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    let ended = false;
    exited.then(() => (ended = true));
    try {
      await waitFor(async () => ended || (await portOpen(STUDIO_PORT)), { timeout: 60000, what: 'the Windows host to listen' });
      assert.equal(ended, false, 'the host ended at start');
      const page = await (await fetch(`${STUDIO}/`)).text();
      const token = tokenOf(page);
      return { token, exited, recordPath, kill: () => killGroup(child) };
    } catch (err) {
      killGroup(child);
      throw err;
    }
  }

  async function endBrowser(recordPath, code) {
    await waitFor(() => records(recordPath, 'listening').length > 0, { what: 'the fake browser' });
    const [{ port }] = records(recordPath, 'listening');
    await fetch(`http://127.0.0.1:${port}/fake/exit/${code}`).catch(() => {});
  }

  test('starts chrome.exe from PROGRAMFILES, answers window actions and ends with it', async () => {
    const host = await startWindowsHost([WIN_HOST_BIN], 'programfiles');
    try {
      const first = await waitForWindow(host.token, { timeout: 30000 });
      assert.equal(first.text, '{"action":"status","ok":true,"state":"normal"}\n');
      assert.equal((await windowAction(host.token, 'enter')).text, '{"action":"enter","ok":true,"state":"fullscreen"}\n');
      assert.equal((await windowAction(host.token, 'exit')).text, '{"action":"exit","ok":true,"state":"normal"}\n');

      const [start] = records(host.recordPath, 'start');
      assert.match(start.program, /^C:\\Program Files\\Google\\Chrome\\Application\\chrome\.exe$/i);
      assert.equal(start.args.length, 9);
      assert.match(start.args[0], /^--user-data-dir=C:\\.*\\LumaretTrainingStudio\\ChromeProfile$/);
      assert.deepEqual(start.args.slice(1), [
        '--remote-debugging-port=0',
        '--remote-debugging-address=127.0.0.1',
        '--no-first-run',
        '--no-default-browser-check',
        '--disable-background-mode',
        '--disable-session-crashed-bubble',
        `--app=${STUDIO_URL}`,
        '--window-size=1440,900',
      ]);

      // The supervision loop has seen the window: two more of its looks
      // begin, so the first of them has ended.
      const looks = records(host.recordPath, 'list').length;
      await waitFor(() => records(host.recordPath, 'list').length >= looks + 2, { what: 'two looks for the window' });
      await endBrowser(host.recordPath, 3);
      assert.equal(await host.exited, 0);
    } finally {
      host.kill();
    }
  });

  test('with PROGRAMFILES unset, chrome.exe under PROGRAMFILES(X86) is used', async () => {
    // Wine gives every process PROGRAMFILES from this registry value; without
    // it the variable is unset, while PROGRAMFILES(X86) keeps its own.
    const deleted = spawnSync(WINE, ['reg', 'delete', 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion', '/v', 'ProgramFilesDir', '/f'], {
      env: wine.env,
      stdio: 'ignore',
    });
    assert.equal(deleted.status, 0, 'reg delete');
    const host = await startWindowsHost([WIN_HOST_BIN], 'x86');
    try {
      await waitForWindow(host.token, { timeout: 30000 });
      const [start] = records(host.recordPath, 'start');
      assert.equal(start.programFiles, '', 'PROGRAMFILES is unset');
      assert.match(start.program, /^C:\\Program Files \(x86\)\\Google\\Chrome\\Application\\chrome\.exe$/i);
      await endBrowser(host.recordPath, 0);
      assert.equal(await host.exited, 0);
    } finally {
      host.kill();
    }
  });
});
