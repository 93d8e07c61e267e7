import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { KEYS, useStorage } from '../shell/storage.js';
import { GUIDE_CARDS, GUIDE_EXAMPLES, guideLine } from './voice-commands.js';
import { legacyVoiceIntent, normSpeech, speechParts, voiceIntent, voiceSettings } from './voice-grammar.js';

const DEFAULTS = { natural: true, short: false, smart: true, aliases: {} };
const intent = (phrase, settings = {}) => voiceIntent(phrase, { ...DEFAULTS, ...settings });
const cmdOf = (phrase, settings) => intent(phrase, settings)?.cmd ?? null;

// The example phrases as the guide dialog shows them: the cards' example
// lines, split at " · ", without remarks in brackets and closing notes.
function guidePhrases() {
  const lines = GUIDE_CARDS.map(guideLine);
  assert.equal(lines.length, 27, 'the guide has 27 cards');
  return lines.flatMap((line) => line.replace(/\. [^·]*$/, '').split(' · ').map((p) => p.replace(/\([^)]*\)/g, '').trim()));
}

describe('command guide', () => {
  test('the dialog shows the rows’ examples, and each, after the wake word, gives its row’s command', () => {
    assert.deepEqual([...new Set(guidePhrases())].sort(), [...new Set(GUIDE_EXAMPLES.map((e) => e.phrase))].sort());
    const wrong = [];
    for (const { phrase, cmd } of GUIDE_EXAMPLES) {
      for (const said of [`Vent, ${phrase}`, `Hey Kinovent ${phrase} please`]) {
        if (cmdOf(said) !== cmd) wrong.push(`${said} → ${cmdOf(said)} (want ${cmd})`);
      }
    }
    assert.deepEqual(wrong, []);
    assert.ok(GUIDE_EXAMPLES.length > 100);
  });

  test('a card gathers its rows’ examples in the card’s order, with its note', () => {
    const line = (title) => guideLine(GUIDE_CARDS.find((card) => card.title === title));
    assert.equal(line('Turn spoken coaching on or off'), 'turn on coach · enable AI coach · unmute coach · shut off coach · turn off coach · mute voice coach · coach off. Microphone commands remain enabled.');
    assert.equal(line('Navigate'), 'go home · open training · open calendar · open analytics · open history · select foundation plan · select standard plan · select advanced plan · select custom plan');
    assert.equal(line('Confirm or cancel ending'), 'confirm end workout · confirm · cancel · never mind');
  });

  test('the guide’s paragraphs: natural phrases, Vent and session, Vent and', () => {
    assert.equal(cmdOf('yo, start new session please'), 'startWorkout');
    assert.equal(cmdOf('resume session'), 'resumeWorkout');
    assert.equal(cmdOf('normal screen please'), 'normalScreen');
    assert.equal(cmdOf('show commands'), 'help');
    assert.equal(cmdOf('hide commands'), 'hideHelp');
    assert.equal(cmdOf('Vent, finish and rest.'), 'finishRest');
    assert.equal(cmdOf('could you finish and rest for me'), 'finishRest');
    assert.deepEqual(intent('Vent and session'), { cmd: 'end', label: 'End entire workout & save', n: null, corrected: true });
    assert.equal(cmdOf('Vent and exercise'), 'finish');
    assert.equal(cmdOf('Vent and'), 'ambiguousEnd');
  });
});

describe('normalising and stripping', () => {
  test('normSpeech', () => {
    assert.equal(normSpeech("  What's   NEXT?! "), 'whats next');
    assert.equal(normSpeech('Let’s go — now…'), 'lets go now');
    assert.equal(normSpeech('Übung 3: fünf'), 'bung 3 f nf');
    assert.equal(normSpeech(null), '');
  });

  test('speechParts', () => {
    const table = [
      ['Hey Vent, could you start exercise please', { body: 'start exercise', wake: true }],
      ['start exercise, Vent', { body: 'start exercise', wake: false }],
      ['start exercise kino vent', { body: 'start exercise', wake: false }],
      ['ok so um', { body: 'so um', wake: false }],
      ['um uh please kinovent lets rest right now thank you', { body: 'rest', wake: true }],
      ['Lumaret yo vent just skip exercise for me bro', { body: 'skip exercise', wake: true }],
      ['would you please pause', { body: 'pause', wake: false }],
      ['vent', { body: '', wake: true }],
    ];
    for (const [raw, want] of table) {
      const { body, wake } = speechParts(raw);
      assert.deepEqual({ body, wake }, want, raw);
    }
    assert.equal(speechParts('Hey, VENT!').original, 'hey vent');
  });
});

