// Launcher and stream bridge figures: cold start to a bridge that answers
// (with a fresh extraction and with the extracted file reused) and the
// publish + state round trip over one kept-alive connection each.
//   node scripts/bench-launcher.mjs   (inside a private network namespace:
//   the ports are fixed; scripts/bench arranges that)
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { performance } from 'node:perf_hooks';
import path from 'node:path';
import { BRIDGE_PORTS, CONSTANTS } from '../packaging/constants.mjs';
import { BUILD, portOpen, sleep, tempDir } from '../tests/lib/host.mjs';
import { LAUNCHER_BIN, ORIGIN, childrenOf, descendantsOf, launcherEnv, startLauncher } from '../tests/launcher/helpers.mjs';

if (!fs.existsSync(LAUNCHER_BIN)) {
  console.log(`launcher not built: ${LAUNCHER_BIN}`);
  process.exit(0);
}

// KV_BENCH_QUICK=1: one start of each kind and a short round-trip series.
const quick = process.env.KV_BENCH_QUICK === '1';
const STARTS = quick ? 1 : 5;
const ROUNDS = quick ? 60 : 600;
const WARMUP = ROUNDS / 6;

const ms = (v) => `${v.toFixed(1)} ms`;
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
function summary(values) {
  const s = [...values].sort((a, b) => a - b);
  return `median ${ms(quantile(s, 0.5))}, p99 ${ms(quantile(s, 0.99))}, min ${ms(s[0])}, max ${ms(s[s.length - 1])} (n=${s.length})`;
}

// Time from spawning the launcher to the first /config answer on the first
// bridge port.
async function coldStart(env) {
  const t0 = performance.now();
  const child = spawn(LAUNCHER_BIN, [], { env, stdio: 'ignore' });
  let took = 0;
  while (!took) {
    try {
      const r = await fetch(`http://127.0.0.1:${BRIDGE_PORTS[0]}/config`, { headers: { Origin: ORIGIN } });
      if (r.ok) took = performance.now() - t0;
    } catch {
      await sleep(2);
    }
  }
  // End the run: its studio host first, then wait for the launcher.
  const exited = new Promise((r) => child.once('exit', r));
  while (!(await portOpen(43182))) await sleep(5);
  const cores = childrenOf(child.pid);
  const browsers = cores.flatMap(descendantsOf);
  for (const pid of cores) process.kill(pid, 'SIGTERM');
  await exited;
  for (const pid of browsers) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
  return took;
}
const fresh = [];
const reuse = [];
for (let i = 0; i < STARTS; i++) {
  const env = launcherEnv({ appData: tempDir('kv-bench-') });
  fresh.push(await coldStart(env));
  reuse.push(await coldStart(env));
}
console.log(`launcher start to bridge answering, fresh extraction: ${summary(fresh)}`);
console.log(`launcher start to bridge answering, extracted file reused: ${summary(reuse)}`);

const extractBench = path.join(BUILD, 'linux/launcher/extract_bench');
if (fs.existsSync(extractBench)) process.stdout.write(execFileSync(extractBench, [quick ? '1' : '10']).toString());

const run = await startLauncher({ waitForHost: false });
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
function request(method, path, headers, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: run.port, method, path, headers, agent }, (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, text }));
    });
    req.on('error', reject);
    req.end(body);
  });
}
const joints = Array.from({ length: 33 }, (_, i) => (i > 0 && i <= 10 ? null : { x: 0.4 + i / 100, y: 0.5, v: 0.9 }));
const body = JSON.stringify({ camera: true, mirror: true, aspect: 16 / 9, joints, bpm: 120, phase: 'Main', exercise: 'Squat', reps: '7 / 12', next: [{ name: 'Lunge', target: '10 reps' }] });
const headers = { Origin: ORIGIN, [CONSTANTS.overlayKeyHeader]: run.key, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) };
const rounds = [];
for (let i = 0; i < ROUNDS; i++) {
  const t0 = performance.now();
  const p = await request('POST', '/publish', headers, body);
  const s = await request('GET', `/state?key=${run.key}`, {});
  const t1 = performance.now();
  if (p.status !== 204 || s.status !== 200) throw new Error(`bridge answered ${p.status}/${s.status}`);
  if (i >= WARMUP) rounds.push(t1 - t0);
}
console.log(`bridge publish + state round trip (${body.length}-byte snapshot): ${summary(rounds)}`);
agent.destroy();
await run.stop();
