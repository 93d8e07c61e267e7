// The history list: finished-session records, newest first, always written
// whole. A stored value that is not a list reads as empty; entries that are
// not records are kept out of the screens so one damaged entry cannot break
// them, but they are written back behind the records, never dropped.
//
// Several studio windows share the stored list, so every change starts from
// a fresh read (loadHistory) and is applied to that: a record another window
// saved in the meantime is never written over.
import { KEYS, read, write } from '../shell/storage.js';
import { isRecord } from '../shell/util.js';

const isSessionRecord = (r) => isRecord(r) && Array.isArray(r.records);
// A record's exercise results, without entries that are not objects.
export const recordResults = (r) => (Array.isArray(r?.records) ? r.records.filter((x) => x && typeof x === 'object') : []);

const hasId = (r) => r.id !== undefined && r.id !== null && r.id !== '';

export function historyFrom(stored) {
  return Array.isArray(stored) ? stored.filter(isSessionRecord) : [];
}

// Records from older versions or a restored backup may lack an id, or share
// one (a file put together by hand), and the screens find a record by its id:
// "View report" and "Delete" on one row would act on another. Such a record
// (after the first with that id) gets one made from its start time (the same
// on every read, so it holds even when it cannot be written back). Returns
// whether any record was given an id.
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

// The live list: one array for the visit, replaced in place.
export const history = [];
// Stored entries the screens cannot use, carried along on every write.
let unreadable = [];
// New records whose write failed: kept at the front for the visit, and
// written with the next history write that works.
let unsaved = [];

export function loadHistory() {
  const stored = read(KEYS.history, []);
  unreadable = Array.isArray(stored) ? stored.filter((r) => !isSessionRecord(r)) : [];
  const records = historyFrom(stored);
  if (giveIds(records)) write(KEYS.history, [...records, ...unreadable]);
  const storedIds = new Set(records.map((r) => r.id));
  unsaved = unsaved.filter((r) => !storedIds.has(r.id));
  history.splice(0, history.length, ...unsaved, ...records);
  return history;
}

const stored = (list) => (unreadable.length ? [...list, ...unreadable] : list);

// Rates one saved session ('' for not rated) on a fresh read of the list.
// Returns null when the record is gone (deleted in another window), else
// whether the write worked; a failed write keeps the rating for the visit.
export function rateSession(id, difficulty) {
  loadHistory();
  const record = history.find((r) => r.id === id);
  if (!record) return null;
  record.difficulty = difficulty;
  return commitHistory(history);
}

// Writes list and, only when that worked, adopts it. Returns whether it was
// written. Callers build list from the history as loadHistory() just read it.
export function commitHistory(list) {
  if (!write(KEYS.history, stored(list))) return false;
  unsaved = [];
  if (list !== history) history.splice(0, history.length, ...list);
  return true;
}

// A new session record goes first: "saved". It is kept for the visit even
// when the write fails ("failed"), so the report can still show and export
// it. A session is saved once: when the history already holds a record with
// its id (another window ended the same session first), nothing is added
// and the answer is "duplicate".
export function addRecord(record) {
  loadHistory();
  if (history.some((r) => r.id === record.id)) return 'duplicate';
  const list = [record, ...history];
  const ok = write(KEYS.history, stored(list));
  if (ok) unsaved = [];
  else unsaved = [record, ...unsaved];
  history.splice(0, history.length, ...list);
  return ok ? 'saved' : 'failed';
}
