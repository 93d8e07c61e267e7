import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { configFrom, presetConfig } from './plans.js';
import {
  activeTime,
  clockView,
  controlsView,
  countdownText,
  createSession,
  exerciseResult,
  exerciseState,
  finishedRecord,
  newRest,
  progress,
  queueGroups,
  resetRest,
  restTime,
  resumeSession,
  stageLabel,
  startRest,
  stopRest,
  storedCopy,
  targetReached,
  tickRest,
  upNext,
} from './session-state.js';
import { bindCount, coach, counterView } from './coach-count.js';

const T0 = 1_700_000_000_000;
const standard = () => configFrom(null);
const fresh = (cfg = standard()) => createSession(cfg, T0, () => 0.123456789);

describe('creating and storing a session', () => {
  test('a new session copies the configuration and expands its plan', () => {
    const cfg = standard();
    const s = fresh(cfg);
    assert.match(s.id, /^1700000000000-[0-9a-z]{1,5}$/);
    assert.equal(s.plan.length, 42);
    assert.equal(s.rounds, 3);
    cfg.targets['1:1'] = 99;
    assert.equal(s.config.targets['1:1'], undefined, 'later changes never reach the session');
    const stored = storedCopy(s);
    assert.equal('plan' in stored, false);
    assert.equal(stored.index, 0);
    assert.equal(JSON.parse(JSON.stringify(stored)).records.length, 0);
  });

  test('resume closes a running stint at the last save', () => {
    const s = storedCopy(fresh());
    Object.assign(s, { index: 3, acc: 5000, activeSince: T0 + 60000, lastSaved: T0 + 72000 });
    const r = resumeSession(JSON.parse(JSON.stringify(s)));
    assert.equal(r.acc, 17000);
    assert.equal(r.activeSince, 0);
    assert.equal(exerciseState(r), 'paused');
    assert.equal(r.plan.length, 42);
    assert.equal(r.plan[3].item.name, 'Arm circles');
    // Without lastSaved nothing is credited; a non-number acc counts as 0.
    const noSave = resumeSession({ ...s, lastSaved: undefined, acc: 'x' });
    assert.equal(noSave.acc, 0);
    // A save older than the stint start never subtracts.
    assert.equal(resumeSession({ ...s, lastSaved: T0 }).acc, 5000);
  });

  test('a stored session without config uses the default plan with its rounds', () => {
    const r = resumeSession({ rounds: 1, records: [], started: T0, index: 0 });
    assert.equal(r.plan.length, 5 + 8 + 8 + 5);
  });

  test('invalid stored copies are not resumed', () => {
    const base = storedCopy(fresh());
    const cases = [
      ['rounds 0', { ...base, rounds: 0 }],
      ['rounds 6', { ...base, rounds: 6 }],
      ['rounds text', { ...base, rounds: '3' }],
      ['records missing', { ...base, records: undefined }],
      ['records object', { ...base, records: {} }],
      ['index past plan', { ...base, index: 42 }],
      ['index negative', { ...base, index: -1 }],
      ['started missing', { ...base, started: undefined }],
      ['not a record', [1, 2]],
      ['text', 'session'],
    ];
    for (const [name, saved] of cases) assert.equal(resumeSession(saved), null, name);
    assert.notEqual(resumeSession({ ...base, index: 41 }), null);
  });
});