describe('edge cases', () => {
  test('table', () => {
    const rows = [
      // phrase, settings, cmd, n, corrected
      ['Hey Vent, could you start exercise please', {}, 'start', null, false],
      ['start exercise, Vent', {}, 'start', null, false],
      ["Don't end the workout", {}, null],
      ['what if I skip', {}, null],
      ['never mind', {}, 'cancel', null, false],
      ['and session', {}, 'end', null, true],
      ['Vent and', {}, 'ambiguousEnd', null, false],
      ['and', {}, null],
      ['and session', { smart: false }, null],
      ['Rest for two minutes', {}, 'rest', 120, false],
      ['rest 1000 seconds', {}, 'rest', 600, false],
      ['rest 2 seconds', {}, 'rest', 5, false],
      ['Set reps to 1500', {}, 'set', 999, false],
      ['skip', {}, null],
      ['skip exercise', {}, 'skip', null, false],
      ['confirm', {}, 'confirm', null, false],
      ['yes', {}, null],
      ['vent yes', {}, 'confirm', null, false],
      ['start training', {}, 'start', null, false],
      ['launch workout', {}, 'startWorkout', null, false],
      ['Open workout', {}, 'openWorkout', null, false],
      ['open new workout', {}, 'startWorkout', null, false],
      ['Select foundation plan', {}, 'studioPlan', 'easy', false],
      ['go back to progress', {}, 'studioNav', 'analytics', false],
      ['Turn of the couch', {}, 'studioSpeakOff', null, true],
      ['Turn of the couch', { smart: false }, null],
      ['vent end', {}, 'ambiguousEnd', null, false],
      ['vent finish', {}, 'ambiguousEnd', null, false],
      ['vent finnish', {}, 'ambiguousEnd', null, false],
      ['vent ended', {}, 'ambiguousEnd', null, true],
      ['vent resume workout', {}, 'resumeWorkout', null, false],
      ['vent start', {}, 'start', null, false],
      ['vent star', {}, 'start', null, true],
      ['vent star exercise', {}, 'start', null, true],
      ['vent paws the rest', {}, 'pauseRest', null, true],
      ['vent take a brake', {}, 'rest', null, true],
      ['vent end it', {}, 'finish', null, true],
      ['end the sessions', {}, 'end', null, true],
      ['go to fulls creen', {}, 'bigScreen', null, true],
      ['show the cam era', {}, null],
      ['enable the cam era', {}, 'studioCamOn', null, true],
      ['how many repetitions remaining', {}, 'studioReps', null, false],
      ['go to the calender page', {}, 'studioNav', 'calendar', true],
      ['whats my hard rate', {}, 'studioHeart', null, true],
      ['enter stream mode', {}, 'studioStreamOn', null, true],
    ];
    for (const [phrase, settings, cmd, n, corrected] of rows) {
      const got = intent(phrase, settings);
      assert.equal(got?.cmd ?? null, cmd, `${phrase} ${JSON.stringify(settings)}`);
      if (cmd) assert.deepEqual([got.n, got.corrected], [n, corrected], phrase);
    }
  });

  test('labels that depend on the layer or the argument', () => {
    assert.equal(intent('resume session').label, 'Resume session');
    assert.equal(legacyVoiceIntent('lumaret resume workout').label, 'Resume workout');
    assert.equal(intent('open workout').label, 'Open existing session');
    assert.equal(legacyVoiceIntent('vent open workout').label, 'Open workout');
    assert.equal(intent('vent rest').label, 'Start rest');
    assert.equal(intent('vent rest 30 seconds').label, 'Start timed rest');
    assert.equal(intent('vent stat').label, 'Start exercise');
    assert.equal(intent('vent start').label, 'Start / resume exercise');
    assert.equal(legacyVoiceIntent('vent and').label, 'Say end session or end exercise');
    assert.equal(intent('vent and').label, 'Say end session, exercise or rest');
    assert.equal(intent('choose the advanced training plan').label, 'Select advanced');
    assert.equal(intent('show my training page').label, 'Open training');
  });
});

