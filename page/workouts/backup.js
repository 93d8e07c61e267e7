// The backup file: which storage keys go into it, how it is built, and the
// checks a file must pass before a restore writes anything. The history
// goes into the file as the JSON text of its list, newest first, under
// KEYS.history, as it always did (older versions restore such files). No DOM.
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

function parse(text, damaged) {
  try {
    return JSON.parse(text);
  } catch {
    fail(damaged);
  }
}

// The checks of one history record: the types and ranges the page itself
// writes. Fields older versions did not write may be absent; a field that
// is there must be right. Each check returns what is wrong, in words, or null.
const absent = (v) => v === undefined;
const text = (v) => typeof v === 'string';
const count = (v) => Number.isInteger(v) && v >= 0;
const duration = (v) => Number.isFinite(v) && v >= 0;
const oneOf = (...values) => (v) => values.includes(v);
const optional = (ok) => (v) => absent(v) || ok(v);
const heartRateOk = (v) => v === null || (isRecord(v) && ['average', 'max', 'min', 'samples'].every((k) => absent(v[k]) || Number.isFinite(v[k])));

const SESSION_FIELDS = [
  ['id', (v) => absent(v) || v === null || text(v) || Number.isFinite(v), 'the id is neither text nor a number'],
  ['started', duration, 'the start time is not a time'],
  ['ended', optional(duration), 'the end time is not a time'],
  ['total', optional(duration), 'the total time is not a number of milliseconds'],
  ['active', optional(duration), 'the active time is not a number of milliseconds'],
  ['rest', optional(duration), 'the rest time is not a number of milliseconds'],
  ['planned', optional(count), 'the number of planned exercises is not a whole number'],
  ['rounds', optional(count), 'the number of main rounds is not a whole number'],
  ['config', optional((v) => isRecord(v) && optional(text)(v.preset)), 'the plan is not a plan record with its name as text'],
  ['phasePlanned', optional((v) => Array.isArray(v) && v.every(count)), 'the planned exercises per stage are not whole numbers'],
  ['planSummary', optional((v) => Array.isArray(v) && v.every((e) => isRecord(e) && count(e.si) && count(e.r) && text(e.name) && text(e.target))), 'the plan list is not a list of exercises with their names and targets as text'],
  ['heartRate', optional(heartRateOk), 'the heart-rate summary is not numbers'],
  ['difficulty', optional(oneOf('', 'easy', 'moderate', 'hard')), 'the difficulty is not one of easy, moderate or hard'],
  ['records', Array.isArray, 'the exercise results are not a list'],
];
const RESULT_FIELDS = [
  ['name', text, 'the exercise name is not text'],
  ['ms', duration, 'the active time is not a number of milliseconds'],
  ['status', optional(oneOf('Finished', 'Skipped', 'Partial')), 'the status is not Finished, Skipped or Partial'],
  ['stage', optional(text), 'the stage is not text'],
  ['target', optional(text), 'the target is not text'],
  ['index', optional(count), 'the plan position is not a whole number'],
  ['round', optional((v) => Number.isInteger(v) && v >= 1), 'the round is not a whole number from 1'],
  ['reps', optional(count), 'the repetitions are not a whole number'],
  ['completionSource', optional(oneOf('manual', 'camera', 'voice', 'timer')), 'the completion source is not manual, camera, voice or timer'],
  ['heartRate', optional(heartRateOk), 'the heart-rate summary is not numbers'],
];

// What is wrong with one record, or null.
export function sessionProblem(r) {
  if (!isRecord(r)) return 'is not a session record';
  for (const [field, ok, problem] of SESSION_FIELDS) if (!ok(r[field])) return problem;
  for (const [j, x] of r.records.entries()) {
    if (!isRecord(x)) return `result ${j + 1} is not a record`;
    for (const [field, ok, problem] of RESULT_FIELDS) if (!ok(x[field])) return `${problem} (result ${j + 1})`;
  }
  return null;
}

function checkHistory(value) {
  if (value.includes('<') || value.includes('>')) fail('History contains unsupported markup');
  const list = parse(value, 'The workout history in this backup is damaged (not valid JSON).');
  if (!Array.isArray(list)) fail('The workout history in this backup is not a list of sessions.');
  for (const [i, r] of list.entries()) {
    const problem = sessionProblem(r);
    if (problem) fail(`Session ${i + 1}: ${problem}`);
  }
  return list;
}

// Checks a chosen file in order; returns { entries, history } to store
// (history: the parsed sessions, or null when the file holds none), or
// { error } with the first thing wrong, in words. Nothing is written here.
export function checkBackup(text, size) {
  try {
    if (size > BACKUP_LIMIT) fail('Backup too large (more than 20 MiB)');
    const backup = parse(text, 'This file is not a complete backup: it is cut short or damaged (not valid JSON).');
    if (!isRecord(backup)) fail('This file is not a studio backup.');
    if (absent(backup.format)) fail('This backup is from an older version of the studio (it names no format) and cannot be restored here.');
    if (backup.format !== BACKUP_FORMAT) fail(`This backup has an unknown format (${JSON.stringify(backup.format).slice(0, 60)}), perhaps from a newer version of the studio.`);
    if (!isRecord(backup.data)) fail('This backup holds no data.');
    const entries = Object.entries(backup.data);
    let history = null;
    for (const [key, value] of entries) {
      if (!isBackupKey(key)) fail(`Invalid setting: ${JSON.stringify(key).slice(0, 60)} is not kept in a backup`);
      if (typeof value !== 'string') fail(`Invalid setting: ${key} is not stored text`);
      if (key === KEYS.history) history = checkHistory(value);
      else parse(value, `Invalid setting: ${key} is damaged (not valid JSON)`);
    }
    return { entries: entries.filter(([key]) => key !== KEYS.history), history };
  } catch (err) {
    if (err instanceof RestoreError) return { error: err.message };
    return { error: String(err?.message ?? err) };
  }
}
