// Starting the real launcher for end-to-end tests: it extracts the studio
// host into a fresh data folder, serves the bridge and waits for the host.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { BUILD, hostEnv, portOpen, sleep, tempDir, waitFor } from '../lib/host.mjs';

export const LAUNCHER_BIN = process.env.KV_LAUNCHER_BIN || path.join(BUILD, 'linux/launcher/Kinovent');
export { BRIDGE_PORTS } from '../../packaging/constants.mjs';
export const ORIGIN = 'http://127.0.0.1:43182';

export function dataFolderOf(appData) {
  return path.join(appData, 'LumaretTrainingStudio');
}

// The launcher's environment: the studio host's test environment (browser
// stand-in included) with a fresh LOCALAPPDATA.
export function launcherEnv({ appData = tempDir('kv-launcher-'), extra = {} } = {}) {
  return hostEnv({ appData, extra });
}

// The pids of a process's children (Linux /proc).
export function childrenOf(pid) {
  try {
    return fs
      .readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8')
      .trim()
      .split(/\s+/)
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

export function descendantsOf(pid) {
  return childrenOf(pid).flatMap((c) => [c, ...descendantsOf(c)]);
}

function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
}

// Starts the launcher and waits until its bridge answers and the studio
// host it started listens. `stop()` ends the studio host, which ends the
// launcher.
export async function startLauncher({ env = launcherEnv(), bin = LAUNCHER_BIN, waitForHost = true } = {}) {
  const started = Date.now();
  const child = spawn(bin, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  let ended = false;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  exited.then(() => (ended = true));
  const data = dataFolderOf(env.LOCALAPPDATA);
  const portFile = path.join(data, 'obs-port.txt');
  let port = 0;
  // The port file is rewritten before the studio host starts, so once the
  // launcher has a child the file names this run's port.
  await waitFor(
    async () => {
      if (ended) return true;
      if (!port && childrenOf(child.pid).length > 0) port = Number(fs.readFileSync(portFile, 'utf8'));
      return port > 0 && (await portOpen(port));
    },
    { what: 'the bridge to listen' },
  );
  if (ended) throw new Error(`launcher ended at start: ${stderr}`);
  const bridgeAt = Date.now() - started;
  if (waitForHost) {
    await waitFor(async () => ended || (await portOpen(43182)), { what: 'the studio host to listen' });
    if (ended) throw new Error(`launcher ended before the studio host listened: ${stderr}`);
  }
  const key = fs.readFileSync(path.join(data, 'obs-link.key'), 'utf8');
  return {
    child,
    env,
    port,
    key,
    data,
    bridgeAt,
    base: `http://127.0.0.1:${port}`,
    exited,
    stderr: () => stderr,
    corePids: () => childrenOf(child.pid),
    // Ends the run the way a user does, by ending the browser the studio
    // host started (the host then ends normally); with no browser running,
    // by ending the studio host itself. Waits for the launcher to end.
    async stop() {
      if (ended) return exited;
      const cores = childrenOf(child.pid);
      const browsers = cores.flatMap(descendantsOf);
      for (const pid of browsers) signal(pid, 'SIGKILL');
      if (browsers.length) {
        const done = await Promise.race([exited.then(() => true), sleep(10000).then(() => false)]);
        if (done) return { ...(await exited), via: 'browser' };
      }
      for (const pid of cores) signal(pid, 'SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
      const result = await exited;
      clearTimeout(timer);
      for (const pid of cores.flatMap(descendantsOf)) signal(pid, 'SIGKILL');
      return { ...result, via: 'host' };
    },
  };
}

// The studio page inside a served bootstrap page.
export function pageFromServed(text) {
  const m = /atob\("([A-Za-z0-9+/=]+)"\)/.exec(text);
  if (!m) throw new Error('no payload in the served page');
  return zlib.gunzipSync(Buffer.from(m[1], 'base64')).toString('utf8');
}

export function coreFiles(data) {
  return fs.readdirSync(data).filter((n) => /^Kinovent-core-[0-9a-f]{12}(\.exe)?$/.test(n));
}

export function tempFiles(data) {
  return fs.readdirSync(data).filter((n) => /^core-.*\.tmp$/.test(n));
}

export { sleep };
