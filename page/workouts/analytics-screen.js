// The analytics screen: range, eight tiles, the activity chart, personal
// records, the exercise breakdown and the adaptive plan suggestion.
import { on } from '../shell/hooks.js';
import { setScreenOpener, studioNavigate } from '../shell/navigation.js';
import { isScreenVisible, screen } from '../shell/screens.js';
import { onSingleClick } from '../shell/single-click.js';
import { $, el, holder, labelled } from '../shell/util.js';
import { activityChart, adaptiveAdvice, exerciseBreakdown, inPeriod, personalRecords, tiles } from './analytics.js';
import { history } from './history-store.js';
import { studioRow } from './history.js';
import { applyPreset } from './plans.js';

let studioSuggested = null;

export function studioAnalytics() {
  const days = Number($('analyticsRange').value) || 30;
  const period = inPeriod(history, days, Date.now());

  $('analyticsStats').replaceChildren(...tiles(period).map(([label, value]) => labelled('figure', label, value)));

  const chart = $('analyticsChart');
  chart.replaceChildren();
  const rows = activityChart(period);
  if (!rows.length) chart.append(el('p', 'No workouts recorded in this period.', 'hint'));
  for (const row of rows) {
    const fill = el('span');
    fill.style.width = `${(row.share * 100).toFixed(1)}%`;
    chart.append(holder('div', 'chartrow', el('span', row.key), holder('div', 'chartbar', fill), el('span', row.time)));
  }

  const records = $('personalRecords');
  records.replaceChildren();
  for (const [label, value] of personalRecords(history)) studioRow(records, label, value);

  const exercises = $('analyticsExercises');
  exercises.replaceChildren();
  const breakdown = exerciseBreakdown(period);
  if (!breakdown.length) exercises.append(el('p', 'No completed sets yet.', 'hint'));
  for (const row of breakdown) studioRow(exercises, row.name, row.text);

  const advice = adaptiveAdvice(history);
  studioSuggested = advice.suggested;
  $('adaptiveAdvice').textContent = advice.text;
  $('applySuggestion').hidden = !studioSuggested;
}

export function initAnalytics() {
  setScreenOpener('analytics', () => {
    screen('analytics');
    studioAnalytics();
  });
  $('analyticsRange').addEventListener('change', studioAnalytics);
  on('history-changed', () => {
    if (isScreenVisible('analytics')) studioAnalytics();
  });
  // It opens home, where the second click of a double click would land on
  // whatever stands there, such as another plan card.
  onSingleClick($('applySuggestion'), () => {
    if (!studioSuggested) return;
    applyPreset(studioSuggested);
    studioNavigate('plan');
  });
}
