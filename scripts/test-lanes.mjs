#!/usr/bin/env node
// Runs test files in parallel lanes. Servers bind fixed loopback ports, so
// each file runs in a network namespace of its own (needs root or a user
// namespace); without one the files run one after the other. Each file's
// output is printed whole when it ends, and the totals at the end in the
// lines node's spec reporter prints ("ℹ pass N", "ℹ fail N").
//   node scripts/test-lanes.mjs [--lanes N] FILE...
// KV_TEST_LANES overrides the default of two lanes.
//
// A file that must not run beside certain others declares a shared lane in
// a line of its own, in its opening comment:
//   // test-lane: wine
// Files that name the same lane run in one runner, one after the other (the
// Windows files drive wine in the suite's one shared prefix). Files without
// the line each run alone.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';

// The longest files start first, so the lanes end at about the same time.
const LONGEST_FIRST = [
  'page/real-motion',
  'page/session',
  'page/private-display',
  'page/shared-storage',
  'page/real-clips',
  'page/camera',
  'page/pose-engines-real',
  'page/training-screenshots',
  'page/pose-tracker',
  'page/history',
];

// The shared lane a file declares, or null.
const LANE_LINE = /^\/\/ test-lane: ([a-z0-9-]+)$/m;
function declaredLane(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    throw new Error(`cannot read ${file}: ${error.message}`);
  }
  return LANE_LINE.exec(text)?.[1] ?? null;
}

const NETNS_SETUP = 'ip link set lo up && echo "44000 60999" > /proc/sys/net/ipv4/ip_local_port_range';
// A file's processes may outlive it and hold its output open: once the file's
// runner has exited, its output is read for at most this long.
const OUTPUT_GRACE_MS = 10000;
const COUNTS = ['tests', 'suites', 'pass', 'fail', 'cancelled', 'skipped', 'todo'];

function parseArgs(argv) {
  let lanes = Number(process.env.KV_TEST_LANES) || 2;
  const files = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--lanes') lanes = Number(argv[++i]);
    else files.push(argv[i]);
  }
  if (!Number.isInteger(lanes) || lanes < 1) throw new Error('--lanes needs a whole number of at least 1');
  return { lanes, files };
}

// Groups of files, each run by one runner; longest first.
function plan(files) {
  const rank = (file) => {
    const i = LONGEST_FIRST.findIndex((name) => file.endsWith(`${name}.test.mjs`));
    return i < 0 ? LONGEST_FIRST.length : i;
  };
  const groups = [];
  const shared = new Map();
  for (const file of files) {
    const lane = declaredLane(file);
    if (!lane) groups.push([file]);
    else if (shared.has(lane)) shared.get(lane).push(file);
    else {
      const group = [file];
      shared.set(lane, group);
      groups.push(group);
    }
  }
  return groups.sort((a, b) => rank(a[0]) - rank(b[0]));
}

const ownNamespaces = () => spawnSync('unshare', ['-n', 'true'], { stdio: 'ignore' }).status === 0;

function runGroup(group, isolate) {
  const nodeArgs = ['--test', '--test-reporter=spec', '--test-concurrency=1', ...group];
  const [cmd, args] = isolate
    ? ['unshare', ['-n', 'bash', '-c', `${NETNS_SETUP} && exec node "$@"`, 'lane', ...nodeArgs]]
    : [process.execPath, nodeArgs];
  return new Promise((resolve) => {
    const started = Date.now();
    const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    const chunks = [];
    child.stdout.on('data', (c) => chunks.push(c));
    child.stderr.on('data', (c) => chunks.push(c));
    let closed = false;
    const outputClosed = new Promise((r) => child.on('close', () => r((closed = true))));
    child.on('error', (error) => chunks.push(Buffer.from(`${error.message}\n`)));
    child.on('exit', async (code, signal) => {
      await Promise.race([outputClosed, new Promise((r) => setTimeout(r, OUTPUT_GRACE_MS).unref())]);
      if (!closed) {
        child.stdout.destroy();
        child.stderr.destroy();
      }
      resolve({ group, code: code ?? 1, signal, output: Buffer.concat(chunks).toString(), seconds: (Date.now() - started) / 1000 });
    });
  });
}

// The spec reporter's closing counts of one runner ("ℹ pass 12").
function counts(output) {
  const found = {};
  for (const name of COUNTS) {
    const all = [...output.matchAll(new RegExp(`^ℹ ${name} (\\d+)$`, 'gm'))];
    found[name] = all.length ? Number(all.at(-1)[1]) : 0;
  }
  return found;
}

async function main() {
  const { lanes, files } = parseArgs(process.argv.slice(2));
  const isolate = ownNamespaces();
  const width = isolate ? lanes : 1;
  const queue = plan(files);
  console.log(`${files.length} files in ${width} lane(s)${isolate ? ', each file in its own network namespace' : ''}`);
  const totals = Object.fromEntries(COUNTS.map((name) => [name, 0]));
  const failed = [];
  const started = Date.now();

  async function lane() {
    for (let group = queue.shift(); group; group = queue.shift()) {
      const result = await runGroup(group, isolate);
      process.stdout.write(`\n── ${group.join(', ')} (${result.seconds.toFixed(0)} s)\n${result.output}`);
      const found = counts(result.output);
      for (const name of COUNTS) totals[name] += found[name];
      if (result.code !== 0) {
        failed.push(group.join(', '));
        if (found.fail === 0) totals.fail += 1;
      }
    }
  }
  await Promise.all(Array.from({ length: width }, lane));

  console.log('');
  if (failed.length) console.log(`Failed: ${failed.join('; ')}`);
  for (const name of COUNTS) console.log(`ℹ ${name} ${totals[name]}`);
  console.log(`ℹ duration_ms ${Date.now() - started}`);
  process.exitCode = failed.length ? 1 : 0;
}

try {
  await main();
} catch (error) {
  console.error(`test-lanes: ${error.message}`);
  process.exitCode = 2;
}
