// scripts/voice-intent: phrases on standard input, one JSON line each, with
// the voice card's settings as options.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { GOLDEN, readTable, RUNS, runArgs } from '../../scripts/voice-table.mjs';

const script = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/voice-intent');
const run = (args, input = '') => spawnSync(script, args, { input, encoding: 'utf8' });
const rows = (r) => r.stdout.trim().split('\n').map((line) => JSON.parse(line));
const here = path.dirname(fileURLToPath(import.meta.url));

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

// The everyday phrasings of voice-everyday.txt: with the wake word each
// gives its command and number at the default settings; without it, it gives
// the same, or nothing when it is marked as held behind the wake word; with
// natural commands off only the wake word counts.
function readEveryday() {
  return fs
    .readFileSync(path.join(here, 'voice-everyday.txt'), 'utf8')
    .split('\n')
    .filter((line) => line.trim() && !line.startsWith('#'))
    .map((line) => {
      const [phrase, cmd, n, wake] = line.split('|').map((x) => x.trim());
      return { phrase, cmd, n: n === '-' ? null : /^\d+$/.test(n) ? Number(n) : n, wakeOnly: wake === 'wake' };
    });
}

test('everyday phrasings: their command and number after the wake word, the gate without it', () => {
  const table = readEveryday();
  const said = (args, prefix) => rows(run(args, table.map((r) => `${prefix}${r.phrase}\n`).join(''))).map((r) => (r.cmd === null ? null : [r.cmd, r.n]));
  const want = table.map((r) => [r.cmd, r.n]);
  const wrong = (got, expected) => table.flatMap((r, i) => (JSON.stringify(got[i]) === JSON.stringify(expected[i]) ? [] : [`${r.phrase}: ${JSON.stringify(got[i])}`]));
  assert.deepEqual(wrong(said([], 'Vent, '), want), []);
  assert.deepEqual(wrong(said([], 'hey kinovent '), want), []);
  assert.deepEqual(wrong(said([], ''), table.map((r, i) => (r.wakeOnly ? null : want[i]))), []);
  assert.deepEqual(wrong(said(['--short', 'on'], ''), table.map((r, i) => (r.wakeOnly ? null : want[i]))), [], 'shortcuts do not open the wake-only phrases');
  assert.deepEqual(wrong(said(['--natural', 'off'], ''), table.map(() => null)), []);
  assert.deepEqual(wrong(said(['--natural', 'off'], 'vent '), want), []);
});

// The recorded table (scripts/voice-table.mjs): every phrase of the voice
// tests, every phrase the command patterns spell out (bounded per pattern),
// and variants of them with wake words, fillers, mis-hearings and
// punctuation. scripts/voice-golden re-records it after a reviewed change.
function readGolden() {
  const { rows } = readTable(fs.readFileSync(GOLDEN, 'utf8'));
  return { phrases: rows.map((r) => r.phrase), expected: RUNS.map((_, k) => rows.map((r) => r.results[k])) };
}

test('every phrase of the recorded table gives the recorded result under every setting', () => {
  const { phrases, expected } = readGolden();
  assert.ok(phrases.length > 6000);
  const input = `${phrases.join('\n')}\n`;
  const wrong = [];
  for (const [k, args] of RUNS.map(runArgs).entries()) {
    const r = run(args, input);
    assert.equal(r.status, 0, r.stderr);
    const got = rows(r);
    assert.equal(got.length, phrases.length);
    got.forEach((row, i) => {
      const was = expected[k][i];
      const now = row.cmd === null ? null : [row.cmd, row.label, row.n, row.corrected, row.personal];
      if (row.phrase !== phrases[i] || JSON.stringify(now) !== JSON.stringify(was)) wrong.push(`${args.join(' ')} ${JSON.stringify(phrases[i])}: ${JSON.stringify(now)}, was ${JSON.stringify(was)}`);
    });
  }
  assert.deepEqual(wrong, []);
});

test('scripts/voice-golden --check finds the table as the grammar gives it, and refuses unknown arguments', () => {
  const golden = path.resolve(here, '../../scripts/voice-golden');
  const ok = spawnSync(golden, ['--check'], { encoding: 'utf8' });
  assert.equal(ok.status, 0, ok.stdout + ok.stderr);
  assert.match(ok.stderr, /^voice-golden: \d+ phrases, 0 results changed\n$/);
  const bad = spawnSync(golden, ['--write'], { encoding: 'utf8' });
  assert.equal(bad.status, 2);
  assert.match(bad.stderr, /usage: scripts\/voice-golden \[--check\]/);
});
