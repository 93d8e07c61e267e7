import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';
import { KEYS, useStorage } from '../shell/storage.js';
import { stages } from './catalogue.js';
import {
  CONFIG_DEFAULTS,
  applyPreset,
  clampTarget,
  config,
  configFrom,
  configuredItem,
  loadConfig,
  planFor,
  planTotals,
  presetConfig,
  profileFrom,
  setRepeats,
  setTarget,
  setTimerOption,
  timeRange,
  rangeText,
  followStoredConfig,
  useCustomPlan,
} from './plans.js';
import { on } from '../shell/hooks.js';

let data;
beforeEach(() => {
  data = new Map();
  useStorage({ getItem: (k) => data.get(k) ?? null, setItem: (k, v) => data.set(k, v) });
  loadConfig();
});

const item = (name) => stages.flatMap((s) => s.items).find((i) => i.name === name);

test('presets expand to 22, 42 and 58 entries with the shipped totals', () => {
  const cases = [
    ['easy', 22, 171, 4, 1, 1],
    ['standard', 42, 585, 12, 3, 2],
    ['advanced', 58, 885, 12, 5, 2],
  ];
  for (const [preset, entries, reps, minutes, rounds, finishers] of cases) {
    const cfg = presetConfig(preset, configFrom(null));
    assert.equal(planFor(cfg.rounds, cfg).length, entries, preset);
    assert.deepEqual(planTotals(cfg), { entries, rounds, finishers, reps, timedSecs: planTotals(cfg).timedSecs, minutes }, preset);
  }
});

test('plan entries are in workout order with repeat indexes', () => {
  const plan = planFor(2, configFrom(null));
  assert.deepEqual(plan.slice(4, 7).map((e) => [e.si, e.r, e.ei, e.item.name]), [
    [0, 0, 4, 'Burpees'],
    [1, 0, 0, 'Burpees'],
    [1, 0, 1, 'Regular push-ups'],
  ]);
  assert.deepEqual([plan[13].si, plan[13].r, plan[13].ei], [1, 1, 0]);
  assert.deepEqual(plan.filter((e) => e.si === 2).map((e) => e.r), [0, 0, 0, 0, 1, 1, 1, 1]);
});

test('Foundation stores 60% of repetitions and half of every hold', () => {
  applyPreset('easy');
  const targets = stages.map((s, si) => s.items.map((_, ei) => config.targets[`${si}:${ei}`]));
  assert.deepEqual(targets, [[30, 12, 18, 18, 3], [6, 9, 15, 6, 24, 12, 6, 12], [30, 30, 15, 30], [15, 15, 15, 15, 15]]);
  assert.equal(configuredItem(3, 1).target, '15 sec / side');
  assert.equal(configuredItem(3, 1).secs, 30);
  assert.equal(configuredItem(0, 2).target, '18 total');
  assert.equal(configuredItem(2, 0).target, '30 sec');
  assert.deepEqual(JSON.parse(data.get(KEYS.config)).targets['1:1'], 9);
});

test('Custom after Foundation keeps targets, rounds and sets; standard clears them', () => {
  applyPreset('easy');
  applyPreset('custom');
  assert.equal(config.preset, 'custom');
  assert.equal(config.rounds, 1);
  assert.equal(config.finishers, 1);
  assert.equal(config.targets['0:0'], 30);
  applyPreset('standard');
  assert.deepEqual([config.rounds, config.finishers, config.targets], [3, 2, {}]);
  assert.equal(applyPreset('bogus'), false);
});

test('clampTarget rounds, limits and falls back to the base target', () => {
  const reps = item('Squats'); // 25 reps
  const timed = item('Plank'); // 60 sec
  const cases = [
    [0, reps, 25], ['', reps, 25], ['abc', reps, 25], [null, reps, 25], [-5, reps, 1], [250, reps, 200],
    [250, timed, 250], [999, reps, 200], [999, timed, 300], [12.4, reps, 12], [12.5, reps, 13], ['7', reps, 7],
    [0.3, reps, 1],
  ];
  for (const [v, it, want] of cases) assert.equal(clampTarget(v, it), want, `${JSON.stringify(v)} for ${it.name}`);
});

test('the editor falls back to the current value, not the catalogue', () => {
  applyPreset('custom');
  assert.equal(setTarget(1, 2, '40'), 40);
  assert.equal(setTarget(1, 2, '0'), 40);
  assert.equal(setTarget(1, 2, ''), 40);
  assert.equal(setTarget(1, 2, '-5'), 1);
  assert.equal(setTarget(2, 1, '250'), 250);
  assert.equal(setTarget(1, 2, '250'), 200);
});

