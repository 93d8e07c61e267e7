// The history list: finished-session records, newest first, always written
// whole. A stored value that is not a list reads as empty; entries that are
// not records are left out so one damaged entry cannot break the screens.
import { KEYS, read, write } from '../shell/storage.js';

const isRecord = (v) => Boolean(v) && typeof v === 'object' && !Array.isArray(v);

export function historyFrom(stored) {
  return Array.isArray(stored) ? stored.filter((r) => isRecord(r) && Array.isArray(r.records)) : [];
}

// The live list: one array for the visit, replaced in place.
export const history = [];

export function loadHistory() {
  history.splice(0, history.length, ...historyFrom(read(KEYS.history, [])));
  return history;
}

// Writes list and, only when that worked, adopts it. Returns whether it was written.
export function commitHistory(list) {
  if (!write(KEYS.history, list)) return false;
  if (list !== history) history.splice(0, history.length, ...list);
  return true;
}

// A new session record goes first. It is kept for the visit even when the
// write fails, so the report can still show and export it.
export function addRecord(record) {
  const list = [record, ...history];
  const ok = write(KEYS.history, list);
  history.splice(0, history.length, ...list);
  return ok;
}
