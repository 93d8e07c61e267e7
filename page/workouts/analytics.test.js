// Runs with a zone far from UTC so local dates and UTC dates differ around
// midnight; the zone is set before any date is made.
process.env.TZ = 'Europe/Berlin';
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { activityChart, adaptiveAdvice, dateKey, exerciseBreakdown, inPeriod, monthCells, personalRecords, savedPerDay, scheduleFrom, scheduledName, tiles } from './analytics.js';
import { summarize } from './history-store.js';

const local = (y, m, d, h = 12, min = 0) => new Date(y, m - 1, d, h, min).getTime();
const fin = (name, ms, reps = 0) => ({ name, ms, reps, status: 'Finished' });

describe('local dates', () => {
  test('a session at 00:30 local time counts for that local date', () => {
    const t = local(2025, 3, 10, 0, 30);
    assert.equal(new Date(t).toISOString().slice(0, 10), '2025-03-09', 'still the 9th in UTC');
    assert.equal(dateKey(new Date(t)), '2025-03-10');
    const late = local(2025, 3, 9, 23, 59);
    assert.equal(dateKey(new Date(late)), '2025-03-09');
    const history = [{ started: late, active: 1000, records: [] }, { started: t, active: 2000, records: [] }].map(summarize);
    assert.deepEqual(savedPerDay(history), { '2025-03-09': 1, '2025-03-10': 1 });
    assert.equal(tiles(history).find(([l]) => l === 'Workout days')[1], '2');
    assert.deepEqual(activityChart(history).map((r) => [r.key, r.time]), [['2025-03-09', '00:01'], ['2025-03-10', '00:02']]);
  });

  test('month grid starts weeks on Monday', () => {
    const march = monthCells(new Date(2025, 2, 1)); // 1 March 2025 is a Saturday
    assert.equal(march.filter((c) => c === null).length, 5);
    assert.equal(march.length, 5 + 31);
    assert.deepEqual(march[5], { day: 1, key: '2025-03-01' });
    assert.equal(monthCells(new Date(2024, 6, 1))[0].key, '2024-07-01', 'a Monday has no blanks');
    assert.equal(monthCells(new Date(2024, 8, 1)).filter((c) => c === null).length, 6, 'a Sunday has six');
  });

  test('schedule values: bare texts, records, and damage', () => {
    assert.deepEqual(scheduleFrom({ '2025-03-09': 'easy', '2025-03-10': { plan: 'custom', config: { rounds: 2 } }, x: 5, y: null, z: {} }), {
      '2025-03-09': { plan: 'easy' },
      '2025-03-10': { plan: 'custom', config: { rounds: 2 } },
    });
    assert.deepEqual(scheduleFrom([1]), {});
    assert.deepEqual(['rest', 'standard', 'weird'].map(scheduledName), ['Recovery / rest', 'Standard', 'Custom']);
  });
});

describe('analytics figures', () => {
  const now = local(2025, 3, 31);
  const history = [
    { started: local(2025, 3, 30), active: 600000, planned: 4, heartRate: { average: 120, max: 170, samples: 30 }, records: [fin('Squats', 60000, 25), fin('Plank', 61000), { name: 'Burpees', ms: 5000, reps: 3, status: 'Partial' }] },
    { started: local(2025, 3, 20), active: 900000, planned: 2, heartRate: { average: 100, max: 150, samples: 10 }, records: [fin('Burpees', 30000, 10), fin('Squats', 50000, 20)] },
    { started: local(2025, 1, 1), active: 1200000, planned: 1, records: [fin('Plank', 90000)] },
  ].map(summarize);

  test('eight tiles over the period', () => {
    const period = inPeriod(history, 30, now);
    assert.equal(period.length, 2);
    assert.deepEqual(tiles(period), [
      ['Saved sessions', '2'],
      ['Active training', '25:00'],
      ['Completed sets', '4'],
      ['Logged repetitions', '55'],
      ['Completion', '67%'],
      ['Workout days', '2'],
      ['Avg. recorded BPM', '115'],
      ['Peak recorded BPM', '170'],
    ]);
    assert.deepEqual(tiles([]).slice(6), [['Avg. recorded BPM', '—'], ['Peak recorded BPM', '—']]);
  });

  test('personal records over the whole history, breakdown over the period', () => {
    assert.deepEqual(personalRecords(history), [
      ['Fully completed sessions', '2'],
      ['Longest recorded plank', '01:30'],
      ['Most tracked reps in one session', '30'],
      ['Longest active session', '20:00'],
    ]);
    assert.deepEqual(personalRecords([]), [['Fully completed sessions', '0'], ['Longest recorded plank', '00:00'], ['Most tracked reps in one session', '0'], ['Longest active session', '00:00']]);
    assert.deepEqual(exerciseBreakdown(inPeriod(history, 30, now)), [
      { name: 'Squats', text: '2 sets · 45 logged reps · 01:50' },
      { name: 'Plank', text: '1 sets · 0 logged reps · 01:01' },
      { name: 'Burpees', text: '1 sets · 10 logged reps · 00:30' },
    ]);
  });

  test('adaptive suggestion cases', () => {
    const rec = (preset, difficulty, finished = 10, planned = 10) => ({
      config: { preset },
      difficulty,
      planned,
      records: Array.from({ length: finished }, () => fin('Squats', 1000)),
    });
    const cases = [
      ['too few', [rec('easy', 'easy'), rec('easy', 'easy')], null, /^Log a few workouts/],
      ['step up from standard', [rec('standard', 'easy', 9), rec('standard', 'easy'), rec('standard', 'easy')], 'advanced', /consider Advanced\.$/],
      ['step up from easy', [rec('easy', 'easy'), rec('easy', 'easy'), rec('easy', 'easy')], 'standard', /consider Standard\./],
      ['not well completed', [rec('standard', 'easy', 8), rec('standard', 'easy'), rec('standard', 'easy')], null, /^Keep your current plan/],
      ['advanced cannot step up', [rec('advanced', 'easy'), rec('advanced', 'easy'), rec('advanced', 'easy')], null, /^Keep your current plan/],
      ['step down', [rec('advanced', 'hard'), rec('advanced', 'moderate'), rec('advanced', 'hard')], 'standard', /^Recent sessions were rated hard\. Consider Standard or extra recovery\.$/],
      ['easy cannot step down', [rec('easy', 'hard'), rec('easy', 'hard'), rec('easy', 'hard')], null, /^Keep/],
      ['mixed presets', [rec('advanced', 'hard'), rec('standard', 'hard'), rec('advanced', 'hard')], null, /^Keep/],
      ['custom has no level', [rec('custom', 'easy'), rec('custom', 'easy'), rec('custom', 'easy')], null, /^Keep/],
    ];
    for (const [name, list, suggested, text] of cases) {
      const advice = adaptiveAdvice(list.map(summarize));
      assert.equal(advice.suggested, suggested, name);
      assert.match(advice.text, text, name);
    }
  });
});
