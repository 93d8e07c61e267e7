// The history: finished-session records, kept in the history database
// (history-db.js), one record per session. In memory the page keeps only
// their summaries (`history`, newest first), which the list, the calendar
// and the analytics read; a report, the CSV and the backup read whole
// records. A change touches one record.
//
// A finished workout is never dropped: when the database refuses it (the
// storage is full), it stays pending, in memory and in a small fallback
// entry, shows in the list, and is written as soon as the database takes it
// (at the next load, after a deletion made room, and every 15 s).
//
// Several studio windows share the database; each change is announced to
// the others on a broadcast channel, and they read the summaries again.
import { emit } from '../shell/hooks.js';
import { KEYS, read, remove, write } from '../shell/storage.js';
import { finiteOr0, isRecord } from '../shell/util.js';

const isSessionRecord = (r) => isRecord(r) && Array.isArray(r.records);
// A record's exercise results, without entries that are not objects.
export const recordResults = (r) => (Array.isArray(r?.records) ? r.records.filter((x) => x && typeof x === 'object') : []);

// An id the database can key a record by.
const hasId = (r) => (typeof r.id === 'string' && r.id !== '') || Number.isFinite(r.id);

export function historyFrom(stored) {
  return Array.isArray(stored) ? stored.filter(isSessionRecord) : [];
}

// Records from older versions or a restored backup may lack an id, or share
// one (a file put together by hand), and the screens find a record by its id:
// "View report" and "Delete" on one row would act on another. Such a record
// (after the first with that id) gets one made from its start time (the same
// on every read of the same list). Returns whether any record was given an id.
export function giveIds(list) {
  const taken = new Set(list.filter(hasId).map((r) => String(r.id)));
  const kept = new Set();
  let given = false;
  for (const r of list) {
    if (hasId(r) && !kept.has(String(r.id))) {
      kept.add(String(r.id));
      continue;
    }
    const base = `${Number.isFinite(r.started) ? r.started : 0}-restored`;
    let id = base;
    for (let n = 2; taken.has(id); n++) id = `${base}-${n}`;
    taken.add(id);
    r.id = id;
    given = true;
  }
  return given;
}

// What the list, the calendar and the analytics need of a record: a few
// figures and its finished results per exercise, in order of first
// appearance ([name, sets, reps, ms]).
export function summarize(r) {
  const results = recordResults(r);
  const finished = results.filter((x) => x.status === 'Finished');
  const byName = new Map();
  for (const x of finished) {
    const row = byName.get(x.name) ?? [x.name, 0, 0, 0];
    row[1] += 1;
    row[2] += finiteOr0(x.reps);
    row[3] += finiteOr0(x.ms);
    byName.set(x.name, row);
  }
  const hr = isRecord(r.heartRate) ? r.heartRate : null;
  return {
    id: r.id,
    started: r.started,
    total: r.total,
    active: r.active,
    planned: r.planned,
    preset: r.config?.preset,
    difficulty: r.difficulty,
    finished: finished.length,
    reps: results.reduce((s, x) => s + finiteOr0(x.reps), 0),
    plankMs: Math.max(0, ...finished.filter((x) => x.name === 'Plank').map((x) => finiteOr0(x.ms))),
    heartRate: hr && { average: hr.average, max: hr.max, samples: hr.samples },
    exercises: [...byName.values()],
  };
}

const pair = (record) => [record, summarize(record)];
const byNewest = (a, b) => finiteOr0(b.started) - finiteOr0(a.started);

// The summaries, newest first: one array for the visit, changed in place.
export const history = [];
let db = null;
// Records the database has not taken yet, newest first.
let pending = [];
// Ratings the database refused: they hold for the visit.
const unsavedRatings = new Map();
let retryTimer = 0;
let channel = null;
// The record read last (the report's), so deleting it needs no second read.
let lastRead = null;

function setSummaries(list) {
  const waiting = pending.map(summarize);
  const ids = new Set(waiting.map((s) => s.id));
  for (const s of list) if (unsavedRatings.has(s.id)) s.difficulty = unsavedRatings.get(s.id);
  history.splice(0, history.length, ...[...waiting, ...list.filter((s) => !ids.has(s.id))].sort(byNewest));
}

function insertSummary(summary) {
  const at = history.findIndex((s) => byNewest(summary, s) <= 0);
  history.splice(at < 0 ? history.length : at, 0, summary);
}

const dropSummary = (id) => {
  const at = history.findIndex((s) => s.id === id);
  if (at >= 0) history.splice(at, 1);
};

const announce = () => channel?.postMessage('changed');

// The fallback entry is small: only the pending records, never the history.
const keepPending = () => (pending.length ? write(KEYS.historyPending, pending) : remove(KEYS.historyPending));

function retryLater() {
  if (retryTimer || !pending.length) return;
  retryTimer = setInterval(() => {
    flushPending().catch(() => {});
  }, 15000);
}

// Writes the pending records; true when none is left. The ids written are
// announced with `history-saved`.
export async function flushPending() {
  if (!pending.length || !db) return !pending.length;
  const written = [...pending];
  try {
    await db.add(written.map(pair));
  } catch {
    return false;
  }
  const ids = new Set(written.map((r) => r.id));
  pending = pending.filter((r) => !ids.has(r.id));
  keepPending();
  if (!pending.length) {
    clearInterval(retryTimer);
    retryTimer = 0;
  }
  await reread();
  announce();
  emit('history-saved', { ids: [...ids] });
  return !pending.length;
}

