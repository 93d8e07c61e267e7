// The five screens: exactly one is visible, the others carry `hidden`.
import { emit } from './hooks.js';
import { closeSettings } from './settings.js';
import { $ } from './util.js';

export const SCREENS = Object.freeze([
  { name: 'plan', nav: 'navHome' },
  { name: 'session', nav: 'navPlan' },
  { name: 'calendar', nav: 'navCalendar' },
  { name: 'analytics', nav: 'navAnalytics' },
  { name: 'history', nav: 'navHistory' },
]);
export const SCREEN_NAMES = Object.freeze(SCREENS.map((s) => s.name));

let shown = 'plan';
export const currentScreen = () => shown;
export const isScreenVisible = (name) => shown === name;

// Shows one screen. Listeners of 'screen-change' do what leaving or entering
// a screen requires (camera privacy, training display, motion reset).
export function screen(name) {
  if (!SCREEN_NAMES.includes(name)) return;
  emit('screen-change', { name, from: shown });
  closeSettings();
  for (const s of SCREENS) {
    const section = $(s.name);
    if (section) section.hidden = s.name !== name;
    $(s.nav)?.classList.toggle('active', s.name === name);
  }
  shown = name;
  // Layout rules that depend on the visible screen key on this attribute.
  document.documentElement.dataset.screen = name;
  window.scrollTo(0, 0);
}
