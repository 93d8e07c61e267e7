// Backup and restore in Settings. A restore writes nothing unless every
// check passed and the user confirmed; then the page reloads so every part
// reads its state afresh.
import { KEYS, read } from '../shell/storage.js';
import { $ } from '../shell/util.js';
import { dateKey } from './analytics.js';
import { backupText, buildBackup, checkBackup, studioKeys } from './backup.js';
import { download } from './history.js';
import { getSession } from './session.js';
import { resumeSession } from './session-state.js';

function storedKeys() {
  const keys = [];
  for (let i = 0; i < localStorage.length; i++) keys.push(localStorage.key(i));
  return keys;
}

function exportBackup() {
  try {
    const keys = studioKeys(storedKeys());
    const backup = buildBackup(keys.map((k) => [k, localStorage.getItem(k)]), Date.now());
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

async function restoreFrom(file) {
  const status = $('backupStatus');
  const text = file.size > 20 * 1024 * 1024 ? '' : await file.text();
  const result = checkBackup(text, file.size);
  if (result.error) {
    status.textContent = `Restore failed: ${result.error}`;
    return;
  }
  if (!window.confirm('Replace saved history and settings with this backup? Export your current data first if needed.')) return;
  // A write that fails half way (storage full) puts the earlier texts back,
  // so a restore is all or nothing.
  const before = result.entries.map(([key]) => [key, localStorage.getItem(key)]);
  try {
    for (const [key, value] of result.entries) localStorage.setItem(key, value);
  } catch (err) {
    for (const [key, value] of before) {
      try {
        if (value === null) localStorage.removeItem(key);
        else localStorage.setItem(key, value);
      } catch {
        // nothing more can be done; the message below tells the user
      }
    }
    status.textContent = `Restore failed: ${err.message}`;
    return;
  }
  location.reload();
}

export function initBackup() {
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