async function reread() {
  setSummaries(await db.summaries());
}

// The history of older versions, one text under KEYS.history: copied into
// the database, read back, and only then removed. Entries that are no
// session records stay under the key, as they always did.
async function migrate() {
  const stored = read(KEYS.history, null);
  if (!Array.isArray(stored)) return;
  const records = historyFrom(stored);
  giveIds(records);
  if (records.length) await db.add(records.map(pair));
  const back = new Set((await db.summaries()).map((s) => s.id));
  if (!records.every((r) => back.has(r.id))) return;
  const rest = stored.filter((r) => !isSessionRecord(r));
  if (rest.length) write(KEYS.history, rest);
  else remove(KEYS.history);
}

// Opens the database, takes over the history of older versions and the
// pending records of an earlier visit, and reads the summaries. Resolves
// when the list is there (an empty one when the database cannot be opened:
// new workouts are then kept pending).
export async function loadHistory(openDb) {
  pending = historyFrom(read(KEYS.historyPending, []));
  giveIds(pending);
  try {
    db = await openDb();
    // Years of history must not go when the browser clears space.
    globalThis.navigator?.storage?.persist?.().catch(() => {});
    await migrate();
    await flushPending();
    await reread();
  } catch {
    setSummaries([]);
  }
  retryLater();
  return history;
}

// Another window changed the history: fn runs after the list was read again.
export function followOtherWindows(fn) {
  if (typeof BroadcastChannel !== 'function') return;
  channel = new BroadcastChannel(KEYS.history);
  channel.onmessage = async () => {
    if (!db) return;
    lastRead = null;
    await reread();
    fn();
  };
}

// The whole record of one session, or null.
export async function historyRecord(id) {
  const waiting = pending.find((r) => r.id === id);
  if (waiting) return waiting;
  if (lastRead?.id === id) return lastRead;
  const record = db ? await db.record(id) : undefined;
  if (!record) return null;
  if (unsavedRatings.has(id)) record.difficulty = unsavedRatings.get(id);
  lastRead = record;
  return record;
}

// Every whole record, newest first (the CSV of all sessions, the backup).
export async function allRecords() {
  const stored = db ? await db.records() : [];
  const ids = new Set(pending.map((r) => r.id));
  return [...pending, ...stored.filter((r) => !ids.has(r.id))].sort(byNewest);
}

// Stores a new session record: "saved"; "duplicate" when the history
// already holds a record with its id (another window ended the same session
// first; its record stays); "pending" when the database refused it and it
// is kept in the fallback entry; "failed" when even that was refused (it is
// kept for the visit only).
export async function addRecord(record) {
  if (history.some((s) => s.id === record.id)) return 'duplicate';
  try {
    if (!db) throw new Error('no database');
    const [existing] = await db.add([pair(record)]);
    if (existing !== undefined) {
      await reread();
      return 'duplicate';
    }
    insertSummary(summarize(record));
    announce();
    return 'saved';
  } catch {
    pending.unshift(record);
    insertSummary(summarize(record));
    retryLater();
    return keepPending() ? 'pending' : 'failed';
  }
}

// Rates one saved session ('' for not rated). Returns null when the record
// is gone (deleted in another window), else whether the write worked; a
// refused write keeps the rating for the visit.
export async function rateSession(id, difficulty) {
  const record = await historyRecord(id);
  if (!record) return null;
  record.difficulty = difficulty;
  const summary = history.find((s) => s.id === id);
  if (summary) summary.difficulty = difficulty;
  if (pending.includes(record)) return keepPending();
  try {
    await db.put(...pair(record));
    unsavedRatings.delete(id);
    announce();
    return true;
  } catch {
    unsavedRatings.set(id, difficulty);
    return false;
  }
}

// Deletes one record; returns it, null when it is gone, or false when the
// database refused. A deletion makes room, so pending records follow.
export async function deleteRecord(id) {
  const waiting = pending.find((r) => r.id === id);
  let record = waiting;
  if (waiting) {
    pending = pending.filter((r) => r !== waiting);
    keepPending();
  } else {
    try {
      record = db ? await db.remove(id, lastRead?.id === id ? lastRead : undefined) : undefined;
    } catch {
      return false;
    }
    if (!record) return null;
    if (unsavedRatings.has(id)) record.difficulty = unsavedRatings.get(id);
    if (lastRead?.id === id) lastRead = null;
  }
  dropSummary(id);
  announce();
  await flushPending();
  return record;
}

// Puts a deleted record back; "exists" when the history holds it again.
export async function putBack(record) {
  if (history.some((s) => s.id === record.id)) return 'exists';
  try {
    await db.put(...pair(record));
  } catch {
    return false;
  }
  insertSummary(summarize(record));
  announce();
  return true;
}

// Replaces the whole history with records (a restore). All or nothing: the
// database writes them in one transaction.
export async function replaceHistory(records) {
  giveIds(records);
  lastRead = null;
  await db.replaceAll(records.map(pair));
  setSummaries(await db.summaries());
  announce();
}

export const pendingCount = () => pending.length;

// The share of the quota in use once it passed 80 %, else null. The browser
// may not tell; then nothing is said.
export async function storageNearlyFull() {
  try {
    const { usage, quota } = await globalThis.navigator.storage.estimate();
    return quota > 0 && usage / quota > 0.8 ? usage / quota : null;
  } catch {
    return null;
  }
}
