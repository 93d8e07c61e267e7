// Saves that have no status line of their own (plan, preferences, timer
// options) say so here when the browser refused to store them, so a change
// never looks kept when it was not. It is a manual popover: shown again it
// comes to the top layer, above an open settings dialog.
import { on } from './hooks.js';
import { $ } from './util.js';
import './save-notice.css';

export const SAVE_FAILED = 'Could not save: browser storage is unavailable.';
const SHOWN_MS = 8000;
let hideTimer = 0;

function hide() {
  clearTimeout(hideTimer);
  const box = $('saveNotice');
  if (box.matches(':popover-open')) box.hidePopover();
}

// Shows text for a while; the backup restore also says here what it
// restored, after its reload.
export function showNotice(text) {
  const box = $('saveNotice');
  hide();
  box.textContent = text;
  box.showPopover();
  hideTimer = setTimeout(hide, SHOWN_MS);
}

// Returns ok, after telling the user when it is false.
export function reportSave(ok) {
  if (!ok) showNotice(SAVE_FAILED);
  return ok;
}

export function initSaveNotice() {
  for (const hook of ['config-changed', 'prefs-changed']) on(hook, ({ saved }) => reportSave(saved !== false));
}
