// scripts/voice-intent: phrases on standard input, one JSON line each, with
// the voice card's settings as options.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const script = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/voice-intent');
const run = (args, input = '') => spawnSync(script, args, { input, encoding: 'utf8' });
const rows = (r) => r.stdout.trim().split('\n').map((line) => JSON.parse(line));

test('one JSON line per phrase, with the card’s defaults', () => {
  const r = run([], 'Vent, and session\nskip\nrest for two minutes\n\nwhat time is it\n');
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(rows(r), [
    { phrase: 'Vent, and session', cmd: 'end', label: 'End entire workout & save', n: null, corrected: true, personal: false },
    { phrase: 'skip', cmd: null, label: null, n: null, corrected: false, personal: false },
    { phrase: 'rest for two minutes', cmd: 'rest', label: 'Start timed rest', n: 120, corrected: false, personal: false },
    { phrase: '', cmd: null, label: null, n: null, corrected: false, personal: false },
    { phrase: 'what time is it', cmd: null, label: null, n: null, corrected: false, personal: false },
  ]);
});

test('options and a taught-corrections file', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-voice-'));
  try {
    const aliases = path.join(dir, 'aliases.json');
    fs.writeFileSync(aliases, '{"fish exercise":"finish"}');
    const cmds = (args) => rows(run(args, 'skip\nand session\nfish exercise\nskip exercise\n')).map((x) => x.cmd);
    assert.deepEqual(cmds([]), [null, 'end', null, 'skip']);
    assert.deepEqual(cmds(['--short', 'on']), ['skip', 'end', null, 'skip']);
    assert.deepEqual(cmds(['--smart', 'off']), [null, null, null, 'skip']);
    assert.deepEqual(cmds(['--natural', 'off']), [null, null, null, null]);
    assert.deepEqual(cmds(['--aliases', aliases]), [null, 'end', 'finish', 'skip']);
    assert.equal(rows(run(['--aliases', aliases], 'fish exercise\n'))[0].personal, true);
    fs.writeFileSync(aliases, '["fish exercise"]');
    assert.deepEqual(cmds(['--aliases', aliases]), [null, 'end', null, 'skip'], 'a table of the wrong shape counts as empty');
    fs.writeFileSync(aliases, '{"fish');
    const bad = run(['--aliases', aliases]);
    assert.equal(bad.status, 2);
    assert.match(bad.stderr, /is not JSON/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  for (const args of [['--smart', 'maybe'], ['--loud', 'on'], ['--short'], ['--aliases', '/nonexistent/aliases.json']]) {
    const r = run(args);
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, /^voice-intent: .*\nusage: /, args.join(' '));
  }
});
