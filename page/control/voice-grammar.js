// The voice command grammar: which command, if any, one transcript is.
//
// Whole phrases only, never substrings, never similarity. A phrase is
// normalised, fillers and a leading wake word are stripped, known
// mis-hearings are corrected (smart correction), and what remains must match
// one of the phrase sets of the command table (voice-commands.js) as a whole.
// Negations and questions are never commands. The studio commands (camera,
// plans, pages, spoken answers, the voice coach and streaming switches) are
// tried first, each group after its own corrections; then the others, after
// the base corrections, with the taught corrections and the mode gate. Only
// a phrase that none of those sets knows is tried on the rows' everyday sets
// (people's own words), so they never change what the others give. No DOM:
// Node imports this module for tests and for scripts/voice-intent.
import { KEYS, read } from '../shell/storage.js';
import { isRecord } from '../shell/util.js';
import { COMMANDS, PERSONAL_ACTIONS, SCOPED_STANDALONE } from './voice-commands.js';

// ---------------------------------------------------------------------------
// Settings. The grammar keeps no state: it reads the voice settings on every
// call, so a changed checkbox applies to the next phrase.

export const VOICE_DEFAULTS = Object.freeze({ natural: true, short: false, smart: true });

const bool = (v, def) => (typeof v === 'boolean' ? v : def);

// A taught-correction table as stored: phrase -> command id. Anything that is
// not a plain object counts as empty; entries whose command cannot be taught
// are skipped when looked up.
export function aliasTable(value) {
  return isRecord(value) ? value : {};
}

// The settings as given, each field that is missing or of the wrong kind at
// its default; the stored settings when none are given.
const settingsFrom = (s) => {
  const given = s && typeof s === 'object' ? s : storedSettings();
  return {
    natural: bool(given.natural, VOICE_DEFAULTS.natural),
    short: bool(given.short, VOICE_DEFAULTS.short),
    smart: bool(given.smart, VOICE_DEFAULTS.smart),
    aliases: aliasTable(given.aliases),
  };
};

const storedSettings = () => ({
  natural: read(KEYS.naturalVoice),
  short: read(KEYS.shortVoice),
  smart: read(KEYS.smartVoice),
  aliases: read(KEYS.voiceAliases),
});

export const voiceSettings = () => settingsFrom(storedSettings());

// ---------------------------------------------------------------------------
// Phrase patterns. The notation of the command table, compiled to anchored
// regular expressions: words stand for themselves, {a | b} is exactly one
// alternative, [x] is optional, [x]* repeats (also none), N is a number.
// Every compiled word ends in a space and the phrase is matched with one
// space added, so optional parts need no special spacing.

const escape = (w) => w.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

function compile(pattern, numberWords = []) {
  let at = 0;
  // Longest spelling first, so "forty five" is read whole.
  const spellings = [...numberWords].sort((a, b) => b.length - a.length);
  const numberRe = `(\\d+${spellings.map((w) => `|${w}`).join('')}) `;
  const seq = (stops) => {
    let out = '';
    while (at < pattern.length && !stops.includes(pattern[at])) {
      const c = pattern[at];
      if (c === ' ') {
        at += 1;
      } else if (c === '{') {
        at += 1;
        const alts = [seq('|}')];
        while (pattern[at] === '|') {
          at += 1;
          alts.push(seq('|}'));
        }
        at += 1; // }
        out += `(?:${alts.join('|')})`;
      } else if (c === '[') {
        at += 1;
        const inner = seq(']');
        at += 1; // ]
        if (pattern[at] === '*') {
          at += 1;
          out += `(?:${inner})*`;
        } else {
          out += `(?:${inner})?`;
        }
      } else {
        const word = /^[A-Za-z0-9]+/.exec(pattern.slice(at))?.[0];
        if (!word) throw new Error(`bad pattern "${pattern}" at ${at}`);
        at += word.length;
        out += word === 'N' ? numberRe : `${escape(word)} `;
      }
    }
    return out;
  };
  return new RegExp(`^${seq('')}$`);
}

const lastWordOf = (t, table) => t.split(' ').filter((w) => w in table).pop();

