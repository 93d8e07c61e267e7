// scripts/voice-golden: re-records the voice grammar's recorded table
// (tests/scripts/voice-phrases.golden) from the grammar as it is now, for a
// reviewed change of the grammar. The phrases stay; each one's results under
// the sixteen settings of the table (natural, short and smart on and off,
// without and with the taught corrections of voice-aliases.json) are taken
// again. Every result that changes is printed, one line each:
//   "phrase" natural short smart aliases: was → now
// With --check the file is left alone and the exit status is 1 when a result
// changed.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { aliasTable, voiceIntent } from '../page/control/voice-grammar.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const GOLDEN = path.join(root, 'tests/scripts/voice-phrases.golden');
const ALIASES = path.join(root, 'tests/scripts/voice-aliases.json');
const USAGE = 'usage: scripts/voice-golden [--check]';

const args = process.argv.slice(2);
if (args.length > 1 || (args.length === 1 && args[0] !== '--check')) {
  process.stderr.write(`voice-golden: unknown arguments ${args.join(' ')}\n${USAGE}\n`);
  process.exit(2);
}
const check = args[0] === '--check';

// The settings of the table's sixteen columns, in their order.
export const RUNS = [];
const taught = aliasTable(JSON.parse(fs.readFileSync(ALIASES, 'utf8')));
for (const natural of [true, false]) {
  for (const short of [true, false]) {
    for (const smart of [true, false]) {
      for (const aliases of [{}, taught]) RUNS.push({ natural, short, smart, aliases });
    }
  }
}
const runName = ({ natural, short, smart, aliases }) =>
  `natural ${natural ? 'on' : 'off'} short ${short ? 'on' : 'off'} smart ${smart ? 'on' : 'off'}${aliases === taught ? ' aliases' : ''}`;

function readTable(text) {
  const [head, body] = text.split('\n\n');
  const results = new Map([['-', null]]);
  for (const line of head.split('\n')) {
    const at = line.indexOf(' ');
    results.set(line.slice(0, at), JSON.parse(line.slice(at + 1)));
  }
  return body.trimEnd().split('\n').map((line) => {
    const at = line.lastIndexOf(' ');
    const codes = line.slice(at + 1).split(',');
    return { phrase: JSON.parse(line.slice(0, at)), was: RUNS.map((_, k) => results.get(codes.length === 1 ? codes[0] : codes[k])) };
  });
}

const resultOf = (phrase, settings) => {
  const intent = voiceIntent(phrase, settings);
  return intent ? [intent.cmd, intent.label, intent.n, intent.corrected, intent.personal ?? false] : null;
};

// The table's text: the distinct results with their ids in order of first
// use, then one line per phrase.
function writeTable(rows) {
  const ids = new Map();
  const idOf = (result) => {
    if (result === null) return '-';
    const key = JSON.stringify(result);
    if (!ids.has(key)) ids.set(key, String(ids.size));
    return ids.get(key);
  };
  const lines = rows.map(({ phrase, now }) => {
    const codes = now.map(idOf);
    return `${JSON.stringify(phrase)} ${codes.every((c) => c === codes[0]) ? codes[0] : codes.join(',')}`;
  });
  return `${[...ids].map(([key, id]) => `${id} ${key}`).join('\n')}\n\n${lines.join('\n')}\n`;
}

const rows = readTable(fs.readFileSync(GOLDEN, 'utf8')).map((row) => ({ ...row, now: RUNS.map((settings) => resultOf(row.phrase, settings)) }));
let changed = 0;
for (const { phrase, was, now } of rows) {
  RUNS.forEach((settings, k) => {
    if (JSON.stringify(was[k]) === JSON.stringify(now[k])) return;
    changed += 1;
    process.stdout.write(`${JSON.stringify(phrase)} ${runName(settings)}: ${JSON.stringify(was[k])} → ${JSON.stringify(now[k])}\n`);
  });
}
process.stderr.write(`voice-golden: ${rows.length} phrases, ${changed} results changed${check ? '' : ', table written'}\n`);
if (check) process.exit(changed ? 1 : 0);
fs.writeFileSync(GOLDEN, writeTable(rows));
