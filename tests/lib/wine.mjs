// Running the Windows programs under wine64 for end-to-end tests.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { BUILD, tempDir } from './host.mjs';

export const WINE = '/usr/lib/wine/wine64';
export const WINESERVER = '/usr/lib/wine/wineserver';
export const WIN_BUILD = path.join(BUILD, 'windows');
export const WIN_HOST_BIN = path.join(WIN_BUILD, 'host/Kinovent-core.exe');

export const wineAvailable = () => fs.existsSync(WINE);

// A throw-away wine prefix. Wine sets LOCALAPPDATA and PROGRAMFILES from its
// prefix, so the data folder and the browser live inside it.
export function makePrefix() {
  const prefix = tempDir('kv-wine-');
  const env = { ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all' };
  spawnSync(WINE, ['wineboot', '-i'], { env, stdio: 'ignore', timeout: 120000 });
  const drive = path.join(prefix, 'drive_c');
  return {
    prefix,
    env,
    programFiles: path.join(drive, 'Program Files'),
    programFilesX86: path.join(drive, 'Program Files (x86)'),
    localAppData: path.join(drive, 'users', process.env.USER || 'root', 'AppData', 'Local'),
    // Puts a browser at <base>\Google\Chrome\Application\chrome.exe.
    installBrowser(base, source) {
      const dir = path.join(base, 'Google', 'Chrome', 'Application');
      fs.mkdirSync(dir, { recursive: true });
      const target = path.join(dir, 'chrome.exe');
      if (source) fs.copyFileSync(source, target);
      else fs.writeFileSync(target, '');
      return target;
    },
    spawn(exe, args = [], extraEnv = {}) {
      return spawn(WINE, [exe, ...args], { env: { ...env, ...extraEnv }, stdio: ['ignore', 'pipe', 'pipe'] });
    },
    dispose() {
      spawnSync(WINESERVER, ['-k'], { env, stdio: 'ignore' });
      fs.rmSync(prefix, { recursive: true, force: true });
    },
  };
}
