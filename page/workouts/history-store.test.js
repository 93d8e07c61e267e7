import assert from 'node:assert/strict';
import { test } from 'node:test';
import { KEYS, useStorage } from '../shell/storage.js';
import { addRecord, allRecords, deleteRecord, giveIds, history, historyRecord, loadHistory, pendingCount, putBack, rateSession, summarize } from './history-store.js';

function memoryStore(initial = {}) {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem: (k, v) => data.set(k, String(v)),
    removeItem: (k) => data.delete(k),
    data,
  };
}

// The history database as history-db.js offers it, in memory; `full`
// makes every write fail as a full browser storage does.
function memoryDb() {
  const data = new Map();
  const db = { data, full: false };
  const newest = () => [...data.values()].sort((a, b) => b.started - a.started);
  const check = () => {
    if (db.full) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  };
  Object.assign(db, {
    summaries: async () => newest().map(summarize),
    records: async () => newest().map((r) => structuredClone(r)),
    record: async (id) => (data.has(id) ? structuredClone(data.get(id)) : undefined),
    add: async (pairs) => {
      check();
      const existing = pairs.filter(([r]) => data.has(r.id)).map(([r]) => r.id);
      for (const [r] of pairs) if (!data.has(r.id)) data.set(r.id, structuredClone(r));
      return existing;
    },
    put: async (r) => {
      check();
      data.set(r.id, structuredClone(r));
    },
    remove: async (id, known) => {
      check();
      const record = known ?? data.get(id);
      data.delete(id);
      return record;
    },
  });
  return db;
}

async function withStore(initial, fn) {
  const store = memoryStore(initial);
  useStorage(store);
  try {
    await fn(store);
  } finally {
    useStorage(null);
  }
}

const session = (id, started, results = []) => ({ id, started, total: 1000, active: 500, planned: 2, config: { preset: 'easy' }, records: results });

test('the history of older versions moves into the database, is read back, and only then leaves its key; damaged entries stay there', async () => {
  const list = [session('b', 2), { id: 'x' }, session('a', 1), 'text', { started: 3, records: [] }];
  await withStore({ [KEYS.history]: JSON.stringify(list) }, async (store) => {
    const db = memoryDb();
    await loadHistory(async () => db);
    assert.deepEqual(history.map((s) => s.id), ['3-restored', 'b', 'a']);
    assert.deepEqual([...db.data.keys()].sort(), ['3-restored', 'a', 'b']);
    assert.deepEqual(JSON.parse(store.data.get(KEYS.history)), [{ id: 'x' }, 'text']);
  });
  // A database that does not give the records back: the old value stays.
  await withStore({ [KEYS.history]: JSON.stringify([session('a', 1)]) }, async (store) => {
    const db = memoryDb();
    db.summaries = async () => [];
    await loadHistory(async () => db);
    assert.ok(store.data.has(KEYS.history));
  });
});

test('a finished workout the database refuses stays pending, in the list and the fallback entry, and is written once there is room', async () => {
  await withStore({}, async (store) => {
    const db = memoryDb();
    db.data.set('old', session('old', 1));
    await loadHistory(async () => db);
    assert.equal(await addRecord(session('s1', 10)), 'saved');
    assert.equal(await addRecord(session('s1', 10)), 'duplicate');
    db.full = true;
    const kept = session('s2', 20, [{ name: 'Squats', status: 'Finished', ms: 1000, reps: 5 }]);
    assert.equal(await addRecord(kept), 'pending');
    assert.deepEqual(history.map((s) => s.id), ['s2', 's1', 'old']);
    assert.deepEqual((await historyRecord('s2')).records, kept.records, 'its report reads it from memory');
    assert.deepEqual(JSON.parse(store.data.get(KEYS.historyPending)).map((r) => r.id), ['s2']);
    assert.equal(await addRecord(session('s2', 20)), 'duplicate');
    assert.deepEqual((await allRecords()).map((r) => r.id), ['s2', 's1', 'old'], 'the CSV and the backup hold it');
    // Neither the database nor the fallback entry: kept for the visit.
    store.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    assert.equal(await addRecord(session('s3', 30)), 'failed');
    assert.equal(pendingCount(), 2);
    store.setItem = (k, v) => store.data.set(k, String(v));
    // A deletion makes room: the pending records follow at once.
    db.full = false;
    assert.equal((await deleteRecord('old')).id, 'old');
    assert.equal(pendingCount(), 0);
    assert.deepEqual([...db.data.keys()].sort(), ['s1', 's2', 's3']);
    assert.equal(store.data.has(KEYS.historyPending), false);
  });
  // Pending records of an earlier visit are written at the next load.
  const left = session('p', 5);
  await withStore({ [KEYS.historyPending]: JSON.stringify([left]) }, async (store) => {
    const db = memoryDb();
    await loadHistory(async () => db);
    assert.deepEqual([...db.data.keys()], ['p']);
    assert.equal(store.data.has(KEYS.historyPending), false);
    assert.deepEqual(history.map((s) => s.id), ['p']);
  });
});

