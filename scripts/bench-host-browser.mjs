// Studio host with real Chromium (headless, through scripts/chromium-wrapper):
// the time from the host's start until the studio window can be found
// through DevTools, and the cost of one "status" window action.
//
// Needs the Linux build (KV_BUILD, else build/) and port 43182 free; run it
// through scripts/bench, which gives it a private network namespace.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  CHROMIUM_WRAPPER,
  HOST_BIN,
  STUDIO_PORT,
  STUDIO_URL,
  hostEnv,
  killGroup,
  portOpen,
  postNative,
  profileDir,
  sleep,
  tempDir,
  tokenOf,
} from '../tests/lib/host.mjs';

const RUNS = Number(process.env.KV_BENCH_BROWSER_RUNS || 5);
const CALLS = Number(process.env.KV_BENCH_STATUS_CALLS || 200);

const ms = (from) => Number(process.hrtime.bigint() - from) / 1e6;
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const percentile = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.ceil((p / 100) * xs.length) - 1)];
const fmt = (x) => x.toFixed(1);

// The same check the host makes: the port file, then a "page" target at
// the studio address (or with a fragment) in /json/list.
async function studioFindable(profile) {
  try {
    const [port] = fs.readFileSync(path.join(profile, 'DevToolsActivePort'), 'utf8').trim().split('\n');
    const list = await (await fetch(`http://127.0.0.1:${port.trim()}/json/list`, { signal: AbortSignal.timeout(2000) })).json();
    return list.some((t) => t.type === 'page' && (t.url === STUDIO_URL || t.url.startsWith(`${STUDIO_URL}#`)));
  } catch {
    return false;
  }
}

async function status(token) {
  const reply = await postNative('/native/window', { action: 'status' }, token);
  return reply.json();
}

async function oneRun({ measureCalls }) {
  const appData = tempDir('kv-bench-browser-');
  const profile = profileDir(appData);
  const started = process.hrtime.bigint();
  const child = spawn(HOST_BIN, [], { env: hostEnv({ appData, chrome: CHROMIUM_WRAPPER }), stdio: 'ignore', detached: true });
  try {
    while (!(await portOpen(STUDIO_PORT))) await sleep(2);
    const page = await (await fetch(STUDIO_URL)).text();
    const token = tokenOf(page);
    if (!token) throw new Error('no launch token in the served page');
    while (!(await studioFindable(profile))) await sleep(10);
    const findable = ms(started);
    while ((await status(token)).ok !== true) await sleep(10);
    const firstStatus = ms(started);
    const calls = [];
    for (let i = 0; measureCalls && i < CALLS; i++) {
      const t = process.hrtime.bigint();
      const reply = await status(token);
      calls.push(ms(t));
      if (reply.ok !== true) throw new Error(`status failed: ${JSON.stringify(reply)}`);
    }
    return { findable, firstStatus, calls };
  } finally {
    killGroup(child);
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    fs.rmSync(appData, { recursive: true, force: true });
  }
}

if (!fs.existsSync(HOST_BIN) || !fs.existsSync('/usr/bin/chromium')) {
  console.log('skipped: needs the Linux studio host and /usr/bin/chromium');
} else {
  const findable = [];
  const firstStatus = [];
  let calls = [];
  for (let i = 0; i < RUNS; i++) {
    const run = await oneRun({ measureCalls: i === RUNS - 1 });
    findable.push(run.findable);
    firstStatus.push(run.firstStatus);
    if (run.calls.length) calls = run.calls;
  }
  console.log(
    `host start to studio window findable (findTarget succeeds): median ${fmt(median(findable))} ms ` +
      `(min ${fmt(sorted(findable)[0])}, max ${fmt(sorted(findable).at(-1))}, ${RUNS} runs)`,
  );
  console.log(`host start to first ok "status" reply: median ${fmt(median(firstStatus))} ms (${RUNS} runs)`);
  console.log(
    `one "status" window action: median ${fmt(median(calls))} ms, p99 ${fmt(percentile(calls, 99))} ms ` +
      `(${calls.length} calls in a row)`,
  );
}
