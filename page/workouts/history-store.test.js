import assert from 'node:assert/strict';
import { test } from 'node:test';
import { KEYS, useStorage } from '../shell/storage.js';
import { addRecord, commitHistory, history, loadHistory } from './history-store.js';

function memoryStore(initial = {}) {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => data.set(k, String(v)),
    removeItem: (k) => data.delete(k),
    data,
  };
}

test('damaged history entries stay stored through saves and deletes', () => {
  const good = (n) => ({ id: n, records: [] });
  const damaged = [{ id: 'x' }, 'text', null];
  const store = memoryStore({ [KEYS.history]: JSON.stringify([good(1), damaged[0], good(2), damaged[1], damaged[2]]) });
  useStorage(store);
  try {
    loadHistory();
    assert.deepEqual(history.map((r) => r.id), [1, 2], 'screens see only session records');
    assert.ok(addRecord(good(3)));
    assert.ok(commitHistory(history.filter((r) => r.id !== 1)));
    const saved = JSON.parse(store.data.get(KEYS.history));
    assert.deepEqual(saved, [good(3), good(2), ...damaged]);
  } finally {
    useStorage(null);
  }
});
