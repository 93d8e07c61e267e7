import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PREF_DEFAULTS, loadPrefs, prefNumber, prefsFrom, studioPrefs, studioSave } from './prefs.js';
import { KEYS, useStorage } from './storage.js';

test('stored fields win over the defaults; unknown fields survive', () => {
  assert.deepEqual(prefsFrom({ rate: '1.3' }), { ...PREF_DEFAULTS, rate: '1.3' });
  assert.deepEqual(prefsFrom({ speak: true, futureField: { a: 1 } }), { ...PREF_DEFAULTS, speak: true, futureField: { a: 1 } });
});

test('foreign values fall back to the defaults field by field', () => {
  for (const stored of [null, [], 'text', 3]) assert.deepEqual(prefsFrom(stored), PREF_DEFAULTS);
  const record = prefsFrom({ speak: 'yes', rate: 'fast', volume: '0.4', maxHR: {}, voice: 3, milestones: false });
  assert.deepEqual(record, { ...PREF_DEFAULTS, volume: '0.4', milestones: false });
});

test('loading and saving keep unknown fields and replace corrupt records', () => {
  const data = new Map([[KEYS.prefs, '{"rate":"1.3","later":true}']]);
  useStorage({ getItem: (k) => data.get(k) ?? null, setItem: (k, v) => data.set(k, v) });
  loadPrefs();
  assert.equal(prefNumber('rate'), 1.3);
  assert.equal(prefNumber('volume'), 0.8);
  assert.equal(studioPrefs.later, true);
  studioPrefs.volume = '0.5';
  assert.equal(studioSave(), true);
  assert.deepEqual(JSON.parse(data.get(KEYS.prefs)), { ...PREF_DEFAULTS, rate: '1.3', later: true, volume: '0.5' });

  data.set(KEYS.prefs, '{corrupt');
  loadPrefs();
  assert.deepEqual({ ...studioPrefs }, PREF_DEFAULTS);
  assert.ok(Number.isNaN(prefNumber('maxHR')));
});
