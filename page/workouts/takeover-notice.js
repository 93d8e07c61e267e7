// The notice for an unfinished session that belongs to another studio
// window (session-owner.js): shown where this window would have opened it,
// and in the window that lost it to another. "Take over here" moves the
// session to this window. The session engine says when (session-elsewhere).
import { on } from '../shell/hooks.js';
import { studioNavigate } from '../shell/navigation.js';
import { KEYS, onOtherWindowChange } from '../shell/storage.js';
import { $ } from '../shell/util.js';
import { getSession, sessionStored, takeOverSession } from './session.js';
import './takeover-notice.css';

export const OPEN_ELSEWHERE = 'This session is open in another studio window.';
const TAKEN_OVER = 'Another studio window took this session over. This window no longer saves it.';

function showTakeoverNotice(text) {
  const dialog = $('sessionElsewhere');
  $('sessionElsewhereText').textContent = text;
  if (!dialog.open) dialog.showModal();
}

function closeTakeoverNotice() {
  const dialog = $('sessionElsewhere');
  if (dialog.open) dialog.close();
}

export function initTakeoverNotice() {
  $('takeOverSession').addEventListener('click', () => {
    closeTakeoverNotice();
    takeOverSession();
  });
  $('closeSessionElsewhere').addEventListener('click', closeTakeoverNotice);
  // A window that lost the session leaves the training screen for home.
  on('session-elsewhere', ({ takenOver, shown }) => {
    if (takenOver && shown) studioNavigate('plan');
    showTakeoverNotice(takenOver ? TAKEN_OVER : OPEN_ELSEWHERE);
  });
  // The other window ended the session: there is nothing left to take over.
  onOtherWindowChange([KEYS.active], () => {
    if (!getSession() && !sessionStored()) closeTakeoverNotice();
  });
}