// The table's phrase sets in matching order, compiled, per layer.
function phraseSets() {
  const layers = { studio: [], switch: [], base: [], everyday: [] };
  for (const [cmd, row] of Object.entries(COMMANDS)) {
    for (const given of row.phrases) {
      const set = typeof given === 'string' ? { say: given } : given;
      const res = set.say.split(';').map((p) => compile(p.trim(), set.numbers));
      const layer = set.everyday ? 'everyday' : (row.layer ?? 'base');
      layers[layer].push({ ...set, cmd, label: set.label ?? row.label, res, studio: Boolean(row.layer) });
    }
  }
  return layers;
}
const SETS = phraseSets();
const LEGACY_SETS = SETS.base.filter((set) => set.legacy);

// The first set one of whose patterns matches the whole phrase; mis-hearing
// sets count only with smart correction on.
function matchSets(sets, t, smart) {
  const padded = `${t} `;
  for (const set of sets) {
    if (set.misheard && !smart) continue;
    for (const re of set.res) {
      const m = re.exec(padded);
      if (m && (!set.openNeedsNew || !startsWithWord(t, 'open') || hasWords(t, ['new']))) return { set, number: m[1] };
    }
  }
  return null;
}

// The intent of a match on the phrase t.
function intentOf({ set, number }, t, corrected) {
  if (set.words) {
    const word = lastWordOf(t, set.words);
    return { cmd: set.cmd, label: `${set.label} ${word}`, n: set.words[word], corrected };
  }
  return { cmd: set.cmd, label: set.label, n: set.value ? set.value(t, number) : null, corrected: corrected || Boolean(set.misheard) };
}

// ---------------------------------------------------------------------------
// Normalisation and stripping.