describe('clocks and rest', () => {
  test('active, elapsed and derived rest time; continuous swaps the clocks', () => {
    const s = fresh();
    s.records.push({ ms: 30000, status: 'Finished', index: 0 });
    s.index = 1;
    s.acc = 10000;
    s.activeSince = T0 + 100000;
    const now = T0 + 105000;
    assert.equal(activeTime(s, now), 15000);
    assert.equal(restTime(s, now), 105000 - 30000 - 15000);
    const on = clockView(s, true, now);
    assert.deepEqual(
      [on.timerLabel, on.exerciseClock, on.secondaryTimerLabel, on.secondaryClock, on.sessionClock, on.restClock],
      ['Total active workout time', '00:45', 'Current exercise', '00:15', '01:45', '01:00'],
    );
    const off = clockView(s, false, now);
    assert.deepEqual([off.timerLabel, off.exerciseClock, off.secondaryTimerLabel, off.secondaryClock], ['Current exercise time', '00:15', 'Total active workout', '00:45']);
  });

  test('a session resumed a day later counts the day as rest', () => {
    const s = resumeSession(storedCopy(fresh()));
    assert.equal(restTime(s, T0 + 86400000), 86400000);
  });

  test('rest timer: pause at 40 s, continue, run out, then full length again', () => {
    const rest = newRest();
    assert.equal(countdownText(rest), '01:00');
    resetRest(rest, 90000);
    startRest(rest, T0, 90000);
    assert.equal(stopRest(rest, T0 + 50000), true);
    assert.equal(rest.restRemaining, 40000);
    assert.equal(stopRest(rest, T0 + 51000), false, 'nothing to pause');
    startRest(rest, T0 + 70000, 90000);
    assert.equal(rest.restEnd, T0 + 110000);
    assert.equal(tickRest(rest, T0 + 100500), false);
    assert.equal(countdownText(rest), '00:10', 'rounds up to whole seconds');
    assert.equal(tickRest(rest, T0 + 110000), true);
    assert.equal(rest.restEnd, 0);
    startRest(rest, T0 + 120000, 90000);
    assert.equal(rest.restEnd, T0 + 210000);
  });

  test('a timed item keeps counting past its target', () => {
    const s = fresh();
    s.index = s.plan.findIndex((e) => e.item.name === 'Wall sit');
    s.activeSince = T0;
    assert.equal(targetReached(s, T0 + 59999), false);
    assert.equal(targetReached(s, T0 + 75000), true);
    assert.equal(clockView(s, false, T0 + 75000).exerciseClock, '01:15');
    s.activeSince = 0;
    s.acc = 80000;
    assert.equal(targetReached(s, T0 + 90000), false, 'only while running');
  });
});

describe('training screen figures', () => {
  test('labels, progress, up next, controls', () => {
    const s = fresh();
    s.index = 5;
    assert.equal(stageLabel(s.plan[5], s), 'Phase 2 of 4 · Main circuit · Round 1 / 3');
    const fin = s.plan.findIndex((e) => e.si === 2 && e.r === 1);
    assert.equal(stageLabel(s.plan[fin], s), 'Phase 3 of 4 · Finisher · Set 2 / 2');
    assert.equal(stageLabel(s.plan[0], s), 'Phase 1 of 4 · Warm-up');
    s.records.push({ index: 0, status: 'Finished' }, { index: 1, status: 'Skipped' }, { index: 2, status: 'Finished' });
    assert.deepEqual(progress(s), { done: 2, skipped: 1, pct: 5, text: 'Whole workout · 2 / 42 completed · 1 skipped' });
    assert.deepEqual(upNext(s), { name: 'Regular push-ups', rest: ' · 15 reps' });
    s.index = 41;
    assert.deepEqual(upNext(s), { name: 'Final exercise', rest: ' · Analysis follows' });
    const last = controlsView(s);
    assert.equal(last.finishText, '✓ Finish workout & see analysis');
    assert.equal(last.finishDisabled, true);
    assert.equal(last.startText, 'Start exercise');
    assert.equal(last.timerNote, 'Target: 01:00 · finish manually');
    s.index = 6;
    s.acc = 1000;
    const paused = controlsView(s);
    assert.deepEqual([paused.startText, paused.startHidden, paused.finishDisabled, paused.pauseShown], ['Resume exercise', false, false, false]);
    assert.equal(paused.timerNote, 'Complete the prescribed repetitions, then finish.');
  });

  test('queue groups carry headings and marks', () => {
    const s = fresh();
    s.records.push({ index: 5, status: 'Finished' }, { index: 6, status: 'Skipped' });
    s.index = 7;
    const groups = queueGroups(s, 1);
    assert.deepEqual(groups.map((g) => g.heading), ['Round 1', 'Round 2', 'Round 3']);
    assert.deepEqual(groups[0].entries.slice(0, 3).map((e) => [e.mark, e.cls, e.name]), [
      ['✓ ', 'done', 'Burpees'],
      ['— ', 'done', 'Regular push-ups'],
      ['▶ ', 'now', 'Squats'],
    ]);
    assert.deepEqual(queueGroups(s, 0).map((g) => g.heading), ['Exercise list']);
    assert.deepEqual(queueGroups(s, 2).map((g) => g.heading), ['Set 1', 'Set 2']);
  });
});

