import assert from 'node:assert/strict';
import { test } from 'node:test';
import { read, readRecord, useStorage, write } from './storage.js';

function memory() {
  const data = new Map();
  return {
    data,
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => data.set(k, String(v)),
  };
}
const broken = {
  getItem() {
    throw new Error('SecurityError');
  },
  setItem() {
    throw new Error('QuotaExceededError');
  },
};

test('read returns the stored value, else the default', () => {
  const store = memory();
  useStorage(store);
  store.data.set('ok', '{"a":1}');
  store.data.set('null', 'null');
  store.data.set('corrupt', '{"a":');
  store.data.set('zero', '0');
  store.data.set('false', 'false');
  assert.deepEqual(read('ok', {}), { a: 1 });
  assert.equal(read('absent', 'def'), 'def');
  assert.equal(read('null', 'def'), 'def');
  assert.equal(read('corrupt', 'def'), 'def');
  assert.equal(read('zero', 5), 0);
  assert.equal(read('false', true), false);
});

test('write stores JSON text whole and reports success', () => {
  const store = memory();
  useStorage(store);
  assert.equal(write('k', { rate: '1.3', list: [1, 2] }), true);
  assert.equal(store.data.get('k'), '{"rate":"1.3","list":[1,2]}');
});

test('disabled or missing storage never throws', () => {
  useStorage(broken);
  assert.equal(read('k', 7), 7);
  assert.equal(write('k', 1), false);
  useStorage(null); // Node has no localStorage global unless enabled
  const saved = globalThis.localStorage;
  try {
    Object.defineProperty(globalThis, 'localStorage', { configurable: true, get() { throw new Error('denied'); } });
    assert.equal(read('k', 'd'), 'd');
    assert.equal(write('k', 1), false);
  } finally {
    Object.defineProperty(globalThis, 'localStorage', { configurable: true, value: saved, writable: true });
  }
});

test('readRecord treats lists, numbers and text as absent', () => {
  const store = memory();
  useStorage(store);
  for (const text of ['[1,2]', '42', '"text"', 'true', 'null', '{bad']) {
    store.data.set('r', text);
    assert.deepEqual(readRecord('r'), {}, text);
  }
  store.data.set('r', '{"x":1}');
  assert.deepEqual(readRecord('r'), { x: 1 });
});