// Lower case, no apostrophes, only a-z, 0-9 and single spaces.
export function normSpeech(text) {
  const s = typeof text === 'string' ? text : text === null || text === undefined ? '' : String(text);
  return s
    .toLowerCase()
    .replace(/['’‘ʼ`´]/g, '')
    .replace(/[^a-z0-9 ]/g, ' ')
    .replace(/ {2,}/g, ' ')
    .trim();
}

// Wake words and the mis-hearings accepted for them, longest first so a
// two-word form wins over its last word.
const WAKE_FORMS = [
  'kinovent', 'kino vent', 'keno vent', 'kina vent', 'key no vent', 'kinovents', 'kinoven',
  'vent', 'vents', 'went',
  'lumaret', 'luma ret', 'lumeret', 'lumarette', 'loomaret',
];
export const LEGACY_WAKE = 'lumaret';
const WAKE = [...WAKE_FORMS].sort((a, b) => b.length - a.length);
const TRAILING_WAKE = ['kinovent', 'vent', 'lumaret', 'kino vent'];

const LEADING_FILLERS = [
  'hey', 'yo', 'hi', 'hello', 'okay', 'ok', 'alright', 'all right', 'well', 'um', 'uh', 'please', 'kindly',
  'can you', 'could you', 'would you', 'will you', 'would you please', 'i want you to', 'i would like you to',
  'id like you to', 'i want to', 'lets', 'let us', 'go ahead and', 'go ahead', 'just',
];
// One trailing filler at a time; the longest first so "right now" goes whole.
const TRAILING_FILLERS = [
  'please', 'now', 'right now', 'for me', 'thank you', 'thanks', 'if you can', 'if you could', 'would you',
  'could you', 'can you', 'okay', 'ok', 'bro', 'man', 'mate', ...TRAILING_WAKE,
].sort((a, b) => b.length - a.length);

const startsWithWord = (t, w) => t === w || t.startsWith(`${w} `);
const endsWithWord = (t, w) => t.endsWith(` ${w}`);

function dropLeading(t, list) {
  for (const w of list) if (startsWithWord(t, w)) return t.slice(w.length).trimStart();
  return null;
}

// The phrase to match (`body`), whether a wake word led it (`wake`) and the
// normalised phrase before stripping (`original`).
export function speechParts(raw) {
  const original = normSpeech(raw);
  let t = original;
  let wake = false;
  for (let pass = 0; pass < 12; pass++) {
    const before = t;
    t = dropLeading(t, LEADING_FILLERS) ?? t;
    const afterWake = dropLeading(t, WAKE);
    if (afterWake !== null) {
      wake = true;
      t = afterWake;
    }
    if (t === before) break;
  }
  for (let pass = 0; pass < 8; pass++) {
    const w = TRAILING_FILLERS.find((f) => endsWithWord(t, f));
    if (!w) break;
    t = t.slice(0, t.length - w.length - 1).trimEnd();
  }
  return { body: t, wake, original };
}

// No command is anywhere near this long; longer speech is conversation and
// is not matched at all, which keeps every transcript cheap to look at.
export const MAX_COMMAND_CHARS = 300;
const tooLong = (t) => t.length > MAX_COMMAND_CHARS;

const NEGATIONS = ['dont', 'do not', 'not', 'never', 'should i', 'what if', 'how to', 'how do', 'i might', 'maybe', 'if i', 'when i', 'said', 'saying'];
const hasWords = (t, list) => list.some((w) => ` ${t} `.includes(` ${w} `));

// True when the stripped phrase is a negation or a question about a command
// ("never mind" is the one exception).
export function isNegated(body) {
  return body !== 'never mind' && hasWords(body, NEGATIONS);
}

// Whole-word replacements, applied in order: [[mis-hearings], correct].
function wordFixes(pairs) {
  return pairs.flatMap(([from, to]) => from.map((f) => [new RegExp(`(?<![a-z0-9])${escape(f)}(?![a-z0-9])`, 'g'), to]));
}
function replaceWords(t, fixes) {
  let out = t;
  for (const [re, to] of fixes) out = out.replace(re, to);
  return out.replace(/ {2,}/g, ' ').trim();
}

// ---------------------------------------------------------------------------
// Corrections.

const STUDIO_FIXES = wordFixes([
  [['cam era', 'camerah', 'cameraa', 'cameras'], 'camera'],
  [['voice couch', 'voice code'], 'voice coach'],
  [['calender', 'calendar page'], 'calendar'],
  [['stream mode', 'streaming mood'], 'streaming mode'],
  [['heart race', 'hard rate'], 'heart rate'],
]);
const SWITCH_FIXES = wordFixes([
  [['couch', 'coatch', 'coaches', 'code coach'], 'coach'],
  [['shut of'], 'shut off'],
  [['turn of'], 'turn off'],
  [['switch of'], 'switch off'],
]);

const SCOPE_WORDS = 'session|workout|training|exercise|set|rest|break';
const START_FIXES = [
  // "and session" -> "end session": only at the start, only before a scope.
  [new RegExp(`^(?:and|an|en|in|ant|send|ended|ending|finnish|fin ish) (?=(?:(?:the|my|this|current|whole|entire|all) )*(?:${SCOPE_WORDS})(?: |$))`), 'end '],
  [/^(?:star|stat|st art|started|starting) (?=(?:(?:a|the|my|new|current|next) )*(?:session|workout|exercise|set|rest)(?: |$))/, 'start '],
  [/^(?:res ume|re sume|resuming|resume the|res um)(?= |$)/, 'resume'],
  [/^paws (?=(?:the )?(?:exercise|rest|timer)(?: |$))/, 'pause '],
];
const BASE_FIXES = wordFixes([
  [['section', 'cession', 'secession', 'succession', 'seshun', 'sesh', 'sections', 'sessions'], 'session'],
  [['work out', 'work outs', 'workouts'], 'workout'],
  [['exercize', 'exer size', 'exercise size', 'exercises', 'exorcise', 'exersize'], 'exercise'],
  [['this play', 'dis play', 'displays'], 'display'],
  [['fulls creen', 'full scream', 'full scre en', 'fool screen'], 'full screen'],
  [['normal scream', 'normal skin', 'normal s creen'], 'normal screen'],
  [['command guide', 'commands guide', 'command list', 'commands list', 'voice command', 'voice commands'], 'commands'],
]);

function smartCorrect(body) {
  let t = replaceWords(body, BASE_FIXES);
  for (const [re, to] of START_FIXES) t = t.replace(re, to);
  if (t === 'start wrist' || t === 'take a brake') t = 'start rest';
  return t;
}

// ---------------------------------------------------------------------------
// The grammar.

// Which command the phrase is, or null.
export function voiceIntent(raw, settings) {
  const s = settingsFrom(settings);
  const intent = studioIntent(raw, s, true);
  if (intent) return intent;
  // A phrase of the other sets that the mode gate refuses stays refused:
  // the everyday sets are only for phrases no other set knows.
  if (!s.short && studioIntent(raw, { ...s, short: true }, true)) return null;
  return everydayIntent(raw, s);
}

// The studio commands; the others through baseIntent.
function studioIntent(raw, s, taught) {
  const parts = speechParts(raw);
  if (tooLong(parts.body)) return null;
  if ((!parts.wake && !s.natural && !s.short) || isNegated(parts.body)) return baseIntent(raw, s, taught);
  let t = s.smart ? replaceWords(parts.body, STUDIO_FIXES) : parts.body;
  let found = matchSets(SETS.studio, t, s.smart);
  if (found) return intentOf(found, t, t !== parts.body);
  if (s.smart) t = replaceWords(t, SWITCH_FIXES);
  found = matchSets(SETS.switch, t, s.smart);
  if (found) return intentOf(found, t, t !== parts.body);
  return baseIntent(raw, s, taught);
}

// Phrases refused without the wake word in natural mode.
const SINGLE_WORDS = new Set([
  'start', 'begin', 'go', 'ready', 'continue', 'resume', 'next', 'done', 'finished', 'complete', 'pause', 'wait',
  'freeze', 'skip', 'rest', 'break', 'add', 'remove', 'plus', 'minus', 'help', 'all done', 'im done', 'thats it',
  'make it', 'end it', 'no', 'yes',
]);

function taughtCommand(body, aliases) {
  if (!Object.hasOwn(aliases, body)) return null;
  const cmd = aliases[body];
  return typeof cmd === 'string' && Object.hasOwn(PERSONAL_ACTIONS, cmd) ? cmd : null;
}

// The session, screen and guide commands, with taught corrections and the
// mode gate.
function baseIntent(raw, s, taught) {
  const { body, wake } = speechParts(raw);
  if (!body || tooLong(body) || isNegated(body)) return null;
  if (!wake && !s.natural && !s.short) return null;
  const t = (s.smart ? smartCorrect(body) : body).replace(/ {2,}/g, ' ').trim();
  const found = matchSets(SETS.base, t, s.smart);
  if (!found && taught && s.smart) {
    const cmd = taughtCommand(body, s.aliases);
    if (cmd) {
      const again = studioIntent(`${LEGACY_WAKE} ${PERSONAL_ACTIONS[cmd]}`, s, false);
      if (again && again.cmd === cmd) return { ...again, corrected: true, personal: true };
    }
  }
  if (!found) return null;
  const intent = intentOf(found, t, t !== body);
  if (!wake && !s.short) {
    if (!s.natural || !SCOPED_STANDALONE.has(intent.cmd) || SINGLE_WORDS.has(t)) return null;
  }
  if (intent.cmd === 'startWorkout' && !hasWords(t, ['session', 'workout'])) return null;
  return intent;
}

// The everyday sets, after all the corrections; the phrases of a wakeOnly
// set need the wake word, the others pass the mode gate as their row does.
function everydayIntent(raw, s) {
  const { body, wake } = speechParts(raw);
  if (!body || tooLong(body) || isNegated(body)) return null;
  if (!wake && !s.natural && !s.short) return null;
  const t = s.smart ? smartCorrect(replaceWords(replaceWords(body, STUDIO_FIXES), SWITCH_FIXES)) : body;
  const found = matchSets(SETS.everyday, t, s.smart);
  if (!found) return null;
  if (!wake && found.set.wakeOnly) return null;
  if (!wake && !s.short && !found.set.studio && (!SCOPED_STANDALONE.has(found.set.cmd) || SINGLE_WORDS.has(t))) return null;
  if (found.set.cmd === 'startWorkout' && !hasWords(t, ['session', 'workout'])) return null;
  return intentOf(found, t, t !== body);
}

// The short phrase table alone, without corrections: what a phrase the user
// wants to teach already is. A wake word may lead the phrase.
export function legacyVoiceIntent(raw, settings) {
  const s = settingsFrom(settings);
  const { body } = speechParts(raw);
  if (!body || tooLong(body) || isNegated(body)) return null;
  const found = matchSets(LEGACY_SETS, body, s.smart);
  return found ? intentOf(found, body, false) : null;
}
