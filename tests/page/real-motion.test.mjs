// Real people exercising replayed through scripts/replay-landmarks, the
// studio page's real per-result flow in Chromium: the recordings kept in the
// repository (tests/fixtures/real-motion) always, those of
// ../shared/real-motion when present. Every case counts exactly, and each
// case's first pose held for 20 s with landmark noise counts nothing.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { REAL_MOTION, realMotion } from '../lib/real-motion.mjs';
import { rng } from '../lib/synthetic-landmarks.mjs';
import { skipReason } from './lib/studio.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { committed, shared } = realMotion();

const gauss = (random) => Math.sqrt(-2 * Math.log(1 - random())) * Math.cos(2 * Math.PI * random());

// The case's first pose held for 20 s at 30 results a second, every result
// with fresh noise of about 4 pixels in a 640-pixel frame.
function restHold(seq, seed) {
  const random = rng(seed);
  const rest = seq.frames.find((f) => Array.isArray(f.landmarks)).landmarks;
  const frames = [];
  for (let t = 0; t <= 20000; t += 1000 / 30) {
    const landmarks = rest.map((p) => ({ ...p, x: p.x + gauss(random) * 0.006, y: p.y + gauss(random) * 0.008 }));
    frames.push({ t: Math.round(t), landmarks });
  }
  return { ...seq, frames };
}

function replay(files) {
  const dir = process.env.KV_BUILD ?? path.join(root, 'build');
  return new Promise((resolve, reject) => {
    execFile(path.join(root, 'scripts/replay-landmarks'), ['--dir', dir, ...files], { timeout: 600000, maxBuffer: 1 << 20 }, (err, stdout, stderr) => {
      if (err && !stdout) reject(new Error(`${err.message}\n${stderr}`));
      else resolve(stdout.trim().split('\n').map((line) => JSON.parse(line)));
    });
  });
}

// Replays the cases, each as recorded and with its first pose held, in one
// page: every recording counts its hand-checked reps, every rest nothing.
async function assertExact(cases) {
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-rest-'));
  try {
    const rests = cases.map((c, i) => {
      const file = path.join(temp, `rest-${c.name}`);
      fs.writeFileSync(file, JSON.stringify(restHold(JSON.parse(fs.readFileSync(c.file, 'utf8')), i + 1)));
      return file;
    });
    const out = await replay([...cases.map((c) => c.file), ...rests]);
    const counted = Object.fromEntries(out.map((o) => [path.basename(o.file), o.error ?? o.reps]));
    const want = Object.fromEntries([...cases.map((c) => [c.name, c.reps]), ...cases.map((c) => [`rest-${c.name}`, 0])]);
    assert.deepEqual(counted, want);
  } finally {
    fs.rmSync(temp, { recursive: true, force: true });
  }
}

test('recordings kept in the repository count exactly through the page; rest positions held with noise count nothing', { skip: skipReason() ?? false, timeout: 660000 }, async () => {
  assert.ok(committed.length > 0, 'no cases in tests/fixtures/real-motion');
  await assertExact(committed);
});

test('shared real motion counts exactly through the page; rest positions held with noise count nothing', { skip: shared ? skipReason() ?? false : `no real-motion recordings at ${REAL_MOTION}`, timeout: 660000 }, async () => {
  await assertExact(shared);
});
