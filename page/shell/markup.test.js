// Checks on the page's sources as files: a merge that left its conflict
// markers in, or kept both sides of one, still builds and boots, so nothing
// else notices it.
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
