// Helpers of the browser suites: the fake browser scripted per test, its
// records, window actions against the running host, and the paths of the
// profile the host gives the browser.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { FAKE_BROWSER, HOST_BIN, ROOT, hostEnv, postNative, tempDir, waitFor } from '../lib/host.mjs';

export { BUILD, FAKE_BROWSER, HOST_BIN, ROOT, SHOWN_FAILURE, portOpen, sleep, startHost, waitFor } from '../lib/host.mjs';
export const CHROMIUM_WRAPPER = path.join(ROOT, 'scripts/chromium-wrapper');

export function profileDir(appData) {
  return path.join(appData, 'LumaretTrainingStudio', 'ChromeProfile');
}

// A host environment whose fake browser follows `script`; returns the
// environment and the path of the record file.
export function fakeBrowserEnv(script = {}, { appData = tempDir('kv-browser-') } = {}) {
  const scriptPath = path.join(appData, 'fake-browser.json');
  const recordPath = path.join(appData, 'fake-browser.jsonl');
  fs.writeFileSync(scriptPath, JSON.stringify(script));
  const env = hostEnv({
    appData,
    extra: { KV_FAKE_BROWSER_SCRIPT: scriptPath, KV_FAKE_BROWSER_RECORD: recordPath },
  });
  return { env, appData, recordPath };
}

export function records(recordPath, kind) {
  if (!fs.existsSync(recordPath)) return [];
  const all = fs
    .readFileSync(recordPath, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line));
  return kind ? all.filter((r) => r.kind === kind) : all;
}

// Runs the host to its end in its own process group (everything in it is
// killed if the time runs out); resolves with the exit code, stderr and the
// time it took.
export function runHost(env, { timeout = 30000, bin = HOST_BIN, args = [] } = {}) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const child = spawn(bin, args, { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      killGroup(child);
      reject(new Error(`host did not end within ${timeout} ms; stderr: ${stderr}`));
    }, timeout);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr, ms: Date.now() - started, child });
    });
  });
}

export function killGroup(child) {
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    // gone already
  }
}

// POSTs one window action and returns the status, the raw text and the
// decoded reply (null when it is not JSON).
export async function windowAction(token, action, { body } = {}) {
  const reply = await postNative('/native/window', body ?? { action }, token);
  const text = await reply.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {
    // a plain-text error
  }
  return { status: reply.status, text, json };
}

// Asks for the window's status until the host answers it with ok true.
export async function waitForWindow(token, { timeout = 30000 } = {}) {
  let last;
  await waitFor(
    async () => {
      last = await windowAction(token, 'status');
      return last.json?.ok === true;
    },
    { timeout, interval: 100, what: 'the studio window' },
  );
  return last;
}