test('stored targets pass clampTarget; foreign records fall back to defaults', () => {
  const cfg = configFrom({ targets: { '1:2': 999, '2:0': 999, '1:1': 0, '1:0': 7.6, '0:0': 'x' }, extra: 'kept' });
  assert.equal(configuredItem(1, 2, cfg).value, 200);
  assert.equal(configuredItem(2, 0, cfg).value, 300);
  assert.equal(configuredItem(1, 1, cfg).value, 15);
  assert.equal(configuredItem(1, 0, cfg).value, 8);
  assert.equal(configuredItem(0, 0, cfg).value, 50);
  assert.equal(cfg.extra, 'kept');
  for (const stored of [null, [], 'x', 5]) assert.deepEqual(configFrom(stored), { ...CONFIG_DEFAULTS, targets: {} });
  assert.deepEqual(configFrom({ preset: 'heroic', rounds: 9, finishers: 3, targets: [1], continuous: 'yes' }), { ...CONFIG_DEFAULTS, targets: {} });
  data.set(KEYS.config, '{not json');
  loadConfig();
  assert.equal(config.preset, 'standard');
});

test('finishers 0 or missing expand to two sets', () => {
  for (const cfg of [{ finishers: 0 }, {}, configFrom({ finishers: 0 })]) {
    assert.equal(planFor(3, cfg).filter((e) => e.si === 2).length, 8);
  }
  assert.equal(planFor(3, { finishers: 1 }).filter((e) => e.si === 2).length, 4);
});

test('changing the repeat counts makes the plan custom', () => {
  setRepeats({ rounds: 4, finishers: 1 });
  assert.deepEqual([config.preset, config.rounds, config.finishers], ['custom', 4, 1]);
  setRepeats({ rounds: 0, finishers: 7 });
  assert.deepEqual([config.rounds, config.finishers], [4, 1]);
});

test("a day's custom plan and another window's plan replace the live configuration and are announced", () => {
  const heard = [];
  const stop = on('config-changed', ({ reason, saved }) => heard.push([reason, saved]));
  try {
    const live = config;
    useCustomPlan({ rounds: 5, targets: { '1:0': 12 }, preset: 'easy', note: 'kept' });
    assert.equal(config, live, 'the same object for the visit');
    assert.deepEqual([config.preset, config.rounds, config.targets, config.note], ['custom', 5, { '1:0': 12 }, 'kept']);
    assert.deepEqual(JSON.parse(data.get(KEYS.config)).targets, { '1:0': 12 });
    data.set(KEYS.config, JSON.stringify({ preset: 'advanced', rounds: 5 }));
    followStoredConfig();
    assert.deepEqual([config.preset, config.targets, 'note' in config], ['advanced', {}, false]);
    assert.deepEqual(heard, [['calendar', true], ['other-window', true]]);
  } finally {
    stop();
  }
});

test('a timer switch is stored and announced; other fields are refused', () => {
  const heard = [];
  const stop = on('config-changed', ({ reason, saved }) => heard.push([reason, saved]));
  try {
    assert.equal(setTimerOption('autoNext', 1), true);
    assert.equal(setTimerOption('continuous', false), true);
    assert.deepEqual([config.autoNext, config.continuous], [true, false]);
    assert.deepEqual([JSON.parse(data.get(KEYS.config)).autoNext, JSON.parse(data.get(KEYS.config)).continuous], [true, false]);
    assert.equal(setTimerOption('rounds', true), false);
    assert.notEqual(config.rounds, true);
    assert.deepEqual(heard, [['timer', true], ['timer', true]]);
  } finally {
    stop();
  }
});

test('time ranges: stored, else the plan default, else 30 to 60', () => {
  const profile = profileFrom(
    JSON.parse('{"weight":"70.5","durations":{"easy":[10,15],"standard":[50,40],"advanced":[0,20],"__proto__":[1,2]},"other":1}'),
  );
  assert.equal(Object.getPrototypeOf(profile.durations), Object.prototype);
  assert.deepEqual(timeRange('easy', profile), [10, 15]);
  assert.deepEqual(timeRange('standard', profile), [40, 50]);
  assert.deepEqual(timeRange('advanced', profile), [50, 60]);
  assert.deepEqual(timeRange('toString', profile), [30, 60]);
  assert.equal(profile.weight, '70.5');
  assert.equal(profile.height, '');
  assert.equal(profile.other, 1);
  assert.equal(rangeText([40, 50]), '40–50 min');
  assert.deepEqual(profileFrom('junk'), { weight: '', height: '', durations: {} });
});
