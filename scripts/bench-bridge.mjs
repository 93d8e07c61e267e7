// The stream bridge side by side with nginx serving the same /state JSON as
// a static file: requests per second and 99th percentile at 50 kept-alive
// connections (ApacheBench), then resident memory after a soak of 50 overlay
// pollers and the 15 Hz publisher. Figures only; the goals are printed
// beside them, never enforced.
//   node scripts/bench-bridge.mjs   (KV_BENCH_QUICK=1: short runs; needs
//   ab and nginx, which scripts/bench installs; inside a private network
//   namespace, which scripts/bench arranges)
import { execFile, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { sleep, tempDir, waitFor, portOpen } from '../tests/lib/host.mjs';
import { childrenOf, LAUNCHER_BIN, startLauncher } from '../tests/lib/launcher.mjs';
import { residentKiB, startPollers, startPublisher } from '../tests/lib/bridge-load.mjs';

const quick = process.env.KV_BENCH_QUICK === '1';
const LOAD_SECONDS = quick ? 2 : 10;
const SOAK_SECONDS = quick ? 8 : 60;
const WINDOW_SECONDS = quick ? 3 : 10; // first and last stretch of the soak compared
const CONNECTIONS = 50;
const NGINX_PORT = 43300;

const has = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;
const nginxBin = ['/usr/sbin/nginx', 'nginx'].find((p) => p.includes('/') ? fs.existsSync(p) : has(p));
if (!fs.existsSync(LAUNCHER_BIN) || !has('ab') || !nginxBin) {
  console.log('skipped: needs the Linux launcher, ab (apache2-utils) and nginx (nginx-light)');
  process.exit(0);
}

// ApacheBench at 50 kept-alive connections for LOAD_SECONDS: requests per
// second, p99 in ms (from its percentile table, to the microsecond) and
// failed or non-2xx replies (a length that differs from the first reply's
// is no failure: the snapshot's numbers change). Run without blocking, so
// that the publisher goes on publishing meanwhile.
async function apacheBench(url) {
  const csv = path.join(work, 'percentiles.csv');
  const { stdout: out } = await promisify(execFile)('ab', ['-k', '-q', '-r', '-c', String(CONNECTIONS), '-t', String(LOAD_SECONDS), '-n', '10000000', '-e', csv, url], {
    encoding: 'utf8',
  });
  const number = (label) => Number(new RegExp(`${label}:\\s+([\\d.]+)`).exec(out)?.[1] ?? 0);
  const p99 = Number(/^99,([\d.]+)$/m.exec(fs.readFileSync(csv, 'utf8'))[1]);
  const broken = ['Connect', 'Receive', 'Exceptions'].reduce((sum, kind) => sum + number(kind), 0);
  return { rps: number('Requests per second'), p99, failed: broken + number('Non-2xx responses') };
}

const mb = (kib) => `${(kib / 1024).toFixed(1)} MB`;
const work = tempDir('kv-bench-bridge-');
fs.chmodSync(work, 0o755); // nginx's worker may run as another user

const run = await startLauncher({ waitForHost: false });
const publisher = startPublisher(run);
let nginx;
try {
  await sleep(300);
  const stateTarget = `/state?key=${run.key}`;
  const state = await (await fetch(`${run.base}${stateTarget}`)).text();
  fs.writeFileSync(path.join(work, 'state.json'), state, { mode: 0o644 });
  fs.writeFileSync(
    path.join(work, 'nginx.conf'),
    `daemon off;\nworker_processes 1;\npid ${work}/nginx.pid;\nerror_log ${work}/error.log;\n` +
      `events { worker_connections 1024; }\n` +
      `http {\n  access_log off;\n  client_body_temp_path ${work}/body;\n  proxy_temp_path ${work}/proxy;\n` +
      `  fastcgi_temp_path ${work}/fastcgi;\n  uwsgi_temp_path ${work}/uwsgi;\n  scgi_temp_path ${work}/scgi;\n` +
      `  server {\n    listen 127.0.0.1:${NGINX_PORT};\n` +
      `    location = /state { default_type application/json; alias ${work}/state.json; }\n  }\n}\n`,
  );
  nginx = spawn(nginxBin, ['-c', path.join(work, 'nginx.conf'), '-p', work], { stdio: 'ignore' });
  await waitFor(() => portOpen(NGINX_PORT), { what: 'nginx to listen' });

  console.log(
    `bridge /state (${Buffer.byteLength(state)}-byte snapshot, publisher at 15 Hz) against nginx (1 worker) ` +
      `serving it as a static file, ${CONNECTIONS} kept-alive connections, ${LOAD_SECONDS} s each (ab):`,
  );
  const bridge = await apacheBench(`http://127.0.0.1:${run.port}${stateTarget}`);
  const plain = await apacheBench(`http://127.0.0.1:${NGINX_PORT}/state`);
  const line = (name, r) => `  ${name} ${r.rps.toFixed(0)} requests/s, p99 ${r.p99.toFixed(2)} ms, ${r.failed} failed`;
  console.log(line('bridge:', bridge));
  console.log(line('nginx: ', plain));
  console.log(
    `  bridge/nginx: ${(bridge.rps / plain.rps).toFixed(3)} x the requests/s (goal >= 0.5), ` +
      `${(bridge.p99 / plain.p99).toFixed(2)} x the p99 (goal <= 2)`,
  );

  // Soak: 50 pollers on each server at once, resident memory every second.
  const programs = {
    'launcher (bridge)': () => [run.child.pid],
    'studio host': () => childrenOf(run.child.pid),
    'nginx (master + worker)': () => [nginx.pid, ...childrenOf(nginx.pid)],
  };
  const samples = Object.fromEntries(Object.keys(programs).map((name) => [name, []]));
  const bridgePollers = startPollers({ port: run.port, target: stateTarget, n: CONNECTIONS });
  const nginxPollers = startPollers({ port: NGINX_PORT, target: '/state', n: CONNECTIONS });
  for (let s = 0; s < SOAK_SECONDS; s++) {
    await sleep(1000);
    for (const [name, pids] of Object.entries(programs)) {
      samples[name].push(pids().reduce((sum, pid) => sum + residentKiB(pid), 0));
    }
  }
  await Promise.all([bridgePollers.stop(), nginxPollers.stop()]);
  const replies = (counts) => [...counts].map(([status, n]) => `${n} × ${status || 'failed'}`).join(', ');
  console.log(
    `resident memory after a ${SOAK_SECONDS} s soak, ${CONNECTIONS} pollers every 55 ms on each server ` +
      `(goal <= 12 MB, no growth from the first to the last ${WINDOW_SECONDS} s):`,
  );
  for (const [name, kib] of Object.entries(samples)) {
    const first = Math.max(...kib.slice(0, WINDOW_SECONDS));
    const last = Math.max(...kib.slice(-WINDOW_SECONDS));
    console.log(`  ${name}: ${mb(kib.at(-1))} (largest in the first ${WINDOW_SECONDS} s ${mb(first)}, in the last ${mb(last)})`);
  }
  console.log(`  replies: bridge ${replies(bridgePollers.counts())}; nginx ${replies(nginxPollers.counts())}; publishes ${replies(publisher.counts)}`);
} finally {
  await publisher.stop();
  if (nginx) {
    nginx.kill('SIGTERM');
    await new Promise((resolve) => (nginx.exitCode !== null ? resolve() : nginx.once('exit', resolve)));
  }
  await run.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
