// The calendar screen: a month grid with weeks from Monday, the plan
// scheduled per local date, saved-session counts, and the day panel that
// saves a plan for the day or loads it as the current plan. Scheduled plans
// never start anything by themselves.
import { setScreenOpener, studioNavigate } from '../shell/navigation.js';
import { isScreenVisible, screen } from '../shell/screens.js';
import { KEYS, onOtherWindowChange, read, write } from '../shell/storage.js';
import { SAVE_FAILED } from '../shell/save-notice.js';
import { onSingleClick } from '../shell/single-click.js';
import { $, button, el } from '../shell/util.js';
import { dateKey, monthCells, savedPerDay, scheduleFrom, scheduledName } from './analytics.js';
import { history } from './history-store.js';
import { on } from '../shell/hooks.js';
import { applyPreset, config, useCustomPlan } from './plans.js';
import './calendar.css';

export const studioSchedule = {};
let studioMonth = null;
let studioSelected = '';

function loadSchedule() {
  const loaded = scheduleFrom(read(KEYS.calendar, {}));
  for (const day of Object.keys(studioSchedule)) delete studioSchedule[day];
  Object.assign(studioSchedule, loaded);
}

const firstOfMonth = (d) => new Date(d.getFullYear(), d.getMonth(), 1);

export function studioCalendar() {
  const today = dateKey(new Date());
  $('calMonth').textContent = studioMonth.toLocaleDateString(undefined, { month: 'long', year: 'numeric' });
  const grid = $('calGrid');
  grid.replaceChildren();
  for (const name of ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']) grid.append(el('div', name, 'calhead'));
  const counts = savedPerDay(history);
  for (const cell of monthCells(studioMonth)) {
    if (!cell) {
      grid.append(el('div', null, 'calblank'));
      continue;
    }
    const day = button(
      null,
      () => {
        studioSelected = cell.key;
        studioCalendar();
        // The grid is drawn anew: the focus stays on the chosen day.
        $('calGrid').querySelector(`[data-date="${cell.key}"]`).focus();
      },
      'calday',
    );
    day.dataset.date = cell.key;
    day.classList.toggle('selected', cell.key === studioSelected);
    day.classList.toggle('today', cell.key === today);
    day.append(el('strong', String(cell.day)));
    const entry = studioSchedule[cell.key];
    if (entry) day.append(el('span', scheduledName(entry.plan), 'calplan'));
    if (counts[cell.key]) day.append(el('span', `✓ ${counts[cell.key]} saved`, 'calsaved'));
    grid.append(day);
  }
  $('calDayTitle').textContent = studioSelected;
  const entry = studioSchedule[studioSelected];
  const select = $('calPlan');
  select.value = entry && [...select.options].some((o) => o.value === entry.plan) ? entry.plan : '';
  const count = counts[studioSelected] ?? 0;
  $('calDetail').textContent = `${count} saved workout${count === 1 ? '' : 's'} on this day.`;
  $('calStatus').textContent = '';
}

function saveDay() {
  const plan = $('calPlan').value;
  loadSchedule(); // change only this day of what is stored: another window may have saved others
  if (!plan) delete studioSchedule[studioSelected];
  else studioSchedule[studioSelected] = plan === 'custom' ? { plan, config: structuredClone(config) } : { plan };
  const saved = write(KEYS.calendar, studioSchedule); // a failed write keeps the entry for this visit
  studioCalendar();
  if (!saved) $('calStatus').textContent = SAVE_FAILED;
}

function loadPlan() {
  const plan = $('calPlan').value;
  if (!plan || plan === 'rest') {
    $('calStatus').textContent = 'Select a training plan first.';
    return;
  }
  const stored = studioSchedule[studioSelected]?.config;
  if (plan === 'custom' && stored && typeof stored === 'object') {
    useCustomPlan(stored);
  } else {
    applyPreset(plan);
  }
  studioNavigate('plan');
}

export function initCalendar() {
  loadSchedule();
  studioMonth = firstOfMonth(new Date());
  studioSelected = dateKey(new Date());
  setScreenOpener('calendar', () => {
    screen('calendar');
    studioCalendar();
  });
  $('calPrev').addEventListener('click', () => {
    studioMonth = new Date(studioMonth.getFullYear(), studioMonth.getMonth() - 1, 1);
    studioCalendar();
  });
  $('calNext').addEventListener('click', () => {
    studioMonth = new Date(studioMonth.getFullYear(), studioMonth.getMonth() + 1, 1);
    studioCalendar();
  });
  $('calToday').addEventListener('click', () => {
    studioMonth = firstOfMonth(new Date());
    studioSelected = dateKey(new Date());
    studioCalendar();
  });
  $('calSave').addEventListener('click', saveDay);
  // "Load plan" opens home: the second click of a double click would land
  // on whatever stands there, such as another plan card.
  onSingleClick($('calLoad'), loadPlan);
  const redraw = () => {
    if (isScreenVisible('calendar')) studioCalendar();
  };
  onOtherWindowChange([KEYS.calendar], () => {
    loadSchedule();
    redraw();
  });
  on('history-changed', redraw);
}
