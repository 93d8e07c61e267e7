// Figures over the history for the calendar and the analytics screen: local
// date keys, the schedule, the month grid, the eight tiles, the activity
// chart, personal records, the exercise breakdown and the adaptive plan
// suggestion. They read the records' summaries (`summarize` of
// history-store.js), never whole records. No DOM. Grouping by day always
// uses local dates.
import { finiteOr0, fmt, isRecord, percent } from '../shell/util.js';
import { planNames } from './plans.js';

const two = (n) => String(n).padStart(2, '0');
const finishedReps = (r) => r.exercises.reduce((s, [, , reps]) => s + reps, 0);

// The local calendar date of a Date (never UTC): "2025-03-09".
export const dateKey = (date) => `${String(date.getFullYear()).padStart(4, '0')}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;

const SCHEDULE_PLANS = ['easy', 'standard', 'advanced', 'custom', 'rest'];

// A schedule entry from its stored value; a bare plan text is read as
// { plan }. Anything else is no entry.
export function scheduleEntry(value) {
  if (typeof value === 'string' && value) return { plan: value };
  if (isRecord(value) && typeof value.plan === 'string' && value.plan) return value;
  return null;
}

export function scheduleFrom(stored) {
  const schedule = {};
  if (!isRecord(stored)) return schedule;
  for (const [key, value] of Object.entries(stored)) {
    const entry = scheduleEntry(value);
    if (entry && key !== '__proto__') schedule[key] = entry;
  }
  return schedule;
}

// The display name of a scheduled plan; any unknown key reads "Custom".
export const scheduledName = (plan) => (SCHEDULE_PLANS.includes(plan) ? planNames[plan] : planNames.custom);

// The month's cells: empty cells first so weeks begin on Monday, then one
// per day with its date key.
export function monthCells(first) {
  const year = first.getFullYear();
  const month = first.getMonth();
  const blanks = (new Date(year, month, 1).getDay() + 6) % 7;
  const days = new Date(year, month + 1, 0).getDate();
  const cells = Array.from({ length: blanks }, () => null);
  for (let d = 1; d <= days; d++) cells.push({ day: d, key: dateKey(new Date(year, month, d)) });
  return cells;
}

// Sessions started per local date.
export function savedPerDay(history) {
  const counts = {};
  for (const r of history) {
    if (!Number.isFinite(r?.started)) continue;
    const key = dateKey(new Date(r.started));
    counts[key] = (counts[key] ?? 0) + 1;
  }
  return counts;
}

export const inPeriod = (history, days, now) => history.filter((r) => Number.isFinite(r?.started) && r.started >= now - days * 86400000);

export function tiles(period) {
  const finished = period.reduce((s, r) => s + r.finished, 0);
  const withHr = period.filter((r) => r.heartRate && typeof r.heartRate === 'object' && finiteOr0(r.heartRate.samples) > 0);
  const samples = withHr.reduce((s, r) => s + finiteOr0(r.heartRate.samples), 0);
  const weighted = withHr.reduce((s, r) => s + finiteOr0(r.heartRate.average) * finiteOr0(r.heartRate.samples), 0);
  return [
    ['Saved sessions', String(period.length)],
    ['Active training', fmt(period.reduce((s, r) => s + finiteOr0(r.active), 0))],
    ['Completed sets', String(finished)],
    ['Logged repetitions', String(period.reduce((s, r) => s + finishedReps(r), 0))],
    ['Completion', `${percent(finished, period.reduce((s, r) => s + finiteOr0(r.planned), 0))}%`],
    ['Workout days', String(new Set(period.map((r) => dateKey(new Date(r.started)))).size)],
    ['Avg. recorded BPM', withHr.length ? String(Math.round(weighted / samples)) : '—'],
    ['Peak recorded BPM', withHr.length ? String(Math.max(...withHr.map((r) => finiteOr0(r.heartRate.max)))) : '—'],
  ];
}

// Active time per local start date, the last 30 dates, oldest first.
export function activityChart(period) {
  const perDay = new Map();
  for (const r of period) {
    const key = dateKey(new Date(r.started));
    perDay.set(key, (perDay.get(key) ?? 0) + finiteOr0(r.active));
  }
  const days = [...perDay.keys()].sort().slice(-30);
  const largest = Math.max(1, ...days.map((d) => perDay.get(d)));
  return days.map((key) => ({ key, ms: perDay.get(key), share: perDay.get(key) / largest, time: fmt(perDay.get(key)) }));
}

export function personalRecords(history) {
  let full = 0;
  let plank = 0;
  let reps = 0;
  let longest = 0;
  for (const r of history) {
    if (finiteOr0(r.planned) > 0 && r.finished === finiteOr0(r.planned)) full += 1;
    plank = Math.max(plank, r.plankMs);
    reps = Math.max(reps, r.reps);
    longest = Math.max(longest, finiteOr0(r.active));
  }
  return [
    ['Fully completed sessions', String(full)],
    ['Longest recorded plank', fmt(plank)],
    ['Most tracked reps in one session', String(reps)],
    ['Longest active session', fmt(longest)],
  ];
}

// Finished results of the period by exercise, most sets first; equal counts
// keep the order of first appearance (newest session first).
export function exerciseBreakdown(period) {
  const byName = new Map();
  for (const [name, sets, reps, ms] of period.flatMap((r) => r.exercises)) {
    const row = byName.get(name) ?? { name, sets: 0, reps: 0, ms: 0 };
    row.sets += sets;
    row.reps += reps;
    row.ms += ms;
    byName.set(name, row);
  }
  return [...byName.values()]
    .sort((a, b) => b.sets - a.sets)
    .map((row) => ({ name: String(row.name), text: `${row.sets} sets · ${row.reps} logged reps · ${fmt(row.ms)}` }));
}

const LEVELS = ['easy', 'standard', 'advanced'];

// The plan suggestion from the three newest records.
export function adaptiveAdvice(history) {
  const three = history.slice(0, 3);
  if (three.length < 3) return { text: 'Log a few workouts and rate their difficulty to get a personalized suggestion.', suggested: null };
  const preset = three[0].preset;
  const alike = three.every((r) => r.preset === preset);
  const level = LEVELS.indexOf(preset);
  const wellDone = (r) => finiteOr0(r.planned) > 0 && r.finished / finiteOr0(r.planned) >= 0.9;
  if (alike && (level === 0 || level === 1) && three.every((r) => r.difficulty === 'easy' && wellDone(r))) {
    const next = LEVELS[level + 1];
    return { text: `Three well-completed sessions rated easy. If recovered, consider ${planNames[next]}.`, suggested: next };
  }
  if (alike && (level === 1 || level === 2) && three.filter((r) => r.difficulty === 'hard').length >= 2) {
    const below = LEVELS[level - 1];
    return { text: `Recent sessions were rated hard. Consider ${planNames[below]} or extra recovery.`, suggested: below };
  }
  return { text: 'Keep your current plan while building consistency. Take recovery days as needed.', suggested: null };
}