describe('results and the finished record', () => {
  test('exercise result and finished-session record', () => {
    const s = fresh(presetConfig('easy', standard()));
    s.index = 1;
    const result = exerciseResult(s, { status: 'Finished', ms: 12345, reps: 12, source: 'camera' });
    assert.deepEqual(result, {
      index: 1, stage: 'Warm-up', round: 1, name: 'Bodyweight squats', target: '12 reps', ms: 12345,
      status: 'Finished', reps: 12, completionSource: 'camera', heartRate: null,
    });
    s.records.push(result);
    const record = finishedRecord(s, T0 + 100000);
    assert.equal(record.total, 100000);
    assert.equal(record.active, 12345);
    assert.equal(record.rest, 100000 - 12345);
    assert.equal(record.planned, 22);
    assert.deepEqual(record.phasePlanned, [5, 8, 4, 5]);
    assert.deepEqual(record.planSummary[0], { si: 0, r: 0, name: 'Jumping jacks', target: '30 reps' });
    assert.equal(record.config.preset, 'easy');
    assert.equal(record.heartRate, null);
    assert.equal('plan' in record, false);
  });

  test('heart-rate summaries: the session, and each result from its own exercise while it ran', () => {
    const s = fresh(presetConfig('easy', standard()));
    s.index = 1;
    s.hrSamples = [
      { time: T0, bpm: 100, index: 0, active: true },
      { time: T0 + 2000, bpm: 120, index: 1, active: true },
      { time: T0 + 4000, bpm: 140, index: 1, active: true },
      { time: T0 + 6000, bpm: 90, index: 1, active: false },
      { time: T0 + 8000, bpm: 0, index: 1, active: true },
    ];
    const result = exerciseResult(s, { status: 'Finished', ms: 5000, reps: 3, source: 'manual' });
    assert.deepEqual(result.heartRate, { average: 130, max: 140, min: 120, samples: 2 });
    s.records.push(result);
    assert.deepEqual(finishedRecord(s, T0 + 10000).heartRate, { average: 113, max: 140, min: 90, samples: 4 });
  });

  test('coach panel figures for counted, manual and timed items', () => {
    bindCount('a:1', 7);
    assert.equal(coach.count, 7);
    assert.equal(bindCount('a:1', 0), false, 'same exercise keeps its count');
    const squats = { name: 'Squats', value: 25, secs: 0, target: '25 reps' };
    assert.deepEqual(counterView(squats, 0).repCount, '7 / 25');
    assert.equal(counterView(squats, 0).repLabel, 'Estimated repetitions');
    const wall = { name: 'Wall sit', value: 60, secs: 60, target: '60 sec' };
    assert.deepEqual([counterView(wall, 65000).repCount, counterView(wall, 0).repLabel, counterView(wall, 0).buttonsDisabled], ['01:05 / 01:00', 'Timed target', true]);
    const stretch = { name: 'Chest stretch', value: 30, secs: 30, target: '30 sec' };
    assert.equal(counterView(stretch, 0).buttonsDisabled, true);
    assert.equal(counterView(undefined, 0).buttonsDisabled, true);
  });
});