describe('numbers', () => {
  test('number words and clamps of a timed rest', () => {
    const rows = [
      ['rest a minute', 60], ['take a break for a minute', 60], ['rest one minute', 60], ['rest for two minutes', 120],
      ['rest three mins', 180], ['rest four min', 240], ['rest five minutes', 300], ['break ten minutes', 600],
      ['rest fifteen seconds', 15], ['rest twenty secs', 20], ['rest thirty sec', 30], ['rest forty seconds', 40],
      ['rest fifty seconds', 50], ['rest sixty seconds', 60], ['rest ninety seconds', 90], ['give me a break for 45 seconds', 45],
      ['rest 2 seconds', 5], ['rest 0 seconds', 5], ['rest 1000 seconds', 600], ['rest 11 minutes', 600],
      ['rest 99999999999999999999999 seconds', 600], ['start a rest for 5 seconds', 5],
      // Every spelling from one to one hundred, compounds too.
      ['rest six seconds', 6], ['rest for forty five seconds', 45], ['rest forty-five seconds', 45], ['rest seventy five seconds', 75],
      ['rest a hundred seconds', 100], ['rest one hundred seconds', 100], ['rest twelve seconds', 12], ['rest ninety nine seconds', 99],
      ['rest three seconds', 5], ['rest eleven minutes', 600], ['rest seven minutes', 420],
    ];
    for (const [phrase, n] of rows) assert.deepEqual([intent(`vent ${phrase}`)?.cmd, intent(`vent ${phrase}`)?.n], ['rest', n], phrase);
    for (const phrase of ['rest a hundred and one seconds', 'rest two hundred seconds', 'rest forty fifty seconds', 'rest zero seconds']) {
      assert.equal(cmdOf(`vent ${phrase}`), null, `${phrase}: beyond the spoken numbers`);
    }
  });

  test('set reps: digits, one to one hundred spelled, at most 999', () => {
    const rows = [
      ['set reps to 10', 10], ['set reps 3', 3], ['count five', 5], ['count thirty reps', 30], ['set reps to 1500', 999], ['count 0', 0],
      ['count twelve', 12], ['count forty', 40], ['set reps to ninety', 90], ['set reps to twenty-five', 25], ['count a hundred', 100],
      ['count sixty seven reps', 67],
    ];
    for (const [phrase, n] of rows) assert.deepEqual([intent(phrase)?.cmd, intent(phrase)?.n], ['set', n], phrase);
    assert.equal(cmdOf('vent count a reps'), null, '"a" is a number only in a duration');
  });
});

describe('mode gate', () => {
  const modes = {
    off: { natural: false, short: false },
    natural: { natural: true, short: false },
    short: { natural: false, short: true },
    both: { natural: true, short: true },
  };
  // phrase → command in each mode, without the wake word.
  const table = [
    ['enable camera', { off: null, natural: 'studioCamOn', short: 'studioCamOn', both: 'studioCamOn' }],
    ['coach off', { off: null, natural: 'studioSpeakOff', short: 'studioSpeakOff', both: 'studioSpeakOff' }],
    ['skip exercise', { off: null, natural: 'skip', short: 'skip', both: 'skip' }],
    ['skip', { off: null, natural: null, short: 'skip', both: 'skip' }],
    ['next', { off: null, natural: null, short: 'finish', both: 'finish' }],
    ['yes', { off: null, natural: null, short: 'confirm', both: 'confirm' }],
    ['and', { off: null, natural: null, short: 'ambiguousEnd', both: 'ambiguousEnd' }],
    ['expand camera', { off: null, natural: 'expand', short: 'expand', both: 'expand' }],
    ['start new session', { off: null, natural: 'startWorkout', short: 'startWorkout', both: 'startWorkout' }],
    ['full screen', { off: null, natural: 'bigScreen', short: 'bigScreen', both: 'bigScreen' }],
    ['normal screen', { off: null, natural: 'normalScreen', short: 'normalScreen', both: 'normalScreen' }],
    ['bigger screen', { off: null, natural: 'largePage', short: 'largePage', both: 'largePage' }],
    ['fullscreen', { off: null, natural: 'bigScreen', short: 'bigScreen', both: 'bigScreen' }],
  ];
  test('phrases without the wake word', () => {
    for (const [phrase, want] of table) {
      for (const [mode, settings] of Object.entries(modes)) assert.equal(cmdOf(phrase, settings), want[mode], `${phrase} in ${mode}`);
    }
  });
  test('with the wake word every mode passes, except the session rule', () => {
    for (const [phrase, want] of table) {
      for (const [mode, settings] of Object.entries(modes)) assert.equal(cmdOf(`vent ${phrase}`, settings), want.both, `vent ${phrase} in ${mode}`);
    }
    for (const settings of Object.values(modes)) {
      assert.equal(cmdOf('vent start a work out', { ...settings, smart: false }), null, 'a new session needs the word session or workout');
      assert.equal(cmdOf('vent start a work out', settings), 'startWorkout');
    }
  });
});

