// The Windows launcher under wine64: it extracts Kinovent-core.exe into the
// prefix's LOCALAPPDATA, starts it, and its bridge answers a Linux client.
// test-lane: wine
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { BUILD, FIRST_BRIDGE_PORT, ORIGIN, STUDIO, STUDIO_PORT, dataFolderOf, portOpen, tempDir, waitFor } from '../lib/host.mjs';
import { pageFromServed } from '../lib/launcher.mjs';
import { WINE, WINESERVER } from '../lib/wine.mjs';

const EXE = path.join(BUILD, 'windows/launcher/Kinovent.exe');
const FAKE_CHROME = path.join(BUILD, 'windows/tests/fakes/browser/chrome.exe');

const skip = (!fs.existsSync(WINE) && 'wine64 is not installed') || (!fs.existsSync(EXE) && 'Windows launcher not built');

test('Kinovent.exe under wine64 extracts, starts the host and serves the bridge', { skip, timeout: 240000 }, async () => {
  const ownPrefix = !process.env.WINEPREFIX;
  const prefix = process.env.WINEPREFIX || tempDir('kv-wine-');
  const env = { ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all', DISPLAY: '' };
  if (ownPrefix) execFileSync(WINE, ['wineboot', '-i'], { env, stdio: 'ignore', timeout: 180000 });

  const local = path.join(prefix, 'drive_c/users', process.env.USER || 'root', 'AppData/Local');
  const data = dataFolderOf(local);
  fs.rmSync(data, { recursive: true, force: true });
  // The studio host looks for Chrome under Program Files: the fake browser
  // when it is built, else a placeholder file.
  const chromeDir = path.join(prefix, 'drive_c/Program Files/Google/Chrome/Application');
  const chrome = path.join(chromeDir, 'chrome.exe');
  const placed = !fs.existsSync(chrome);
  fs.mkdirSync(chromeDir, { recursive: true });
  if (placed) {
    if (fs.existsSync(FAKE_CHROME)) fs.copyFileSync(FAKE_CHROME, chrome);
    else fs.writeFileSync(chrome, '');
  }

  const child = spawn(WINE, [EXE], { env, stdio: 'ignore' });
  let ended = false;
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve((ended = true), code)));
  try {
    const portFile = path.join(data, 'obs-port.txt');
    await waitFor(() => ended || fs.existsSync(portFile), { timeout: 60000, what: 'obs-port.txt' });
    assert.equal(ended, false, 'the launcher runs');
    const port = Number(fs.readFileSync(portFile, 'utf8'));
    assert.equal(port, FIRST_BRIDGE_PORT);
    const key = fs.readFileSync(path.join(data, 'obs-link.key'), 'utf8');
    assert.match(key, /^[0-9a-f]{48}$/);
    const cores = fs.readdirSync(data).filter((n) => /^Kinovent-core-[0-9a-f]{12}\.exe$/.test(n));
    assert.equal(cores.length, 1, fs.readdirSync(data).join(', '));
    assert.deepEqual(fs.readdirSync(data).filter((n) => n.endsWith('.tmp')), []);

    const config = await fetch(`http://127.0.0.1:${port}/config`, { headers: { Origin: ORIGIN } });
    assert.equal(config.status, 200);
    assert.deepEqual(await config.json(), { key, url: `http://127.0.0.1:${port}/overlay?key=${key}` });

    await waitFor(async () => ended || (await portOpen(STUDIO_PORT)), { timeout: 60000, what: 'the Windows studio host' });
    assert.equal(ended, false);
    const page = pageFromServed(await (await fetch(`${STUDIO}/`)).text());
    assert.ok(page.includes(`"http://127.0.0.1:${port}"`), 'the host serves the variant for the bridge port');
  } finally {
    execFileSync(WINESERVER, ['-k'], { env, stdio: 'ignore' });
    await exited;
    // Leave a shared prefix as it was found.
    if (placed) fs.rmSync(chrome, { force: true });
    fs.rmSync(data, { recursive: true, force: true });
    if (ownPrefix) fs.rmSync(prefix, { recursive: true, force: true });
  }
});
