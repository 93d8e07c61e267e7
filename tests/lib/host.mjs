// What every end-to-end suite shares: where the programs are, the studio's
// address, waiting, temporary folders and process groups, and the real
// studio host started for a test with small HTTP helpers that speak to it
// over loopback. The suites' own helpers (tests/lib/browser.mjs,
// tests/lib/launcher.mjs, tests/lib/wine.mjs, tests/page/lib/) build on it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BRIDGE_PORTS, CONSTANTS } from '../../packaging/constants.mjs';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const BUILD = process.env.KV_BUILD || path.join(ROOT, 'build');
export const HOST_BIN = process.env.KV_HOST_BIN || path.join(BUILD, 'linux/host/Kinovent-core');
export const GEN = path.join(BUILD, 'linux/gen');
// The fake browser (tests/fakes/browser): started by the host in place of
// Chrome, it serves the studio window's DevTools until the host is gone.
// KV_FAKE_BROWSER_SCRIPT and KV_FAKE_BROWSER_RECORD in the host's
// environment script it and record what it received.
export const FAKE_BROWSER = process.env.KV_FAKE_BROWSER_BIN || path.join(BUILD, 'linux/tests/fakes/browser/fake-browser');
export const CHROMIUM_WRAPPER = path.join(ROOT, 'scripts/chromium-wrapper');
// The studio's fixed loopback address (common/constants.json); the page's
// origin is the same.
export const STUDIO_PORT = CONSTANTS.studioPort;
export const STUDIO_HOST = `127.0.0.1:${STUDIO_PORT}`;
export const STUDIO = `http://${STUDIO_HOST}`;
export const STUDIO_URL = `${STUDIO}/`;
export const ORIGIN = STUDIO;
export const PLACEHOLDER = ['__LUMARET', 'TOKEN__'].join('_');
// The headers that carry the launch token to the studio host and the bridge
// key to the stream bridge, and the bridge's first and last port.
export const TOKEN_HEADER = CONSTANTS.tokenHeader;
export const OVERLAY_KEY_HEADER = CONSTANTS.overlayKeyHeader;
export const FIRST_BRIDGE_PORT = BRIDGE_PORTS[0];
export const LAST_BRIDGE_PORT = BRIDGE_PORTS.at(-1);

// The studio host's exit code after a failure it has shown the user.
export const SHOWN_FAILURE = 2;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function tempDir(prefix = 'kv-test-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// The programs' data folder under a LOCALAPPDATA, and the browser profile
// the host keeps in it.
export function dataFolderOf(appData) {
  return path.join(appData, 'LumaretTrainingStudio');
}

export function profileDir(appData) {
  return path.join(dataFolderOf(appData), 'ChromeProfile');
}

// Ends a program started in a process group of its own (detached) and
// everything it started.
export function killGroup(child) {
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    // the whole group is gone already
  }
}

// Whether something answers TCP connections on 127.0.0.1:port.
export function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

export async function waitFor(check, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (await check()) return;
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Runs a program to its end; resolves with its exit code and output.
export function runToEnd(bin, { env, args = [], timeout = 20000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${path.basename(bin)} did not end within ${timeout} ms`));
    }, timeout);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

// The environment a host test starts from: a fresh data folder and a
// browser stand-in (by default the fake browser, which keeps the host
// running with a studio window in the normal state).
export function hostEnv({ appData = tempDir(), chrome = FAKE_BROWSER, extra = {} } = {}) {
  const env = { ...process.env, LOCALAPPDATA: appData, CHROME_PATH: chrome, ...extra };
  return env;
}

// The launch token in a page the studio host served (undefined when none).
export const tokenOf = (page) => /const token="([A-Za-z0-9_-]{43})"/.exec(page)?.[1];

// Starts the studio host and waits until it serves; returns a handle with
// its address, its data root (the LOCALAPPDATA of env) and the launch token
// read from the served page. The host runs in a process group of its own,
// so that stop() also ends the browser it started. removeData: stop() also
// removes the data root (by default when the data root is startHost's own).
export async function startHost({ env: given, bin = HOST_BIN, removeData = !given } = {}) {
  const env = given ?? hostEnv();
  const dataRoot = env.LOCALAPPDATA;
  const child = spawn(path.resolve(bin), [], { env, cwd: dataRoot, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let ended = false;
  exited.then(() => (ended = true));
  try {
    await waitFor(async () => ended || (await portOpen(STUDIO_PORT)), { timeout: 15000, what: 'the studio host to listen' });
  } catch (err) {
    killGroup(child);
    throw new Error(`${err.message}${stderr ? `\n${stderr}` : ''}`);
  }
  if (ended) throw new Error(`studio host ended at start: ${stderr}`);
  const page = await (await fetch(STUDIO_URL)).text();
  const token = tokenOf(page);
  return {
    child,
    env,
    url: STUDIO_URL,
    dataRoot, // its data folder and browser profile are inside
    token,
    exited,
    stderr: () => stderr,
    async stop() {
      killGroup(child);
      await exited;
      if (removeData) fs.rmSync(dataRoot, { recursive: true, force: true });
    },
  };
}

// Sends raw bytes and collects everything the server sends back until it
// closes the connection (or `timeout` passes).
export function rawRequest(bytes, { timeout = 5000, port = STUDIO_PORT } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    const chunks = [];
    const timer = setTimeout(() => {
      socket.destroy();
      resolve({ text: Buffer.concat(chunks).toString('latin1'), closed: false });
    }, timeout);
    socket.on('connect', () => socket.write(bytes));
    socket.on('data', (d) => chunks.push(d));
    socket.on('error', (err) => {
      clearTimeout(timer);
      if (chunks.length) resolve({ text: Buffer.concat(chunks).toString('latin1'), closed: true });
      else reject(err);
    });
    socket.on('close', () => {
      clearTimeout(timer);
      resolve({ text: Buffer.concat(chunks).toString('latin1'), closed: true });
    });
  });
}

// POSTs to a local endpoint with the page's origin and the token.
export function postNative(pathName, body, token, headers = {}) {
  return fetch(`${STUDIO}${pathName}`, {
    method: 'POST',
    headers: { Origin: ORIGIN, [TOKEN_HEADER]: token, 'Content-Type': 'application/json', ...headers },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
}
