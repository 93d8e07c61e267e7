// The decisions between a final transcript and an executed command: joining
// a command split over two utterances, using the recognizer's alternative
// transcripts, the outcome text of the log and the repeat guard. No DOM;
// voice-dispatch.js executes what these return.
import { NEVER_REPEAT_GUARDED, NOT_FROM_ALTERNATIVE, NOT_JOINED, SCOPED_ENDS } from './voice-commands.js';
import { isNegated, LEGACY_WAKE, speechParts, voiceIntent } from './voice-grammar.js';

export const FRAGMENT_MS = 4000; // a partial command waits this long for the rest
export const REPEAT_MS = 850; // the same command again within this is one utterance heard twice
export const CONFIRM_MS = 20000; // the end-of-workout confirmation's deadline

// Bodies that are probably the first half of a command.
export const FRAGMENT_WORDS = Object.freeze(new Set([
  '', 'and', 'an', 'en', 'in', 'ant', 'end', 'finish', 'finnish', 'send', 'start', 'begin', 'start new',
  'start a new', 'begin new', 'resume', 'continue', 'show', 'display', 'hide', 'close', 'normal', 'full',
]));

const SCOPE_WORDS = /\b(session|section|workout|work out|exercise|set|rest|break)\b/i;

const sameCommand = (a, b) => a.cmd === b.cmd && a.n === b.n;

// The alternatives that give a usable command, each with its intent.
function usableAlternatives(alternatives, settings, keep) {
  const out = [];
  for (const text of Array.isArray(alternatives) ? alternatives : []) {
    const intent = voiceIntent(text, settings);
    if (intent && !NOT_FROM_ALTERNATIVE.has(intent.cmd) && keep(intent, String(text))) out.push({ text: String(text), intent });
  }
  return out;
}

// The first usable alternative when all usable ones agree, else null.
function agreed(found) {
  if (found.length === 0 || !found.every((f) => sameCommand(f.intent, found[0].intent))) return null;
  return found[0];
}

/**
 * One final transcript after the quiet window. fragment: the pending partial
 * command ({text, at}) or null. Returns the fragment to keep and either the
 * phrase to execute (run: {raw, alternatives}) or partial: true when the
 * phrase became a fragment.
 */
export function finalSpeechStep(raw, alternatives, now, fragment, settings) {
  const parts = speechParts(raw);
  let pending = fragment && now - fragment.at <= FRAGMENT_MS ? fragment : null;
  if (!settings.smart) return { fragment: null, run: { raw, alternatives } };
  if (pending && !parts.wake) {
    const joined = `${pending.text} ${parts.body}`;
    pending = null;
    const intent = voiceIntent(joined, settings);
    if (intent && !NOT_JOINED.has(intent.cmd)) return { fragment: null, run: { raw: joined, alternatives: [] } };
  }
  if ((parts.wake || settings.natural || settings.short) && FRAGMENT_WORDS.has(parts.body)) {
    const alternative = agreed(usableAlternatives(alternatives, settings, () => true));
    if (alternative) return { fragment: null, run: { raw: alternative.text, alternatives: [] } };
    const text = parts.wake ? `${LEGACY_WAKE} ${parts.body}` : parts.body;
    return { fragment: { text, at: now }, partial: true };
  }
  return { fragment: null, run: { raw, alternatives } };
}

/**
 * Which command one phrase is: {negated: true}, {intent: null} or
 * {intent, alternative (the transcript it came from, or null), outcome (the
 * log text)}.
 */
export function resolvePhrase(raw, alternatives, settings) {
  let intent = voiceIntent(raw, settings);
  if (isNegated(speechParts(raw).body)) return { negated: true, intent: null };
  let alternative = null;
  if (settings.smart && (!intent || intent.cmd === 'ambiguousEnd')) {
    const ambiguous = intent?.cmd === 'ambiguousEnd';
    const keep = (found, text) => !ambiguous || (SCOPED_ENDS.has(found.cmd) && SCOPE_WORDS.test(text));
    const chosen = agreed(usableAlternatives(alternatives, settings, keep));
    if (chosen) {
      intent = chosen.intent;
      alternative = chosen.text;
    }
  }
  if (!intent) return { intent: null };
  const lead = alternative !== null ? `Corrected from alternate: ${alternative} → ` : intent.corrected ? 'Auto-corrected → ' : '';
  const argument = intent.n !== null && intent.n !== undefined ? ` · ${intent.n}` : '';
  return { intent, alternative, outcome: `${lead}${intent.label}${argument}` };
}

/**
 * The repeat guard on state's lastVoiceKey/lastCommand (the dispatcher's): true
 * when the command is the one just executed (and is to be ignored);
 * otherwise it becomes the last executed one.
 */
export function repeatGuard(state, intent, now) {
  if (NEVER_REPEAT_GUARDED.has(intent.cmd)) return false;
  const key = `${intent.cmd}:${intent.n ?? ''}`;
  if (key === state.lastVoiceKey && now - state.lastCommand < REPEAT_MS) return true;
  state.lastVoiceKey = key;
  state.lastCommand = now;
  return false;
}

// The command test of the voice card: what a typed phrase would do.
export function commandTestText(raw, settings) {
  const intent = voiceIntent(raw, settings);
  const what = intent ? `${intent.corrected ? 'Auto-corrected → ' : ''}${intent.label}` : 'not recognized';
  return `Command test: ${what} (no action taken)`;
}
