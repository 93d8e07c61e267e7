// The voice grammar's recorded table, tests/scripts/voice-phrases.golden:
// phrases with what the grammar gave each under all eight settings, without
// and with the taught corrections of tests/scripts/voice-aliases.json. The
// file opens with the distinct results ("id [cmd, label, n, corrected,
// personal]"), then one line per phrase: the phrase as JSON and either one
// result id for all sixteen runs or sixteen, comma-separated ("-" for no
// command), in the order of RUNS. Read by its test and by scripts/voice-golden.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const GOLDEN = path.join(root, 'tests/scripts/voice-phrases.golden');
export const ALIASES = path.join(root, 'tests/scripts/voice-aliases.json');

// The sixteen runs, in the table's order.
export const RUNS = [];
for (const natural of [true, false]) {
  for (const short of [true, false]) {
    for (const smart of [true, false]) {
      for (const taught of [false, true]) RUNS.push({ natural, short, smart, taught });
    }
  }
}

const onOff = (on) => (on ? 'on' : 'off');
// A run as the options of scripts/voice-intent.
export const runArgs = ({ natural, short, smart, taught }) => [
  '--natural', onOff(natural), '--short', onOff(short), '--smart', onOff(smart), ...(taught ? ['--aliases', ALIASES] : []),
];

// The table's rows: each phrase with its sixteen results (null for none);
// ids: each result's id (by its JSON text), in the file's order.
export function readTable(text) {
  const [head, body] = text.split('\n\n');
  const results = new Map([['-', null]]);
  const ids = new Map();
  for (const line of head.split('\n')) {
    const at = line.indexOf(' ');
    results.set(line.slice(0, at), JSON.parse(line.slice(at + 1)));
    ids.set(line.slice(at + 1), line.slice(0, at));
  }
  const rows = body.trimEnd().split('\n').map((line) => {
    const at = line.lastIndexOf(' ');
    const codes = line.slice(at + 1).split(',');
    return { phrase: JSON.parse(line.slice(0, at)), results: RUNS.map((_, k) => results.get(codes.length === 1 ? codes[0] : codes[k])) };
  });
  return { rows, ids };
}

// The table's text for rows of {phrase, results}: the results in use with
// their ids, then one line per phrase. A result keeps the id it has in
// known, so a line changes only when its results do; a new result takes the
// next free number.
export function tableText(rows, known = new Map()) {
  const used = new Map();
  let next = Math.max(-1, ...[...known.values()].map(Number)) + 1;
  const idOf = (result) => {
    if (result === null) return '-';
    const key = JSON.stringify(result);
    if (!used.has(key)) used.set(key, known.get(key) ?? String(next++));
    return used.get(key);
  };
  const lines = rows.map(({ phrase, results }) => {
    const codes = results.map(idOf);
    return `${JSON.stringify(phrase)} ${codes.every((c) => c === codes[0]) ? codes[0] : codes.join(',')}`;
  });
  const head = [...used].sort((a, b) => Number(a[1]) - Number(b[1])).map(([key, id]) => `${id} ${key}`);
  return `${head.join('\n')}\n\n${lines.join('\n')}\n`;
}
