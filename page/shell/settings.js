// The settings page: a modal dialog covering the window. Sections register
// nothing here; they listen to 'settings-opened' / 'settings-closed' when
// they need to refresh what they show.
import { keepFocusInside, rememberFocus } from './focus-trap.js';
import { emit } from './hooks.js';
import { $ } from './util.js';

const dialog = () => $('settingsPage');

export const isSettingsOpen = () => Boolean(dialog()?.open);

export function openSettings() {
  emit('settings-opened');
  const d = dialog();
  if (!d || d.open) return;
  d.addEventListener('close', rememberFocus(), { once: true });
  d.showModal();
  $('closeSettings')?.focus();
}

export function closeSettings() {
  if (isSettingsOpen()) dialog().close();
}

export function initSettings() {
  for (const id of ['navSettings', 'homeSettings', 'openCoachSettings']) {
    $(id)?.addEventListener('click', openSettings);
  }
  $('closeSettings')?.addEventListener('click', closeSettings);
  // Fires for "Done ×", Escape and closeSettings() alike.
  dialog()?.addEventListener('close', () => emit('settings-closed'));
  if (dialog()) keepFocusInside(dialog());
}
