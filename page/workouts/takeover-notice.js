// The notice for an unfinished session that belongs to another studio
// window (session-owner.js): shown where this window would have opened it,
// and in the window that lost it to another. "Take over here" moves the
// session to this window.
import { $ } from '../shell/util.js';
import './takeover-notice.css';

export const OPEN_ELSEWHERE = 'This session is open in another studio window.';
export const TAKEN_OVER = 'Another studio window took this session over. This window no longer saves it.';

export function showTakeoverNotice(text) {
  const dialog = $('sessionElsewhere');
  $('sessionElsewhereText').textContent = text;
  if (!dialog.open) dialog.showModal();
}

export function closeTakeoverNotice() {
  const dialog = $('sessionElsewhere');
  if (dialog.open) dialog.close();
}

// takeOver: claims the session for this window and opens it.
export function initTakeoverNotice(takeOver) {
  $('takeOverSession').addEventListener('click', () => {
    closeTakeoverNotice();
    takeOver();
  });
  $('closeSessionElsewhere').addEventListener('click', closeTakeoverNotice);
}