describe('phrases that give nothing', () => {
  const everyday = [
    // questions
    'what time is it', 'how do I do a burpee', 'should I skip this one', 'can I rest now', 'is it time to rest',
    'how to do a plank', 'how long is the break', 'what is this exercise', 'why is the camera on', 'are we done yet',
    'do I start with squats', 'is the session over',
    // "don't" and other negations
    "don't end the workout", "don't skip", 'do not stop', 'not yet', 'never stop the session', "I don't want to rest",
    'maybe skip this one', 'if I finish early', 'when I end the session', 'I might take a break', 'he said end session',
    'you keep saying start exercise', 'vent dont finish', 'vent do not start',
    // small talk
    'hello', 'thanks', 'good morning', 'that was hard', 'my legs are burning', 'nice weather today', 'I love this song',
    'one second', 'okay', 'oh my god', 'come on', 'let me get some water', 'the cat is on the mat', 'yeah', 'no',
    'start', 'done', 'rest', 'go', 'wait', 'break', 'begin', 'continue', 'resume', 'complete', 'finished',
    'that is it', 'all done', 'I am so done', 'session', 'workout', 'exercise', 'camera', 'plus', 'minus',
  ];
  test('around a workout, without the wake word', () => {
    assert.deepEqual(everyday.filter((p) => cmdOf(p) !== null).map((p) => `${p} → ${cmdOf(p)}`), []);
  });
  test('negations and questions also with the wake word', () => {
    const negated = everyday.filter((p) => /dont|don't|do not|not|never|maybe|if I|when I|might|said|saying|should I|how to|how do/i.test(p));
    assert.ok(negated.length >= 14);
    assert.deepEqual(negated.filter((p) => cmdOf(`vent ${p}`) !== null), []);
  });
});

describe('taught corrections', () => {
  test('a taught phrase gives its command, personal and corrected', () => {
    const aliases = { 'fish exercise': 'finish', 'and section': 'skip', 'big screening': 'bigScreen' };
    assert.deepEqual(intent('fish exercise', { aliases }), { cmd: 'finish', label: 'Finish exercise & next', n: null, corrected: true, personal: true });
    assert.equal(intent('vent fish exercise please', { aliases }).personal, true);
    assert.equal(cmdOf('big screening', { aliases }), 'bigScreen');
    // Smart correction already understands "and section": the table is never asked.
    assert.deepEqual(intent('and section', { aliases }), { cmd: 'end', label: 'End entire workout & save', n: null, corrected: true });
  });

  test('needs smart correction, and the wake word when both modes are off', () => {
    const aliases = { 'fish exercise': 'finish' };
    assert.equal(cmdOf('fish exercise', { aliases, smart: false }), null);
    assert.equal(cmdOf('fish exercise', { aliases, natural: false }), null);
    assert.equal(cmdOf('vent fish exercise', { aliases, natural: false }), 'finish');
    assert.equal(cmdOf('fish exercise', { aliases, natural: false, short: true }), 'finish');
  });

  test('entries that cannot be taught, and tables of the wrong shape, are ignored', () => {
    for (const aliases of [{ 'fish exercise': 'studioCamOn' }, { 'fish exercise': 'confirm' }, { 'fish exercise': 7 }, ['finish'], 'finish', 42, null]) {
      assert.equal(cmdOf('fish exercise', { aliases }), null, JSON.stringify(aliases));
    }
    for (const phrase of ['constructor', '__proto__', 'to string', 'hasownproperty']) assert.equal(cmdOf(phrase, { aliases: {} }), null, phrase);
  });
});

describe('bad input', () => {
  test('a transcript of any length or alphabet never throws', () => {
    const inputs = [
      '', ' ', '\u0000', '🙂🙂🙂', 'Стоп сессия', '終了', 'إنهاء التمرين', 'ﬁnish exercise', 'İ', '\uD800',
      'vent '.repeat(5000), 'the '.repeat(20000), `end ${'the '.repeat(20000)}session`, 'a'.repeat(1_000_000),
      `vent ${'please '.repeat(3000)}`, 'rest 9'.padEnd(10000, '9') + ' seconds', undefined, null, 42, {}, [],
    ];
    for (const raw of inputs) {
      assert.doesNotThrow(() => voiceIntent(raw, DEFAULTS));
      assert.doesNotThrow(() => legacyVoiceIntent(raw, DEFAULTS));
    }
    assert.equal(cmdOf(`end ${'the '.repeat(20)}session`), 'end');
    assert.equal(cmdOf(`end ${'the '.repeat(20000)}session`), null, 'speech this long is no command');
  });

  test('settings come from storage and fall back field by field', () => {
    const data = new Map();
    useStorage({ getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, v) });
    try {
      assert.deepEqual(voiceSettings(), { natural: true, short: false, smart: true, aliases: {} });
      data.set(KEYS.naturalVoice, '"yes"');
      data.set(KEYS.shortVoice, 'true');
      data.set(KEYS.smartVoice, '{broken');
      data.set(KEYS.voiceAliases, '["fish exercise"]');
      assert.deepEqual(voiceSettings(), { natural: true, short: true, smart: true, aliases: {} });
      data.set(KEYS.naturalVoice, 'false');
      data.set(KEYS.shortVoice, 'false');
      assert.equal(voiceIntent('skip exercise'), null, 'read on every call');
      data.set(KEYS.naturalVoice, 'true');
      data.set(KEYS.voiceAliases, '{"fish exercise":"finish"}');
      assert.equal(voiceIntent('fish exercise')?.personal, true);
    } finally {
      useStorage(null);
    }
  });
});
