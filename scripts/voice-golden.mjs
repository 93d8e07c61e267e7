// scripts/voice-golden: re-records the voice grammar's recorded table
// (voice-table.mjs) from the grammar as it is now, for a reviewed change of
// the grammar. The phrases stay; each one's sixteen results are taken again.
// Every result that changes is printed, one line each:
//   "phrase" natural on short off smart on [aliases]: was → now
// With --check the file is left alone and the exit status is 1 when a result
// changed.
import fs from 'node:fs';
import { aliasTable, voiceIntent } from '../page/control/voice-grammar.js';
import { ALIASES, GOLDEN, readTable, RUNS, tableText } from './voice-table.mjs';

const USAGE = 'usage: scripts/voice-golden [--check]';
const args = process.argv.slice(2);
if (args.length > 1 || (args.length === 1 && args[0] !== '--check')) {
  process.stderr.write(`voice-golden: unknown arguments ${args.join(' ')}\n${USAGE}\n`);
  process.exit(2);
}
const check = args[0] === '--check';

const taught = aliasTable(JSON.parse(fs.readFileSync(ALIASES, 'utf8')));
const settingsOf = ({ natural, short, smart, taught: withAliases }) => ({ natural, short, smart, aliases: withAliases ? taught : {} });
const runName = ({ natural, short, smart, taught: withAliases }) =>
  `natural ${natural ? 'on' : 'off'} short ${short ? 'on' : 'off'} smart ${smart ? 'on' : 'off'}${withAliases ? ' aliases' : ''}`;

const resultOf = (phrase, settings) => {
  const intent = voiceIntent(phrase, settings);
  return intent ? [intent.cmd, intent.label, intent.n, intent.corrected, intent.personal ?? false] : null;
};

const { rows: was, ids } = readTable(fs.readFileSync(GOLDEN, 'utf8'));
const now = was.map(({ phrase }) => ({ phrase, results: RUNS.map((run) => resultOf(phrase, settingsOf(run))) }));
let changed = 0;
was.forEach(({ phrase, results }, i) => {
  RUNS.forEach((run, k) => {
    if (JSON.stringify(results[k]) === JSON.stringify(now[i].results[k])) return;
    changed += 1;
    process.stdout.write(`${JSON.stringify(phrase)} ${runName(run)}: ${JSON.stringify(results[k])} → ${JSON.stringify(now[i].results[k])}\n`);
  });
});
process.stderr.write(`voice-golden: ${was.length} phrases, ${changed} results changed${check ? '' : ', table written'}\n`);
if (check) process.exit(changed ? 1 : 0);
fs.writeFileSync(GOLDEN, tableText(now, ids));
