// Plans: the plan configuration, how a plan list is expanded from the
// catalogue, presets, totals and the user's planned time ranges. No DOM:
// home.js and wellness.js draw what this module decides.
import { emit } from '../shell/hooks.js';
import { KEYS, readRecord, write } from '../shell/storage.js';
import { clamp, isRecord, replaceFields } from '../shell/util.js';
import { stages } from './catalogue.js';

export const PRESETS = Object.freeze(['easy', 'standard', 'advanced', 'custom']);

export const planNames = Object.freeze({
  easy: 'Foundation',
  standard: 'Standard',
  advanced: 'Advanced',
  custom: 'Custom',
  rest: 'Recovery / rest',
  empty: 'No plan',
});

export const presetNotes = Object.freeze({
  easy: 'Same exercises with approximately 60% of the standard repetitions and half the hold durations. One circuit and one finisher.',
  standard: 'Full repetition and hold targets. Three circuit rounds and two finishers.',
  advanced: 'Same full targets as Standard, with two extra circuit rounds. For conditioned trainees.',
  custom: 'Choose your repetition targets, hold durations and number of circuit and finisher repetitions.',
});

export const CONFIG_DEFAULTS = Object.freeze({
  preset: 'standard',
  rounds: 3,
  finishers: 2,
  targets: Object.freeze({}),
  continuous: true,
  autoNext: false,
});


// Pure: the configuration made from a stored object. Fields of the wrong
// kind take their default; unknown fields survive.
export function configFrom(stored) {
  const cfg = { ...CONFIG_DEFAULTS, targets: {} };
  if (!isRecord(stored)) return cfg;
  Object.assign(cfg, stored);
  if (!PRESETS.includes(cfg.preset)) cfg.preset = CONFIG_DEFAULTS.preset;
  if (!(Number.isInteger(cfg.rounds) && cfg.rounds >= 1 && cfg.rounds <= 5)) cfg.rounds = CONFIG_DEFAULTS.rounds;
  if (![0, 1, 2].includes(cfg.finishers)) cfg.finishers = CONFIG_DEFAULTS.finishers;
  cfg.targets = isRecord(cfg.targets) ? { ...cfg.targets } : {};
  for (const field of ['continuous', 'autoNext']) {
    if (typeof cfg[field] !== 'boolean') cfg[field] = CONFIG_DEFAULTS[field];
  }
  return cfg;
}

// The live configuration: one object for the visit, changed in place.
export const config = configFrom(null);

const replaceConfig = (next) => replaceFields(config, next);

export function loadConfig() {
  replaceConfig(configFrom(readRecord(KEYS.config)));
  return config;
}

export function saveConfig() {
  return write(KEYS.config, config);
}

export const keyOf = (si, ei) => `${si}:${ei}`;
export const baseTarget = (item) => parseInt(item.target, 10);
export const perSide = (item) => item.target.includes('/ side');
export const isTimed = (item) => item.secs !== 0;
export const targetLimit = (item) => (isTimed(item) ? 300 : 200);

// A target as the editor and the plans accept it: a whole number within the
// item's limits; 0, empty text or no number at all means the item's base.
export function clampTarget(v, item) {
  let n = typeof v === 'string' ? (v.trim() === '' ? NaN : Number(v)) : Number(v);
  if (!Number.isFinite(n) || n === 0) n = baseTarget(item);
  return clamp(Math.round(n), 1, targetLimit(item));
}

export function configuredItem(si, ei, cfg = config) {
  const item = stages[si].items[ei];
  const stored = cfg.targets?.[keyOf(si, ei)];
  const value = clampTarget(stored ?? baseTarget(item), item);
  const unit = perSide(item) ? ' sec / side' : isTimed(item) ? ' sec' : item.target.includes('total') ? ' total' : ' reps';
  return {
    ...item,
    value,
    target: `${value}${unit}`,
    secs: isTimed(item) ? value * (perSide(item) ? 2 : 1) : 0,
  };
}

// Finisher sets: 1 or 2; 0, missing or anything else counts as 2.
export const finisherSets = (cfg) => (cfg?.finishers === 1 ? 1 : 2);

// The flat plan list in workout order.
export function planFor(n, cfg = config) {
  const repeats = [1, n, finisherSets(cfg), 1];
  const list = [];
  stages.forEach((stage, si) => {
    for (let r = 0; r < repeats[si]; r++) {
      stage.items.forEach((_, ei) => list.push({ si, r, ei, item: configuredItem(si, ei, cfg) }));
    }
  });
  return list;
}

