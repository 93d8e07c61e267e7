// The backup file: which storage keys go into it, how it is built, and the
// checks a file must pass before a restore writes anything. No DOM.
import { KEYS } from '../shell/storage.js';
import { isRecord } from '../shell/util.js';

export const BACKUP_FORMAT = 'lumaret-studio-backup-v1';
export const BACKUP_LIMIT = 20 * 1024 * 1024;

export const studioBackupKeys = Object.freeze([KEYS.history, KEYS.config, KEYS.prefs, KEYS.calendar, KEYS.motionPatterns]);
const PREFIX = /^lumaret-(voice|smart|short|natural|learn|calibr|mirror|rep|pose|timed|tracking|camera|mic|avatar)/;

export const isBackupKey = (key) => studioBackupKeys.includes(key) || PREFIX.test(key);

// The keys of a backup, given every key in storage: the five fixed ones
// first, then the others that match the prefix rule, in storage order.
// Keys without a stored value are left out by the caller.
export function studioKeys(storedKeys) {
  const present = new Set(storedKeys);
  return [...studioBackupKeys.filter((k) => present.has(k)), ...storedKeys.filter((k) => !studioBackupKeys.includes(k) && PREFIX.test(k))];
}

// The backup object from (key, stored text) pairs.
export function buildBackup(entries, now) {
  const data = {};
  for (const [key, text] of entries) if (typeof text === 'string') data[key] = text;
  return { format: BACKUP_FORMAT, created: new Date(now).toISOString(), data };
}

export const backupText = (backup) => JSON.stringify(backup, null, 2);

class RestoreError extends Error {}
const fail = (message) => {
  throw new RestoreError(message);
};

function parse(text) {
  try {
    return JSON.parse(text);
  } catch (err) {
    fail(err.message);
  }
}

function checkHistory(text) {
  if (text.includes('<') || text.includes('>')) fail('History contains unsupported markup');
  const list = parse(text);
  const ok =
    Array.isArray(list) &&
    list.every((r) => isRecord(r) && Array.isArray(r.records) && typeof r.started === 'number' && Number.isFinite(r.started));
  if (!ok) fail('Invalid workout history');
}

// Checks a chosen file in order; returns { entries } to store, or { error }
// with the message of the first failed check. Nothing is written here.
export function checkBackup(text, size) {
  try {
    if (size > BACKUP_LIMIT) fail('Backup too large');
    const backup = parse(text);
    if (!isRecord(backup) || backup.format !== BACKUP_FORMAT || !isRecord(backup.data)) fail('Invalid backup format');
    const entries = Object.entries(backup.data);
    for (const [key, value] of entries) {
      if (!isBackupKey(key) || typeof value !== 'string') fail('Invalid setting');
      parse(value);
      if (key === KEYS.history) checkHistory(value);
    }
    return { entries };
  } catch (err) {
    if (err instanceof RestoreError) return { error: err.message };
    return { error: String(err?.message ?? err) };
  }
}
