// Checks on the page's sources as files: a merge that left its conflict
// markers in, or kept both sides of one, still builds and boots, so nothing
// else notices it; nor would anything else notice two folders that come to
// import each other.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const pageDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const sources = fs
  .readdirSync(pageDir, { recursive: true })
  .filter((f) => /\.(html|css|js|mjs)$/.test(f))
  .map((f) => path.join(pageDir, f));

test('no page source carries merge conflict markers', () => {
  const found = [];
  for (const file of sources) {
    fs.readFileSync(file, 'utf8')
      .split('\n')
      .forEach((line, i) => {
        if (/^(<{7}|={7}|>{7})( |$)/.test(line)) found.push(`${path.relative(pageDir, file)}:${i + 1}: ${line}`);
      });
  }
  assert.deepEqual(found, []);
});

test('every id in the studio markup is used once', () => {
  const html = fs.readFileSync(path.join(pageDir, 'shell/index.html'), 'utf8');
  const seen = new Map();
  for (const [, id] of html.matchAll(/\sid="([^"]+)"/g)) seen.set(id, (seen.get(id) ?? 0) + 1);
  assert.deepEqual([...seen].filter(([, n]) => n > 1).map(([id]) => id), []);
});

// Folders that still import each other, each pair with the modules that make
// it two-way; no other pair may join them.
const TWO_WAY_STILL = [
  'sensing/camera <-> sensing/devices', // camera.js and camera-switch.js repaint the device controls
  'sensing/camera <-> sensing/display', // camera.js locks the privacy as it stops
  'sensing/devices <-> workouts', // heart-rate.js hands readings to the session engine
];

// The page's folders as its modules import them: folder → folders it imports.
function folderImports() {
  const imports = new Map();
  for (const file of sources.filter((f) => /\.js$/.test(f) && !/\.test\.js$/.test(f))) {
    const from = path.relative(pageDir, path.dirname(file));
    if (from === '') continue; // main.js puts everything together
    const text = fs.readFileSync(file, 'utf8');
    for (const [, spec] of text.matchAll(/^(?:import|export)\s+(?:[\w*\s{},]+?\s+from\s+)?'(\.[^']+)'/gm)) {
      const to = path.relative(pageDir, path.dirname(path.resolve(path.dirname(file), spec)));
      if (to === from || to.startsWith('..')) continue;
      if (!imports.has(from)) imports.set(from, new Set());
      imports.get(from).add(to);
    }
  }
  return imports;
}

test('page folders import each other one way only', () => {
  const imports = folderImports();
  const has = (a, b) => imports.get(a)?.has(b) ?? false;
  assert.ok(has('sensing/counting', 'sensing/camera'), 'the per-result flow connects the counting to the camera');
  const twoWay = [];
  for (const [a, targets] of imports) for (const b of targets) if (a < b && has(b, a)) twoWay.push(`${a} <-> ${b}`);
  assert.deepEqual(twoWay.filter((pair) => !TWO_WAY_STILL.includes(pair)), []);
});
