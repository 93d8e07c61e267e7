// Real people exercising (../shared/real-motion: landmark recordings with
// hand-checked counts) replayed through scripts/replay-landmarks, the
// studio page's real per-result flow in Chromium: every case counts exactly,
// and each case's rest position held for 20 s with landmark noise counts
// nothing.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { REAL_MOTION } from '../lib/real-motion.mjs';
import { rng } from '../lib/synthetic-landmarks.mjs';
import { skipReason } from './lib/studio.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const shared = REAL_MOTION;
const missing = fs.existsSync(path.join(shared, 'truth.json')) ? skipReason() : `no real-motion recordings at ${shared}`;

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

test('real motion counts exactly through the page; rest positions held with noise count nothing', { skip: missing ?? false, timeout: 660000 }, async () => {
  const truth = JSON.parse(fs.readFileSync(path.join(shared, 'truth.json'), 'utf8'));
  const cases = Object.keys(truth).sort();
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-rest-'));
  try {
    const rests = cases.map((name, i) => {
      const file = path.join(temp, `rest-${name}`);
      fs.writeFileSync(file, JSON.stringify(restHold(JSON.parse(fs.readFileSync(path.join(shared, 'cases', name), 'utf8')), i + 1)));
      return file;
    });
    const out = await replay([...cases.map((name) => path.join(shared, 'cases', name)), ...rests]);
    const counted = Object.fromEntries(out.map((o) => [path.basename(o.file), o.error ?? o.reps]));
    const want = Object.fromEntries([...cases.map((name) => [name, truth[name].reps]), ...cases.map((name) => [`rest-${name}`, 0])]);
    assert.deepEqual(counted, want);
  } finally {
    fs.rmSync(temp, { recursive: true, force: true });
  }
});
