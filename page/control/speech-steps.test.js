import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { commandTestText, finalSpeechStep, repeatGuard, resolvePhrase } from './speech-steps.js';

const settings = { natural: true, short: false, smart: true, aliases: {} };
const T = 100000;

// Feeds phrases [text, alternatives, at] through the fragment step as the
// page does; returns what each one did.
function feed(phrases, s = settings) {
  let fragment = null;
  return phrases.map(([raw, alternatives = [], at = T]) => {
    const step = finalSpeechStep(raw, alternatives, at, fragment, s);
    fragment = step.fragment;
    return step.partial ? { partial: step.fragment.text } : { run: step.run.raw, alternatives: step.run.alternatives };
  });
}

describe('fragments and joining', () => {
  test('a split command is joined within 4 s and not after', () => {
    assert.deepEqual(feed([['start'], ['new session', [], T + 3999]]), [{ partial: 'start' }, { run: 'start new session', alternatives: [] }]);
    assert.deepEqual(feed([['start'], ['new session', [], T + 5000]]), [{ partial: 'start' }, { run: 'new session', alternatives: [] }]);
    assert.deepEqual(feed([['Vent'], ['finish exercise', [], T + 1000]]), [{ partial: 'lumaret ' }, { run: 'lumaret  finish exercise', alternatives: [] }]);
    assert.deepEqual(feed([['Vent … end', [], T], ['session', [], T + 2000]]), [{ partial: 'lumaret end' }, { run: 'lumaret end session', alternatives: [] }]);
  });

  test('a joined phrase that is only ambiguous, confirm or cancel goes on alone', () => {
    assert.deepEqual(feed([['and'], ['confirm', [], T + 500]]), [{ partial: 'and' }, { run: 'confirm', alternatives: [] }]);
  });

  test('a new phrase with the wake word is not joined to the fragment', () => {
    assert.deepEqual(feed([['start'], ['vent new session', ['x'], T + 500]]), [{ partial: 'start' }, { run: 'vent new session', alternatives: ['x'] }]);
  });

  test('a fragment word runs at once when its usable alternatives agree', () => {
    const cases = [
      [['finish exercise', 'finished exercise'], { run: 'finish exercise', alternatives: [] }],
      [['finish exercise', 'finish session'], { partial: 'finish' }],
      [['start new session'], { partial: 'finish' }], // startWorkout never comes from an alternative
      [[], { partial: 'finish' }],
    ];
    for (const [alternatives, want] of cases) assert.deepEqual(feed([['finish', alternatives]])[0], want, alternatives.join(', '));
    assert.deepEqual(feed([['and', ['end session']]])[0], { run: 'end session', alternatives: [] });
  });

  test('without the wake word and with natural and short commands off, nothing waits', () => {
    const off = { ...settings, natural: false };
    assert.deepEqual(feed([['start']], off), [{ run: 'start', alternatives: [] }]);
    assert.deepEqual(feed([['vent start']], off), [{ partial: 'lumaret start' }]);
  });

  test('with smart correction off every phrase runs as heard and fragments are dropped', () => {
    const plain = { ...settings, smart: false };
    assert.deepEqual(feed([['start', ['a']], ['new session']], plain), [{ run: 'start', alternatives: ['a'] }, { run: 'new session', alternatives: [] }]);
  });
});

describe('resolving one phrase', () => {
  test('negations and questions are never commands', () => {
    for (const raw of ["don't end the session", 'should i skip exercise', 'vent do not add rep']) {
      assert.deepEqual(resolvePhrase(raw, ['skip exercise'], settings), { negated: true, intent: null }, raw);
    }
    assert.equal(resolvePhrase('never mind', [], settings).negated, undefined);
  });

  test('alternatives: used only when the phrase gives nothing or is ambiguous, and only when they agree', () => {
    const cases = [
      ['ended', ['end exercise'], 'finish', 'Corrected from alternate: end exercise → '],
      ['ended', ['end it'], null, null],
      ['and', ['end session'], 'end', 'Corrected from alternate: end session → '],
      ['vent and', ['end it', 'and'], 'ambiguousEnd', ''],
      ['vent and', ['start exercise'], 'ambiguousEnd', ''], // no end command with a scope word
      ['blah blah', ['add rep', 'add a rep'], 'add', 'Corrected from alternate: add rep → '],
      ['blah blah', ['add rep', 'remove rep'], null, null],
      ['vent add rep', ['skip exercise'], 'add', ''],
    ];
    for (const [raw, alternatives, cmd, lead] of cases) {
      const r = resolvePhrase(raw, alternatives, settings);
      assert.equal(r.intent?.cmd ?? null, cmd, `${raw} / ${alternatives}`);
      if (lead !== null) assert.ok(r.outcome.startsWith(lead) && r.outcome.endsWith(r.intent.label), r.outcome);
    }
    assert.equal(resolvePhrase('ended', ['end exercise'], { ...settings, smart: false }).intent, null);
  });

  test('the outcome names the correction and the argument', () => {
    assert.equal(resolvePhrase('vent set reps to 10', [], settings).outcome, `${resolvePhrase('vent set reps to 10', [], settings).intent.label} · 10`);
    assert.match(resolvePhrase('and session', [], settings).outcome, /^Auto-corrected → End entire workout & save$/);
  });

  test('any transcript, of any length or alphabet, is answered without throwing', () => {
    for (const raw of ['', '   ', 'ß∂ƒ© 漢字 🙂', 'x'.repeat(100000), null, undefined, 42, { toString: () => 'add rep' }]) {
      assert.doesNotThrow(() => resolvePhrase(raw, [raw, null], settings));
      assert.doesNotThrow(() => finalSpeechStep(raw, [raw], T, { text: 'start', at: T }, settings));
    }
  });
});

test('the repeat guard: one execution per 850 ms for the same command and argument, never for confirm and cancel', () => {
  const state = { lastVoiceKey: '', lastCommand: 0 };
  const add = { cmd: 'add', n: null };
  assert.equal(repeatGuard(state, add, T), false);
  assert.equal(repeatGuard(state, add, T + 849), true);
  assert.equal(repeatGuard(state, add, T + 1700), false);
  assert.equal(repeatGuard(state, { cmd: 'set', n: 10 }, T + 1800), false);
  assert.equal(repeatGuard(state, { cmd: 'set', n: 12 }, T + 1900), false);
  assert.equal(repeatGuard(state, { cmd: 'set', n: 12 }, T + 2000), true);
  for (const cmd of ['confirm', 'cancel']) {
    assert.equal(repeatGuard(state, { cmd, n: null }, T + 3000), false);
    assert.equal(repeatGuard(state, { cmd, n: null }, T + 3001), false);
  }
});

test('the command test names the command or says it is not recognized', () => {
  assert.equal(commandTestText('vent add rep', settings), `Command test: ${resolvePhrase('vent add rep', [], settings).intent.label} (no action taken)`);
  assert.equal(commandTestText('and session', settings), 'Command test: Auto-corrected → End entire workout & save (no action taken)');
  assert.equal(commandTestText('how are you', settings), 'Command test: not recognized (no action taken)');
});
