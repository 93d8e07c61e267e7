// Backup and restore in Settings. A restore writes nothing unless every
// check passed and the user confirmed; then the page reloads so every part
// reads its state afresh, and says what was restored.
import { showNotice } from '../shell/save-notice.js';
import { KEYS, read, remove, write } from '../shell/storage.js';
import { $ } from '../shell/util.js';
import { dateKey } from './analytics.js';
import { BACKUP_LIMIT, backupText, buildBackup, checkBackup, studioKeys } from './backup.js';
import { allRecords, replaceHistory } from './history-store.js';
import { download } from './history.js';
import { getSession } from './session.js';
import { resumeSession } from './session-state.js';

function storedKeys() {
  const keys = [];
  for (let i = 0; i < localStorage.length; i++) keys.push(localStorage.key(i));
  return keys;
}

// The history goes into the file as the text of its list, under its key.
async function exportBackup() {
  try {
    const records = await allRecords();
    const keys = studioKeys([KEYS.history, ...storedKeys()]);
    const text = (k) => (k === KEYS.history ? (records.length ? JSON.stringify(records) : null) : localStorage.getItem(k));
    const backup = buildBackup(keys.map((k) => [k, text(k)]), Date.now());
    download(backupText(backup), 'application/json', `Kinovent-backup-${dateKey(new Date())}.json`);
    $('backupStatus').textContent = 'Backup exported.';
  } catch (err) {
    $('backupStatus').textContent = `Backup failed: ${err.message}`;
  }
}

// An open session, or a stored one that could be resumed (here or in another
// window). A stored copy that cannot be resumed is no session to the rest of
// the page (home offers "Start new session"), so it does not stop a restore.
function unfinishedSession() {
  return Boolean(getSession()) || resumeSession(read(KEYS.active, null)) !== null;
}

// Puts back the texts of before (a restore that could not finish).
function putBackTexts(before) {
  for (const [key, value] of before) {
    try {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
    } catch {
      // nothing more can be done; the caller's message tells the user
    }
  }
}

async function restoreFrom(file) {
  const status = $('backupStatus');
  const text = file.size > BACKUP_LIMIT ? '' : await file.text();
  const result = checkBackup(text, file.size);
  if (result.error) {
    status.textContent = `Restore failed: ${result.error}`;
    return;
  }
  if (!window.confirm('Replace saved history and settings with this backup? Export your current data first if needed.')) return;
  // All or nothing: the settings first, put back when they or the history
  // fail; the history is written in one transaction.
  const before = result.entries.map(([key]) => [key, localStorage.getItem(key)]);
  try {
    for (const [key, value] of result.entries) localStorage.setItem(key, value);
    if (result.history) await replaceHistory(result.history);
  } catch (err) {
    putBackTexts(before);
    status.textContent = `Restore failed: the browser did not store it (${err.message}). Nothing was changed.`;
    return;
  }
  if (result.history) remove(KEYS.history);
  write(KEYS.restored, { sessions: result.history?.length ?? null, settings: result.entries.length });
  location.reload();
}

// After the reload of a restore: what it wrote.
function sayWhatWasRestored() {
  const note = read(KEYS.restored, null);
  if (note === null) return;
  remove(KEYS.restored);
  const n = (count, one, many) => `${count.toLocaleString('en-US')} ${count === 1 ? one : many}`;
  const settings = n(Number(note.settings) || 0, 'setting', 'settings');
  showNotice(
    Number.isInteger(note.sessions)
      ? `Backup restored: ${n(note.sessions, 'workout', 'workouts')} and ${settings}.`
      : `Backup restored: ${settings}; the workout history was kept as it was.`,
  );
}

export function initBackup() {
  sayWhatWasRestored();
  $('studioBackup').addEventListener('click', exportBackup);
  $('studioRestore').addEventListener('click', () => {
    if (unfinishedSession()) {
      $('backupStatus').textContent = 'End or save the unfinished session before restoring.';
      return;
    }
    $('studioBackupFile').click();
  });
  $('studioBackupFile').addEventListener('change', async () => {
    const input = $('studioBackupFile');
    const file = input.files?.[0];
    try {
      if (file) await restoreFrom(file);
    } catch (err) {
      $('backupStatus').textContent = `Restore failed: ${err.message}`;
    } finally {
      input.value = '';
    }
  });
}
