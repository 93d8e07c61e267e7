// scripts/voice-intent: reads phrases one per line on standard input and
// prints, for each, the command the studio's voice grammar gives it:
//   {"phrase": ..., "cmd": ... or null, "label": ..., "n": ..., "corrected": ..., "personal": ...}
// Options set the voice card's settings (defaults as in the card):
//   --natural on|off   natural commands without the wake word (on)
//   --short on|off     single-word shortcuts without the wake word (off)
//   --smart on|off     smart correction (on)
//   --aliases FILE     taught corrections, a JSON object as the page stores it
import fs from 'node:fs';
import readline from 'node:readline';
import { VOICE_DEFAULTS, aliasTable, voiceIntent } from '../page/control/voice-grammar.js';

const USAGE = 'usage: scripts/voice-intent [--natural on|off] [--short on|off] [--smart on|off] [--aliases FILE] < phrases';

function fail(message) {
  process.stderr.write(`voice-intent: ${message}\n${USAGE}\n`);
  process.exit(2);
}

function parseArgs(args) {
  const settings = { ...VOICE_DEFAULTS, aliases: {} };
  for (let i = 0; i < args.length; i += 2) {
    const [flag, value] = [args[i], args[i + 1]];
    if (flag === '--help' || flag === '-h') {
      process.stdout.write(`${USAGE}\n`);
      process.exit(0);
    }
    if (value === undefined) fail(`${flag} needs a value`);
    const field = { '--natural': 'natural', '--short': 'short', '--smart': 'smart' }[flag];
    if (field) {
      if (value !== 'on' && value !== 'off') fail(`${flag} takes on or off, not "${value}"`);
      settings[field] = value === 'on';
    } else if (flag === '--aliases') {
      let text;
      try {
        text = fs.readFileSync(value, 'utf8');
      } catch (err) {
        fail(`cannot read ${value}: ${err.message}`);
      }
      try {
        // A table of the wrong shape counts as empty, as in the page.
        settings.aliases = aliasTable(JSON.parse(text));
      } catch (err) {
        fail(`${value} is not JSON: ${err.message}`);
      }
    } else {
      fail(`unknown option ${flag}`);
    }
  }
  return settings;
}

const settings = parseArgs(process.argv.slice(2));
const lines = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
for await (const phrase of lines) {
  const intent = voiceIntent(phrase, settings);
  const row = {
    phrase,
    cmd: intent?.cmd ?? null,
    label: intent?.label ?? null,
    n: intent?.n ?? null,
    corrected: intent?.corrected ?? false,
    personal: intent?.personal ?? false,
  };
  process.stdout.write(`${JSON.stringify(row)}\n`);
}
