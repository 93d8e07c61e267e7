// The history list: finished-session records, newest first, always written
// whole. A stored value that is not a list reads as empty; entries that are
// not records are kept out of the screens so one damaged entry cannot break
// them, but they are written back behind the records, never dropped.
import { KEYS, read, write } from '../shell/storage.js';

const isRecord = (v) => Boolean(v) && typeof v === 'object' && !Array.isArray(v);
const isSessionRecord = (r) => isRecord(r) && Array.isArray(r.records);

export function historyFrom(stored) {
  return Array.isArray(stored) ? stored.filter(isSessionRecord) : [];
}

// The live list: one array for the visit, replaced in place.
export const history = [];
// Stored entries the screens cannot use, carried along on every write.
let unreadable = [];

export function loadHistory() {
  const stored = read(KEYS.history, []);
  unreadable = Array.isArray(stored) ? stored.filter((r) => !isSessionRecord(r)) : [];
  history.splice(0, history.length, ...historyFrom(stored));
  return history;
}

const stored = (list) => (unreadable.length ? [...list, ...unreadable] : list);

// Writes list and, only when that worked, adopts it. Returns whether it was written.
export function commitHistory(list) {
  if (!write(KEYS.history, stored(list))) return false;
  if (list !== history) history.splice(0, history.length, ...list);
  return true;
}

// A new session record goes first. It is kept for the visit even when the
// write fails, so the report can still show and export it.
export function addRecord(record) {
  const list = [record, ...history];
  const ok = write(KEYS.history, stored(list));
  history.splice(0, history.length, ...list);
  return ok;
}