test('delete, undo and rating each touch one record; a refused write changes nothing stored', async () => {
  await withStore({}, async () => {
    const db = memoryDb();
    for (const r of [session('a', 1), session('b', 2), session('c', 3)]) db.data.set(r.id, r);
    await loadHistory(async () => db);
    const b = await deleteRecord('b');
    assert.deepEqual(history.map((s) => s.id), ['c', 'a']);
    assert.equal(await deleteRecord('b'), null, 'gone already');
    assert.equal(await putBack(b), true);
    assert.equal(await putBack(b), 'exists');
    assert.deepEqual(history.map((s) => s.id), ['c', 'b', 'a'], 'back at its place by start time');
    assert.equal(await rateSession('a', 'hard'), true);
    assert.equal(db.data.get('a').difficulty, 'hard');
    assert.equal(await rateSession('gone', 'easy'), null);
    db.full = true;
    assert.equal(await deleteRecord('c'), false);
    assert.equal(await rateSession('c', 'easy'), false);
    assert.equal((await historyRecord('c')).difficulty, 'easy', 'the rating holds for the visit');
    assert.equal(db.data.get('c').difficulty, undefined);
    assert.deepEqual(history.map((s) => s.id), ['c', 'b', 'a']);
  });
});

test('a summary holds what the list, calendar and analytics read', () => {
  const r = session('s', 7, [
    { name: 'Plank', status: 'Finished', ms: 30000, reps: 0 },
    { name: 'Squats', status: 'Finished', ms: 2000, reps: 10 },
    { name: 'Plank', status: 'Finished', ms: 45000 },
    { name: 'Squats', status: 'Partial', ms: 500, reps: 3 },
    null,
  ]);
  r.heartRate = { average: 100, max: 150, min: 80, samples: 4 };
  r.difficulty = 'easy';
  assert.deepEqual(summarize(r), {
    id: 's',
    started: 7,
    total: 1000,
    active: 500,
    planned: 2,
    preset: 'easy',
    difficulty: 'easy',
    finished: 3,
    reps: 13,
    plankMs: 45000,
    heartRate: { average: 100, max: 150, samples: 4 },
    exercises: [
      ['Plank', 2, 0, 75000],
      ['Squats', 1, 10, 2000],
    ],
  });
});

test('records without an id, or with the id of a record before them, get one from their start time, the same on every read', () => {
  const legacy = () => [
    { started: 5, records: [] },
    { started: 5, records: [] },
    { id: '5-restored', started: 1, records: [] },
    { started: 7, id: '', records: [] },
    { id: 'x', started: 8, records: [] },
    { id: 'x', started: 9, records: [] },
    { id: true, started: 10, records: [] },
  ];
  const list = legacy();
  assert.equal(giveIds(list), true);
  const ids = list.map((r) => r.id);
  assert.deepEqual(ids, ['5-restored-2', '5-restored-3', '5-restored', '7-restored', 'x', '9-restored', '10-restored']);
  const again = legacy();
  giveIds(again);
  assert.deepEqual(again.map((r) => r.id), ids);
  assert.equal(giveIds(list), false, 'nothing to give once every record has its id');
});
