// Streaming mode: a layout for showing the workout on a stream, without
// navigation or settings. Only allowed while a session is open and its
// screen is visible.
import { emit, on } from './hooks.js';
import { isScreenVisible } from './screens.js';
import { sessionOpen } from './session-link.js';
import { onSingleClick } from './single-click.js';
import { closeSettings } from './settings.js';
import { $ } from './util.js';

let streaming = false;
export const isStreaming = () => streaming;

// Returns true when done, false when refused (nothing changes then).
export function studioSetStream(on) {
  const want = Boolean(on);
  if (want && !(sessionOpen() && isScreenVisible('session'))) return false;
  streaming = want;
  document.documentElement.classList.toggle('studio-stream', want);
  if (want) closeSettings();
  const toggle = $('streamToggle');
  if (toggle) toggle.textContent = want ? 'Exit streaming mode' : 'Streaming mode';
  // The layout hides the navigation, the queue and the demonstration's
  // controls (closed Settings gives the focus back to its hidden button):
  // a control that held the keyboard focus passes it to the toggle.
  const at = document.activeElement;
  if (want && at && at !== document.body && at.getClientRects().length === 0) toggle?.focus();
  emit('stream-changed', { on: want });
  return true;
}

export function initStream() {
  onSingleClick($('streamToggle'), () => studioSetStream(!streaming));
  // Streaming mode shows a session: it ends before the session does.
  on('session-closing', () => {
    if (streaming) studioSetStream(false);
  });
}
