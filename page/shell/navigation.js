// Navigation with its side effects: the header buttons, voice navigation and
// the calendar/analytics buttons all go through studioNavigate().
//
// How a screen is opened belongs to the module that owns it: it registers an
// opener with setScreenOpener(). A screen without an opener is just shown.
import { emit } from './hooks.js';
import { SCREEN_NAMES, SCREENS, screen } from './screens.js';
import { sessionOpen } from './session-link.js';
import { isStreaming, studioSetStream } from './stream.js';
import { $ } from './util.js';

const openers = new Map();

// A later registration replaces an earlier one. The training screen
// registers 'session' (open the session, else home).
export function setScreenOpener(name, open) {
  if (!SCREEN_NAMES.includes(name)) throw new Error(`unknown screen "${name}"`);
  openers.set(name, open);
}

export function studioNavigate(page) {
  if (!SCREEN_NAMES.includes(page)) return;
  emit('navigate', { page }); // the session engine pauses a running exercise when leaving
  if (isStreaming()) studioSetStream(false);
  const open = openers.get(page);
  if (open) open();
  else screen(page);
}

export function initNavigation() {
  for (const s of SCREENS) $(s.nav)?.addEventListener('click', () => studioNavigate(s.name));
  // "New session" on the history screen: back to a running session without
  // pausing it, else home.
  $('newSession')?.addEventListener('click', () => {
    if (sessionOpen()) screen('session');
    else (openers.get('plan') ?? (() => screen('plan')))();
  });
}
