// The confirmation a command of the table marked `confirmed` (ending the
// whole workout) waits for: the box of the live panel, answered by voice
// (confirm, cancel) or its buttons within 20 s. A later session command, a
// passed deadline or a gone session drops it.
import { on } from '../shell/hooks.js';
import { $, passFocus } from '../shell/util.js';
import { getSession } from '../workouts/session.js';
import { CONFIRM_MS } from './speech-steps.js';
import { setVoiceStatus, voiceStatusText } from './voice-recognizer.js';

let pending = null; // {run, deadline}
const AWAITING = 'Awaiting confirmation to end workout';

// Waits for a confirmation of run, replacing one that waits already.
export function askToConfirm(run) {
  pending = { run, deadline: Date.now() + CONFIRM_MS };
  $('voiceConfirmText').textContent = 'End entire workout? Say “confirm” or “cancel”.';
  $('voiceConfirmBox').hidden = false;
  setVoiceStatus(AWAITING);
}

export function clearPending() {
  pending = null;
  // A keyboard user who answered in the box stays in the voice panel.
  for (const id of ['voiceConfirmYes', 'voiceConfirmNo']) passFocus($(id), $('openCommands'));
  $('voiceConfirmBox').hidden = true;
}

// A confirmation given up without a word (its Cancel button, the deadline)
// must not leave the voice status saying it is still awaited.
function dropPending() {
  if (pending === null) return;
  clearPending();
  if (voiceStatusText() === AWAITING) setVoiceStatus('Ending cancelled');
}

// Runs the confirmed command when it is still due; false when nothing was.
export function confirmPending() {
  const due = pending !== null && getSession() !== null && Date.now() <= pending.deadline;
  const run = pending?.run;
  clearPending();
  if (due) run();
  return due;
}

// Called by the page's status timer.
function checkPending() {
  if (pending !== null && (Date.now() > pending.deadline || getSession() === null)) dropPending();
}

export function initVoiceConfirm() {
  $('voiceConfirmYes').addEventListener('click', confirmPending);
  $('voiceConfirmNo').addEventListener('click', dropPending);
  on('session-ended', clearPending);
  setInterval(checkPending, 200);
}
