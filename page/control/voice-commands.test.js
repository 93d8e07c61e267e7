import assert from 'node:assert/strict';
import { test } from 'node:test';
import { COMMANDS, PERSONAL_ACTIONS } from './voice-commands.js';
import { voiceIntent } from './voice-grammar.js';

test('every row has a label and phrase sets of known keys', () => {
  const KEYS = new Set(['say', 'legacy', 'misheard', 'everyday', 'wakeOnly', 'label', 'numbers', 'value', 'words', 'openNeedsNew']);
  for (const [cmd, row] of Object.entries(COMMANDS)) {
    assert.equal(typeof row.label, 'string', cmd);
    assert.ok(row.phrases.length > 0, cmd);
    for (const set of row.phrases) {
      if (typeof set === 'string') continue;
      assert.equal(typeof set.say, 'string', cmd);
      assert.deepEqual(Object.keys(set).filter((k) => !KEYS.has(k)), [], cmd);
      assert.ok(!set.wakeOnly || set.everyday, `${cmd}: only an everyday set is held behind the wake word`);
    }
  }
});

// A taught correction is said again as its command's canonical phrase: that
// phrase must give the command itself, in every mode smart correction is on.
test('every teachable phrase gives its own command', () => {
  assert.ok(Object.keys(PERSONAL_ACTIONS).length > 10);
  for (const [cmd, phrase] of Object.entries(PERSONAL_ACTIONS)) {
    for (const natural of [true, false]) {
      for (const short of [true, false]) {
        const got = voiceIntent(`lumaret ${phrase}`, { natural, short, smart: true, aliases: {} });
        assert.equal(got?.cmd, cmd, `${phrase} (natural ${natural}, short ${short})`);
      }
    }
  }
});