export function planTotals(cfg = config) {
  const plan = planFor(cfg.rounds, cfg);
  let reps = 0;
  let timedSecs = 0;
  for (const { item } of plan) {
    if (!isTimed(item)) reps += item.value;
    timedSecs += item.secs;
  }
  return { entries: plan.length, rounds: cfg.rounds, finishers: finisherSets(cfg), reps, timedSecs, minutes: Math.round(timedSecs / 60) };
}

// Pure: the configuration a preset gives, starting from cfg.
export function presetConfig(preset, cfg) {
  if (preset === 'custom') return { ...cfg, targets: { ...cfg.targets }, preset: 'custom' };
  const next = { ...cfg, preset, targets: {} };
  next.rounds = preset === 'easy' ? 1 : preset === 'advanced' ? 5 : 3;
  next.finishers = preset === 'easy' ? 1 : 2;
  if (preset === 'easy') {
    stages.forEach((stage, si) =>
      stage.items.forEach((item, ei) => {
        next.targets[keyOf(si, ei)] = Math.max(1, Math.round(baseTarget(item) * (isTimed(item) ? 0.5 : 0.6)));
      }),
    );
  }
  return next;
}

function changed(reason) {
  const saved = saveConfig();
  emit('config-changed', { config, reason, saved });
  return saved;
}

export function applyPreset(preset) {
  if (!PRESETS.includes(preset)) return false;
  replaceConfig(presetConfig(preset, config));
  changed('preset');
  return true;
}

// Sets one target from the editor's text and returns the value it became.
// Falling back uses the current value, not the catalogue's.
export function setTarget(si, ei, typed) {
  const value = clampTarget(typed, configuredItem(si, ei));
  config.targets[keyOf(si, ei)] = value;
  config.preset = 'custom';
  changed('target');
  return value;
}

export function setRepeats({ rounds, finishers }) {
  if (Number.isInteger(rounds) && rounds >= 1 && rounds <= 5) config.rounds = rounds;
  if (finishers === 1 || finishers === 2) config.finishers = finishers;
  config.preset = 'custom';
  changed('repeats');
}

// A timer switch of the training screen and the settings: `continuous` (one
// workout clock) or `autoNext` (start the next exercise on finishing).
export function setTimerOption(field, on) {
  if (field !== 'continuous' && field !== 'autoNext') return false;
  config[field] = Boolean(on);
  return changed('timer');
}

// A custom plan kept for a day in the calendar becomes the live plan.
export function useCustomPlan(stored) {
  replaceConfig(configFrom({ ...config, ...stored, preset: 'custom' }));
  changed('calendar');
}

// Another studio window saved the plan: take it over, so a later change here
// is made to that plan and does not undo the other window's.
export function followStoredConfig() {
  loadConfig();
  emit('config-changed', { config, reason: 'other-window', saved: true });
}

// Planned time ranges and the body profile kept beside them.
export const planTimeDefaults = Object.freeze({ easy: [20, 30], standard: [40, 50], advanced: [50, 60], custom: [30, 60] });
const OTHER_RANGE = Object.freeze([30, 60]);

const validMinutes = (v) => Number.isInteger(v) && v >= 1 && v <= 300;
export const validRange = (r) => Array.isArray(r) && r.length === 2 && validMinutes(r[0]) && validMinutes(r[1]) && r[0] <= r[1];

export function profileFrom(stored) {
  const profile = { weight: '', height: '', durations: {} };
  if (!isRecord(stored)) return profile;
  Object.assign(profile, stored);
  for (const field of ['weight', 'height']) {
    if (typeof profile[field] !== 'string') profile[field] = '';
  }
  const durations = {};
  if (isRecord(stored.durations)) {
    for (const [plan, range] of Object.entries(stored.durations)) {
      if (plan !== '__proto__' && validRange(range)) durations[plan] = [...range];
    }
  }
  profile.durations = durations;
  return profile;
}

export function timeRange(plan, profile) {
  const own = (record) => (record && Object.hasOwn(record, plan) ? record[plan] : undefined);
  return own(profile?.durations) ?? own(planTimeDefaults) ?? OTHER_RANGE;
}

export const rangeText = ([min, max]) => `${min}–${max} min`;
