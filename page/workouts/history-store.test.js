import assert from 'node:assert/strict';
import { test } from 'node:test';
import { KEYS, useStorage } from '../shell/storage.js';
import { addRecord, commitHistory, history, loadHistory, rateSession } from './history-store.js';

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
    assert.equal(addRecord(good(3)), 'saved');
    assert.ok(commitHistory(history.filter((r) => r.id !== 1)));
    const saved = JSON.parse(store.data.get(KEYS.history));
    assert.deepEqual(saved, [good(3), good(2), ...damaged]);
  } finally {
    useStorage(null);
  }
});

test('a rating is made on a fresh read: what another window stored meanwhile stays; a deleted record is not rated', () => {
  const store = memoryStore({ [KEYS.history]: JSON.stringify([{ id: 'a', records: [] }]) });
  useStorage(store);
  try {
    loadHistory();
    store.data.set(KEYS.history, JSON.stringify([{ id: 'b', records: [] }, { id: 'a', records: [] }]));
    assert.equal(rateSession('a', 'hard'), true);
    assert.deepEqual(JSON.parse(store.data.get(KEYS.history)), [{ id: 'b', records: [] }, { id: 'a', records: [], difficulty: 'hard' }]);
    store.data.set(KEYS.history, JSON.stringify([{ id: 'b', records: [] }]));
    assert.equal(rateSession('a', 'easy'), null);
    assert.deepEqual(JSON.parse(store.data.get(KEYS.history)), [{ id: 'b', records: [] }]);
    store.setItem = () => {
      throw new Error('quota');
    };
    assert.equal(rateSession('b', 'easy'), false);
    assert.equal(history[0].difficulty, 'easy', 'kept for the visit');
  } finally {
    useStorage(null);
  }
});

test('records without an id, or with the id of a record before them, get one from their start time, the same on every read, written back once', () => {
  const legacy = [
    { started: 5, records: [] },
    { started: 5, records: [] },
    { id: '5-restored', started: 1, records: [] },
    { started: 7, id: '', records: [] },
    { id: 'x', started: 8, records: [] },
    { id: 'x', started: 9, records: [] },
  ];
  const store = memoryStore({ [KEYS.history]: JSON.stringify(legacy) });
  let writes = 0;
  const setItem = store.setItem;
  store.setItem = (k, v) => {
    writes++;
    setItem(k, v);
  };
  useStorage(store);
  try {
    const ids = loadHistory().map((r) => r.id);
    assert.deepEqual(ids, ['5-restored-2', '5-restored-3', '5-restored', '7-restored', 'x', '9-restored']);
    assert.equal(writes, 1);
    assert.deepEqual(loadHistory().map((r) => r.id), ids);
    assert.equal(writes, 1, 'nothing to write once every record has its id');
  } finally {
    useStorage(null);
  }
});

test('a session is added once: a record whose id another window stored first is not added again', () => {
  const first = { id: 's1', records: [{ status: 'Partial' }] };
  const store = memoryStore({ [KEYS.history]: JSON.stringify([{ id: 's0', records: [] }]) });
  useStorage(store);
  try {
    loadHistory();
    // Another window ends the same session and stores its record meanwhile.
    store.data.set(KEYS.history, JSON.stringify([first, { id: 's0', records: [] }]));
    assert.equal(addRecord({ id: 's1', records: [{ status: 'Finished' }] }), 'duplicate');
    assert.deepEqual(JSON.parse(store.data.get(KEYS.history)), [first, { id: 's0', records: [] }]);
    assert.deepEqual(history.map((r) => r.id), ['s1', 's0']);
    assert.equal(addRecord({ id: 's2', records: [] }), 'saved');
    store.setItem = () => {
      throw new Error('QuotaExceededError');
    };
    assert.equal(addRecord({ id: 's3', records: [] }), 'failed');
    assert.equal(addRecord({ id: 's3', records: [] }), 'duplicate', 'kept for the visit, so not added twice either');
  } finally {
    useStorage(null);
  }
});
