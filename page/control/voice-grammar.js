// The voice command grammar: which command, if any, one transcript is.
//
// Whole phrases only, never substrings, never similarity. A phrase is
// normalised, fillers and a leading wake word are stripped, known
// mis-hearings are corrected (smart correction), and what remains must match
// one of the phrase patterns below as a whole. Negations and questions are
// never commands. Three layers, tried in order: the studio layer (camera,
// plans, pages, spoken answers, coach, streaming), the natural layer
// (sessions, screens, the guide) and the legacy layer (the exercise, rest and
// repetition commands). No DOM: Node imports this module for tests and for
// scripts/voice-intent.
import { KEYS, read } from '../shell/storage.js';

// ---------------------------------------------------------------------------
// Settings. The grammar keeps no state: it reads the voice settings on every
// call, so a changed checkbox applies to the next phrase.

export const VOICE_DEFAULTS = Object.freeze({ natural: true, short: false, smart: true });

const bool = (v, def) => (typeof v === 'boolean' ? v : def);

// A taught-correction table as stored: phrase -> command id. Anything that is
// not a plain object counts as empty; entries whose command cannot be taught
// are skipped when looked up.
export function aliasTable(value) {
  return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

export function voiceSettings() {
  return {
    natural: bool(read(KEYS.naturalVoice, VOICE_DEFAULTS.natural), VOICE_DEFAULTS.natural),
    short: bool(read(KEYS.shortVoice, VOICE_DEFAULTS.short), VOICE_DEFAULTS.short),
    smart: bool(read(KEYS.smartVoice, VOICE_DEFAULTS.smart), VOICE_DEFAULTS.smart),
    aliases: aliasTable(read(KEYS.voiceAliases, {})),
  };
}

const settingsFrom = (s) => {
  const given = s && typeof s === 'object' ? s : voiceSettings();
  return {
    natural: bool(given.natural, VOICE_DEFAULTS.natural),
    short: bool(given.short, VOICE_DEFAULTS.short),
    smart: bool(given.smart, VOICE_DEFAULTS.smart),
    aliases: aliasTable(given.aliases),
  };
};

// ---------------------------------------------------------------------------
// Phrase patterns. The notation of the command tables, compiled to anchored
// regular expressions: words stand for themselves, {a | b} is exactly one
// alternative, [x] is optional, [x]* repeats (also none), N is a number.
// Every compiled word ends in a space and the phrase is matched with one
// space added, so optional parts need no special spacing.

const escape = (w) => w.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

function compile(pattern, numberWords = []) {
  let at = 0;
  const numberRe = `(\\d+${numberWords.map((w) => `|${w}`).join('')}) `;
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

// A rule: command id, label, patterns separated by ";", and options.
function rule(cmd, label, patterns, opts = {}) {
  const res = patterns.split(';').map((p) => compile(p.trim(), opts.numbers));
  return { cmd, label, res, ...opts };
}

// The first rule one of whose patterns matches the whole phrase; rules
// marked smartOnly count only with smart correction on.
function matchRules(rules, t, smart = true) {
  const padded = `${t} `;
  for (const r of rules) {
    if (r.smartOnly && !smart) continue;
    for (const re of r.res) {
      const m = re.exec(padded);
      if (m && (!r.accept || r.accept(t))) return { rule: r, number: m[1] };
    }
  }
  return null;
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
// Studio layer.

const STUDIO_FIXES = wordFixes([
  [['cam era', 'camerah', 'cameraa', 'cameras'], 'camera'],
  [['voice couch', 'voice code'], 'voice coach'],
  [['calender', 'calendar page'], 'calendar'],
  [['stream mode', 'streaming mood'], 'streaming mode'],
  [['heart race', 'hard rate'], 'heart rate'],
]);
const COACH_FIXES = wordFixes([
  [['couch', 'coatch', 'coaches', 'code coach'], 'coach'],
  [['shut of'], 'shut off'],
  [['turn of'], 'turn off'],
  [['switch of'], 'switch off'],
]);

const PLAN_WORDS = { foundation: 'easy', standard: 'standard', advanced: 'advanced', custom: 'custom' };
const PAGE_WORDS = { home: 'plan', training: 'session', calendar: 'calendar', analytics: 'analytics', history: 'history', progress: 'analytics' };
const lastWordOf = (t, table) => t.split(' ').filter((w) => w in table).pop();

const STUDIO_FIRST = [
  rule('studioCamOn', 'Enable private camera', '{enable | open | turn on | activate | start | switch on} [{the | my | ai}] {camera | webcam}'),
  rule('studioCamOff', 'Disable camera', '{disable | close | turn off | deactivate | stop | switch off} [{the | my | ai}] {camera | webcam}'),
  rule('studioPlan', 'Select', '{select | choose | use | load | switch to | change to} [the] {foundation | standard | advanced | custom} [[training] plan]', {
    argument: (t) => lastWordOf(t, PLAN_WORDS),
    valueOf: (word) => PLAN_WORDS[word],
  }),
  rule('studioNav', 'Open', '{go to | go back to | go | open | show | display | switch to | view} [{the | my}] {home | training | calendar | analytics | history | progress} [page]', {
    argument: (t) => lastWordOf(t, PAGE_WORDS),
    valueOf: (word) => PAGE_WORDS[word],
  }),
  rule('studioNext', 'Announce next exercise', '{whats | what is} next [exercise]'),
  rule('studioReps', 'Announce remaining reps', '{how many | what are the number of} {reps | repetitions} {left | remaining}'),
  rule('studioTime', 'Announce remaining time', 'how much time [is] {left | remaining}; time left; remaining time'),
  rule('studioHeart', 'Announce heart rate', 'what is my heart rate; whats my heart rate; heart rate; current heart rate'),
];
const STUDIO_SECOND = [
  rule('studioSpeakOn', 'Enable voice coach', '{enable | turn on | switch on | start | activate | unmute | resume} [{the | my}] [ai] [voice] coach [{voice | voice model | model}]; coach on'),
  rule('studioSpeakOff', 'Disable voice coach', '{disable | turn off | switch off | shut off | shut down | stop | deactivate | mute | silence} [{the | my}] [ai] [voice] coach [{voice | voice model | model}]; coach off'),
  rule('studioStreamOn', 'Enter private streaming mode', '[{enable | open | start | enter | turn on}] streaming mode'),
  rule('studioStreamOff', 'Exit streaming mode', '{exit | disable | close | stop | turn off | leave} streaming mode'),
];

function studioIntent(found, corrected, t) {
  const { rule: r } = found;
  if (r.argument) {
    const word = r.argument(t);
    return { cmd: r.cmd, label: `${r.label} ${word}`, n: r.valueOf(word), corrected };
  }
  return { cmd: r.cmd, label: r.label, n: null, corrected };
}

// The studio layer; falls back to the natural and legacy layers.
export function voiceIntent(raw, settings) {
  const s = settingsFrom(settings);
  return studioLayer(raw, s, true);
}

function studioLayer(raw, s, taught) {
  const parts = speechParts(raw);
  if (tooLong(parts.body)) return null;
  if ((!parts.wake && !s.natural && !s.short) || isNegated(parts.body)) return baseIntent(raw, s, taught);
  let t = s.smart ? replaceWords(parts.body, STUDIO_FIXES) : parts.body;
  let found = matchRules(STUDIO_FIRST, t);
  if (found) return studioIntent(found, t !== parts.body, t);
  if (s.smart) t = replaceWords(t, COACH_FIXES);
  found = matchRules(STUDIO_SECOND, t);
  if (found) return studioIntent(found, t !== parts.body, t);
  return baseIntent(raw, s, taught);
}

// ---------------------------------------------------------------------------
// Natural layer.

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

const NATURAL = [
  rule('help', 'Show commands', '{show | display | open | list | bring up | pull up | show me | let me see} [{me | the | all | available}]* [voice] commands [{guide | list | menu}]; voice help; command help'),
  rule('hideHelp', 'Hide commands', '{hide | close | dismiss | remove | turn off | put away | put off | get rid of | exit | minimize | stop showing} [{the | all | voice}]* commands [{guide | list | menu}]; commands off; close help; hide help; close command guide; hide command guide'),
  rule('normalScreen', 'Normal workout screen', '[{go | switch | return | back | change | set | restore} [back] [to] [the]] {normal screen | normal view | normal mode | windowed mode | window mode | regular screen}; {exit | leave | quit | close | disable | turn off} [the] {full screen | fullscreen} [mode]; back to normal; restore screen; small screen; minimize screen; make [the] screen normal; make it normal; normal size'),
  rule('bigScreen', 'Desktop fullscreen', '[{go | switch | enter | enable | turn on | change | set} [to] [the]] {full screen | fullscreen} [mode]; make {it | the screen} full screen; maximize [the] screen'),
  rule('largePage', 'Large workout screen', 'bigger screen; big screen; large screen; back bigger screen; back to big screen; make [the] screen bigger; make it bigger; enlarge [the] screen; theater mode; theatre mode'),
  rule('startWorkout', 'Start new session (session clock only)', '{start | begin | launch | create | open} [{a | the | my | another | brand | new | guided}]* {session | workout} [session]', {
    // "open workout" opens the existing one; only "open new ..." creates.
    accept: (t) => !startsWithWord(t, 'open') || hasWords(t, ['new']),
  }),
  rule('resumeWorkout', 'Resume session', '{resume | continue | reopen | return to | go back to} [{the | my | last | current | existing | unfinished | previous}]* {session | workout | training}'),
  rule('openWorkout', 'Open existing session', '{open | prepare} [{the | my | existing | current | unfinished}]* {session | workout | training}'),
  rule('end', 'End entire workout & save', '{end | finish | complete | stop | save | close} [{the | my | this | current | whole | entire | full | all}]* {session | workout | training} [and save]; call it a day; im done for today; done for today; finish everything; end everything'),
  rule('ambiguousEnd', 'Say end session, exercise or rest', 'and; an; en; in; ant; end; finish; finnish; fin ish; send'),
];

// ---------------------------------------------------------------------------
// Taught corrections and the mode gate.

// The commands a taught correction may point to, with their canonical phrase.
export const PERSONAL_ACTIONS = Object.freeze({
  finish: 'finish exercise',
  end: 'end session',
  start: 'start exercise',
  pause: 'pause exercise',
  rest: 'start rest',
  endRest: 'end rest',
  skip: 'skip exercise',
  bigScreen: 'full screen',
  normalScreen: 'normal screen',
  help: 'show commands',
  hideHelp: 'hide commands',
  resumeWorkout: 'resume session',
  largePage: 'bigger screen',
});

// Commands allowed without the wake word in natural mode.
export const SCOPED_STANDALONE = Object.freeze(new Set([
  'startWorkout', 'resumeWorkout', 'openWorkout', 'end', 'help', 'hideHelp', 'bigScreen', 'normalScreen', 'largePage',
  'start', 'finish', 'pause', 'skip', 'rest', 'endRest', 'pauseRest', 'resumeRest', 'resetRest', 'finishRest',
  'add', 'remove', 'set', 'expand', 'collapse', 'learn', 'saveLearn', 'clearLearn', 'confirm', 'cancel',
]));

// Phrases refused without the wake word in natural mode.
const SINGLE_WORDS = new Set([
  'start', 'begin', 'go', 'ready', 'continue', 'resume', 'next', 'done', 'finished', 'complete', 'pause', 'wait',
  'freeze', 'skip', 'rest', 'break', 'add', 'remove', 'plus', 'minus', 'help', 'all done', 'im done', 'thats it',
  'make it', 'end it', 'no', 'yes',
]);

const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

function taughtCommand(body, aliases) {
  if (!hasOwn(aliases, body)) return null;
  const cmd = aliases[body];
  return typeof cmd === 'string' && hasOwn(PERSONAL_ACTIONS, cmd) ? cmd : null;
}

// The natural and legacy layers, with taught corrections and the mode gate.
function baseIntent(raw, s, taught) {
  const parts = speechParts(raw);
  const { body, wake } = parts;
  if (!body || tooLong(body) || isNegated(body)) return null;
  if (!wake && !s.natural && !s.short) return null;
  const t = (s.smart ? smartCorrect(body) : body).replace(/ {2,}/g, ' ').trim();
  let intent = null;
  const natural = matchRules(NATURAL, t);
  if (natural) {
    intent = { cmd: natural.rule.cmd, label: natural.rule.label, n: null, corrected: false };
  } else {
    intent = legacyVoiceIntent(`${LEGACY_WAKE} ${t}`, s);
    if (!intent && taught && s.smart) {
      const cmd = taughtCommand(body, s.aliases);
      if (cmd) {
        const again = studioLayer(`${LEGACY_WAKE} ${PERSONAL_ACTIONS[cmd]}`, s, false);
        if (again && again.cmd === cmd) return { ...again, corrected: true, personal: true };
      }
    }
  }
  if (!intent) return null;
  if (!wake && !s.short) {
    if (!s.natural || !SCOPED_STANDALONE.has(intent.cmd) || SINGLE_WORDS.has(t)) return null;
  }
  if (intent.cmd === 'startWorkout' && !hasWords(t, ['session', 'workout'])) return null;
  return { ...intent, corrected: intent.corrected || t !== body };
}

// ---------------------------------------------------------------------------
// Legacy layer.

const NUMBER_WORDS = { a: 1, one: 1, two: 2, three: 3, four: 4, five: 5, ten: 10, fifteen: 15, twenty: 20, thirty: 30, forty: 40, fifty: 50, sixty: 60, ninety: 90 };
const REST_NUMBERS = Object.keys(NUMBER_WORDS);
const SET_NUMBERS = ['one', 'two', 'three', 'four', 'five', 'ten', 'fifteen', 'twenty', 'thirty'];

// Digits as a decimal number, or one of the number words.
export function numberOf(word) {
  if (/^\d+$/.test(word)) return Number(word);
  return hasOwn(NUMBER_WORDS, word) ? NUMBER_WORDS[word] : null;
}

const ENDISH = '{and | an | en | in | end | ended | ending | finnish | fin ish}';

const LEGACY = [
  rule('learn', 'Calibrate movement', 'calibrate; calibrate movement; teach movement; learn movement; calibrate exercise'),
  rule('saveLearn', 'Save movement pattern', 'save calibration; save pattern; finish calibration'),
  rule('clearLearn', 'Reset movement pattern', 'reset calibration; reset pattern; forget movement'),
  rule('cancel', 'Cancel', 'cancel; cancel that; never mind; no'),
  rule('confirm', 'Confirm end workout', 'confirm; confirm end; confirm end workout; confirm end session; yes; yes end workout; yes save workout'),
  rule('end', 'End entire workout & save', '{end | finish | complete | stop | save | close} [{the | my | this | whole | entire | full | all}] {workout | work out | session | training | whole workout | entire workout} [and save]; call it a day; im done for today; done for today; all done; finish everything; end everything; finish whole workout'),
  rule('end', 'End entire workout & save', `${ENDISH} [{the | my | this | whole | entire | full | current | all}] {session | sessions | section | cession | secession | succession | workout | work out | workouts | training} [and save]`, { smartOnly: true, corrected: true }),
  rule('finish', 'Finish exercise & next', `${ENDISH} [{the | my | this | current}] {exercise | exercises | exercize | exer size | set}`, { smartOnly: true, corrected: true }),
  rule('endRest', 'End rest & resume', '{and | an | en | in | ended | ending | finnish | fin ish} [the] {rest | break}', { smartOnly: true, corrected: true }),
  rule('ambiguousEnd', 'Say end session or end exercise', 'and; an; en; ended; ending', { smartOnly: true, corrected: true }),
  rule('startWorkout', 'Start new session (session clock only)', '{start | begin | launch} [{the | my | a | new | guided}] {workout | work out | session} [session]'),
  rule('resumeWorkout', 'Resume workout', '{resume | continue} [{the | my | last | unfinished}] {workout | work out | session | training}'),
  rule('openWorkout', 'Open workout', '{open | prepare} [{the | my | a | guided}] {workout | session | training}; get [{the | my}] workout ready'),
  rule('bigScreen', 'Desktop fullscreen', 'full screen; fullscreen; go full screen; enter full screen; maximize screen'),
  rule('largePage', 'Large workout screen', 'bigger screen; big screen; make screen bigger; back bigger screen; back to big screen; large screen; theater mode; theatre mode'),
  rule('normalScreen', 'Normal workout screen', 'normal screen; exit full screen; exit fullscreen; back to normal screen; back to normal; small screen; restore screen; minimize screen; back to normal view'),
  rule('expand', 'Expand camera', 'expand camera; enlarge camera; make camera bigger; bigger camera; expand coach'),
  rule('collapse', 'Shrink camera', 'minimize camera; shrink camera; close camera view; collapse camera'),
  rule('help', 'Show commands', 'show commands; voice help; help; command list'),
  rule('finishRest', 'Finish exercise & start rest', '{finish | done | next | complete} [{this | the | current}] [{exercise | set}] [{and | then | take a}] {rest | break}'),
  rule('pauseRest', 'Pause rest', '{pause | hold} [the] {rest | break}'),
  rule('resumeRest', 'Resume rest', '{resume | continue} [the] {rest | break}'),
  rule('resetRest', 'Reset rest', '{reset | restart} [the] {rest | break} [timer]'),
  rule('endRest', 'End rest & resume', '{end | finish | stop | skip | cancel} [the] {rest | break}; back to work; break over; rest over; rest is over'),
  rule('rest', 'Start timed rest', '[{start | take | give me}] [a] {rest | break} [for] N {second | seconds | sec | secs | minute | minutes | min | mins}', {
    numbers: REST_NUMBERS,
    argument: (t, number) => {
      const seconds = numberOf(number) * (/ m[a-z]*$/.test(t) ? 60 : 1);
      return Math.min(600, Math.max(5, seconds));
    },
  }),
  rule('rest', 'Start rest', 'rest; break; start rest; start break; take a break; take a rest; give me a break; rest time; time to rest'),
  rule('skip', 'Skip exercise', 'skip; skip exercise; skip this exercise; skip this set; skip set'),
  rule('finish', 'Finish exercise & next', '{finish | finished | end | done | complete | completed | next} [{the | this | current | next}] [{exercise | set | rep}]; move on; go next; next one; im done; thats it; thats done; finish and next; finish exercise and next'),
  rule('start', 'Start / resume exercise', '{start | begin | resume | continue} [{the | this | current | next}] [{exercise | set | timer}]; go; ready; ready to go; start training'),
  rule('pause', 'Pause exercise', 'pause; hold on; wait; freeze; pause exercise; pause timer; stop timer'),
  rule('add', 'Add repetition', '{add | plus | one more} [{one | a}] [{rep | repetition}]'),
  rule('remove', 'Remove repetition', '{remove | minus | subtract} [{one | a}] [{rep | repetition}]'),
  rule('set', 'Set repetitions', '{set reps [to] | count} N [reps]', {
    numbers: SET_NUMBERS,
    argument: (t, number) => Math.min(999, numberOf(number)),
  }),
  rule('finish', 'Finish exercise & next', 'fin ish; finnish; make it; nex; neckst; don; end it', { smartOnly: true, corrected: true }),
  rule('start', 'Start exercise', 'star; stat; st art', { smartOnly: true, corrected: true }),
  rule('rest', 'Start rest', 'wrist; start wrist; take a brake', { smartOnly: true, corrected: true }),
  rule('pause', 'Pause exercise', 'paws; paws exercise', { smartOnly: true, corrected: true }),
];

const LEGACY_LEAD = ['hey', 'please', 'can you', 'could you', 'i want to', 'lets'];
const LEGACY_TRAIL = ['thank you', 'please', 'now', 'thanks'];
const LEGACY_NEGATIONS = ['dont', 'not', 'never do', 'do not'];

// The legacy table alone. It expects a wake word: everything up to and
// including the first one is removed. Also used to check a phrase the user
// wants to teach.
export function legacyVoiceIntent(raw, settings) {
  const s = settingsFrom(settings);
  let t = normSpeech(raw);
  const words = ` ${t} `;
  let cut = -1;
  let cutEnd = 0;
  for (const w of WAKE) {
    const at = words.indexOf(` ${w} `);
    if (at >= 0 && (cut < 0 || at < cut)) {
      cut = at;
      cutEnd = at + w.length + 1;
    }
  }
  if (cut >= 0) t = words.slice(cutEnd).trim();
  for (let lead = dropLeading(t, LEGACY_LEAD); lead !== null; lead = dropLeading(t, LEGACY_LEAD)) t = lead;
  const trail = LEGACY_TRAIL.find((f) => endsWithWord(t, f));
  if (trail) t = t.slice(0, t.length - trail.length - 1).trimEnd();
  if (!t || tooLong(t) || hasWords(t, LEGACY_NEGATIONS)) return null;
  const found = matchRules(LEGACY, t, s.smart);
  if (!found) return null;
  const r = found.rule;
  return {
    cmd: r.cmd,
    label: r.label,
    n: r.argument ? r.argument(t, found.number) : null,
    corrected: Boolean(r.corrected),
  };
}
