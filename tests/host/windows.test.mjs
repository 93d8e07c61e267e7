// The Windows studio host under wine64, answered over real loopback.
// test-lane: wine
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { STUDIO, STUDIO_PORT, portOpen, waitFor } from '../lib/host.mjs';
import { WIN_BUILD, WIN_HOST_BIN, makePrefix, wineAvailable } from '../lib/wine.mjs';

const FAKE_BROWSER = path.join(WIN_BUILD, 'tests/fakes/browser/chrome.exe');
const skip = (!wineAvailable() && 'wine64 is not installed') || (!fs.existsSync(WIN_HOST_BIN) && `no ${WIN_HOST_BIN}`);

describe('Windows studio host under wine64', { skip }, () => {
  let wine;
  let child;
  before(async () => {
    wine = makePrefix();
    wine.installBrowser(wine.programFiles, fs.existsSync(FAKE_BROWSER) ? FAKE_BROWSER : undefined);
    child = wine.spawn(WIN_HOST_BIN);
    await waitFor(() => portOpen(STUDIO_PORT), { timeout: 60000, what: 'the Windows host to listen' });
  });
  after(async () => {
    child?.kill('SIGKILL');
    wine?.dispose();
  });

  test('serves the page and the icon to a Linux client', async () => {
    const page = await fetch(`${STUDIO}/`);
    assert.equal(page.status, 200);
    const body = await page.text();
    assert.match(body, /^<!DOCTYPE html>/);
    assert.match(body, /const token="[A-Za-z0-9_-]{43}"/);
    assert.equal(page.headers.get('referrer-policy'), 'no-referrer');
    const icon = Buffer.from(await (await fetch(`${STUDIO}/icon.png`)).arrayBuffer());
    assert.ok(icon.equals(fs.readFileSync(new URL('../../resources/icon-256.png', import.meta.url))));
    const forbidden = await fetch(`${STUDIO}/native/window`, { method: 'POST', body: '{}' });
    assert.equal(forbidden.status, 403);
  });

  test('creates its data and profile folders in the prefix', () => {
    assert.ok(fs.statSync(path.join(wine.localAppData, 'LumaretTrainingStudio', 'ChromeProfile')).isDirectory());
  });
});

describe('Windows studio host image', { skip: !fs.existsSync(WIN_HOST_BIN) && `no ${WIN_HOST_BIN}` }, () => {
  test('is a stripped, static PE32+ GUI program carrying the six-size icon', async () => {
    const { readPe } = await import('../lib/pe.mjs');
    const pe = readPe(fs.readFileSync(WIN_HOST_BIN));
    assert.equal(pe.machine, 0x8664, 'x86-64');
    assert.ok(pe.pe32plus, 'PE32+');
    assert.equal(pe.subsystem, 2, 'GUI subsystem');
    assert.ok(pe.stripped, 'no symbol table');
    // Static: only libraries every Windows has; the message box is bound
    // by name at run time, so user32 is not imported.
    const system = new Set(['kernel32.dll', 'msvcrt.dll', 'ws2_32.dll', 'mswsock.dll', 'bcrypt.dll', 'advapi32.dll']);
    assert.deepEqual(pe.imports.filter((dll) => !system.has(dll)), []);
    assert.ok(!pe.imports.includes('user32.dll'));
    const icons = pe.iconGroup();
    assert.deepEqual(icons.map((i) => i.width).sort((a, b) => a - b), [16, 32, 48, 64, 128, 256]);
    for (const { width, png } of icons) {
      assert.equal(png.toString('latin1', 1, 4), 'PNG', `${width} px image is a PNG`);
      assert.equal(png.readUInt32BE(16), width);
    }
    const icon256 = icons.find((i) => i.width === 256).png;
    assert.ok(icon256.equals(fs.readFileSync(new URL('../../resources/icon-256.png', import.meta.url))));
  });
});
