// The voice command guide: a modal dialog listing what can be said. Opened
// from the home, training, history and settings screens and by the voice
// command that shows it; closed by its button, Escape, the voice command
// that hides it, and when streaming mode starts (a stream never shows it).
// Its cards are those of the voice command table.
import { GUIDE_CARDS, guideLine } from './voice-commands.js';
import { keepFocusInside, rememberFocus } from '../shell/focus-trap.js';
import { on } from '../shell/hooks.js';
import { $, el, holder } from '../shell/util.js';
import './command-guide.css';

const dialog = () => $('commandGuide');

export const isCommandGuideOpen = () => Boolean(dialog()?.open);

export function openCommandGuide() {
  const d = dialog();
  if (!d || d.open) return;
  d.addEventListener('close', rememberFocus(), { once: true });
  d.showModal();
  $('closeCommands')?.focus();
}

export function closeCommandGuide() {
  if (isCommandGuideOpen()) dialog().close();
}

function fillCards(grid) {
  for (const card of GUIDE_CARDS) {
    grid.append(holder('div', 'guidecard', el('p', card.heading, 'eyebrow'), el('h3', card.title), el('p', guideLine(card), 'examples')));
  }
}

export function initCommandGuide() {
  if (dialog()) {
    fillCards(dialog().querySelector('.guidegrid'));
    keepFocusInside(dialog());
  }
  for (const id of ['openCommands', 'settingsCommands', 'homeCommands', 'historyCommands']) {
    $(id)?.addEventListener('click', openCommandGuide);
  }
  $('closeCommands')?.addEventListener('click', closeCommandGuide);
  on('stream-changed', ({ on: streaming }) => {
    if (streaming) closeCommandGuide();
  });
}
