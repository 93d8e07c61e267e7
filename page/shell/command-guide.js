// The voice command guide: a modal dialog listing what can be said. Opened
// from the home, training, history and settings screens and by the voice
// command that shows it; closed by its button, Escape, the voice command
// that hides it, and when streaming mode starts (a stream never shows it).
import { on } from './hooks.js';
import { $ } from './util.js';
import './command-guide.css';

const dialog = () => $('commandGuide');

export const isCommandGuideOpen = () => Boolean(dialog()?.open);

export function openCommandGuide() {
  const d = dialog();
  if (!d || d.open) return;
  d.showModal();
  $('closeCommands')?.focus();
}

export function closeCommandGuide() {
  if (isCommandGuideOpen()) dialog().close();
}

// Tab and Shift+Tab wrap around inside the open dialog instead of leaving
// the page for the browser's own controls.
function keepFocusInside(d) {
  d.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab') return;
    const items = [...d.querySelectorAll('button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])')].filter(
      (x) => !x.disabled && x.getClientRects().length > 0,
    );
    if (!items.length) return;
    const first = items[0];
    const last = items[items.length - 1];
    const at = document.activeElement;
    if (event.shiftKey ? at === first || !d.contains(at) : at === last || !d.contains(at)) {
      event.preventDefault();
      (event.shiftKey ? last : first).focus();
    }
  });
}

export function initCommandGuide() {
  if (dialog()) keepFocusInside(dialog());
  for (const id of ['openCommands', 'settingsCommands', 'homeCommands', 'historyCommands']) {
    $(id)?.addEventListener('click', openCommandGuide);
  }
  $('closeCommands')?.addEventListener('click', closeCommandGuide);
  on('stream-changed', ({ on: streaming }) => {
    if (streaming) closeCommandGuide();
  });
}
