// The session record and everything about it that needs no DOM: creating
// and resuming, the stored copy, clocks, rest derived from elapsed time,
// the exercise states, the figures the training screen shows, and the
// exercise results and finished-session record. session.js drives it.
import { stages } from './catalogue.js';
import { CONFIG_DEFAULTS, configFrom, finisherSets, isTimed, planFor } from './plans.js';
import { finiteOr0, fmt, isRecord, percent } from '../shell/util.js';
import { studioHrSummary } from '../sensing/devices/heart-rate-data.js';


export const newSessionId = (now, rand = Math.random) => `${now}-${rand().toString(36).slice(2, 7)}`;

// A fresh session for the configuration cfg (copied, so later changes of the
// live configuration never reach it).
export function createSession(cfg, now, rand = Math.random) {
  const config = structuredClone(cfg);
  return {
    id: newSessionId(now, rand),
    rounds: config.rounds,
    config,
    plan: planFor(config.rounds, config),
    index: 0,
    records: [],
    started: now,
    acc: 0,
    activeSince: 0,
    coachCount: 0,
    hrSamples: [],
  };
}

// Whether a stored copy may be resumed at all: rounds 1 to 5 and a list of
// results. A start time that is not a number would turn every clock and the
// finished record into nonsense, so such a copy is not resumed either.
export function resumable(saved) {
  return (
    isRecord(saved) &&
    Number.isInteger(saved.rounds) &&
    saved.rounds >= 1 &&
    saved.rounds <= 5 &&
    Array.isArray(saved.records) &&
    typeof saved.started === 'number' &&
    Number.isFinite(saved.started)
  );
}

// The open session rebuilt from a stored copy, or null when it cannot be
// resumed (the caller leaves it stored). A stint that was running is closed
// at the last periodic save: at most the second since then is lost.
export function resumeSession(saved) {
  if (!resumable(saved)) return null;
  const config = isRecord(saved.config) ? configFrom(saved.config) : { ...CONFIG_DEFAULTS, targets: {}, rounds: saved.rounds };
  const plan = planFor(saved.rounds, config);
  const index = saved.index === undefined ? 0 : saved.index;
  if (!Number.isInteger(index) || index < 0 || index >= plan.length) return null;
  let acc = Number(saved.acc);
  if (!Number.isFinite(acc)) acc = 0;
  const since = finiteOr0(saved.activeSince);
  if (since > 0) {
    const until = typeof saved.lastSaved === 'number' && Number.isFinite(saved.lastSaved) ? saved.lastSaved : since;
    acc += Math.max(0, until - since);
  }
  return {
    ...saved,
    config,
    plan,
    index,
    records: saved.records.filter(isRecord),
    acc,
    activeSince: 0,
    coachCount: Math.max(0, Math.round(finiteOr0(saved.coachCount))),
    hrSamples: Array.isArray(saved.hrSamples) ? saved.hrSamples : [],
  };
}

// What goes to storage: everything but the plan, which is rebuilt on resume.
export function storedCopy(session) {
  const { plan, ...rest } = session;
  return rest;
}

export const current = (s) => (s ? s.plan[s.index] : undefined);
export const activeTime = (s, now) => finiteOr0(s.acc) + (s.activeSince ? now - s.activeSince : 0);
export const elapsed = (s, now) => now - s.started;
export const resultsMs = (s) => s.records.reduce((sum, r) => sum + finiteOr0(r.ms), 0);
// Rest is whatever of the elapsed time was not exercise time: transitions,
// pauses and time the page was closed.
export const restTime = (s, now) => Math.max(0, elapsed(s, now) - resultsMs(s) - activeTime(s, now));

export function exerciseState(s) {
  if (s.activeSince) return 'running';
  return finiteOr0(s.acc) > 0 ? 'paused' : 'waiting';
}

export function stageName(entry, s) {
  const name = stages[entry.si].name;
  if (entry.si === 1) return `${name} · Round ${entry.r + 1} / ${s.rounds}`;
  if (entry.si === 2) return `${name} · Set ${entry.r + 1} / ${finisherSets(s.config)}`;
  return name;
}

export const stageLabel = (entry, s) => `Phase ${entry.si + 1} of 4 · ${stageName(entry, s)}`;

export function progress(s) {
  const done = s.records.filter((r) => r.status === 'Finished').length;
  const skipped = s.records.filter((r) => r.status === 'Skipped').length;
  const total = s.plan.length;
  const pct = percent(done, total);
  let text = `Whole workout · ${done} / ${total} completed`;
  if (skipped) text += ` · ${skipped} skipped`;
  return { done, skipped, pct, text };
}

// Per stage: finished results whose plan position lies in the stage.
export function stageSteps(s) {
  return stages.map((stage, si) => {
    const positions = new Set();
    s.plan.forEach((e, i) => e.si === si && positions.add(i));
    const done = s.records.filter((r) => r.status === 'Finished' && positions.has(r.index)).length;
    const total = positions.size;
    return { si, name: stage.name, done, total, pct: percent(done, total) };
  });
}

// The queue of one stage: groups by repeat, each entry with its mark.
export function queueGroups(s, si) {
  const status = new Map(s.records.map((r) => [r.index, r.status]));
  const groups = [];
  s.plan.forEach((e, pos) => {
    if (e.si !== si) return;
    let group = groups[groups.length - 1];
    if (!group || group.r !== e.r) {
      const heading = si === 1 ? `Round ${e.r + 1}` : si === 2 ? `Set ${e.r + 1}` : 'Exercise list';
      group = { r: e.r, heading, entries: [] };
      groups.push(group);
    }
    const st = status.get(pos);
    let mark = '';
    let cls = '';
    if (pos === s.index) [mark, cls] = ['▶ ', 'now'];
    else if (st === 'Finished') [mark, cls] = ['✓ ', 'done'];
    else if (st === 'Skipped') [mark, cls] = ['— ', 'done'];
    group.entries.push({ pos, name: e.item.name, target: e.item.target, mark, cls });
  });
  return groups;
}

export function upNext(s) {
  const next = s.plan[s.index + 1];
  return next ? { name: next.item.name, rest: ` · ${next.item.target}` } : { name: 'Final exercise', rest: ' · Analysis follows' };
}

export function controlsView(s) {
  const state = exerciseState(s);
  const running = state === 'running';
  const started = state !== 'waiting';
  const last = s.index === s.plan.length - 1;
  const item = current(s).item;
  return {
    startHidden: running,
    startText: started ? 'Resume exercise' : 'Start exercise',
    finishDisabled: !started,
    finishText: last ? '✓ Finish workout & see analysis' : '✓ Finish exercise & next',
    pauseShown: running,
    previousDisabled: s.index === 0,
    timerNote: isTimed(item) ? `Target: ${fmt(item.secs * 1000)} · finish manually` : 'Complete the prescribed repetitions, then finish.',
  };
}

// The texts of the clocks at time now.
export function clockView(s, continuous, now) {
  const ms = activeTime(s, now);
  const cumulative = resultsMs(s) + ms;
  return {
    timerLabel: continuous ? 'Total active workout time' : 'Current exercise time',
    exerciseClock: fmt(continuous ? cumulative : ms),
    secondaryTimerLabel: continuous ? 'Current exercise' : 'Total active workout',
    secondaryClock: fmt(continuous ? ms : cumulative),
    sessionClock: fmt(elapsed(s, now)),
    restClock: fmt(restTime(s, now)),
    ms,
  };
}

// Whether a timed item has run to its target (the clock keeps counting).
export function targetReached(s, now) {
  const item = current(s)?.item;
  return Boolean(item && isTimed(item) && s.activeSince && activeTime(s, now) >= item.secs * 1000);
}

// The heart-rate summary of a list of samples (null without valid readings).
export const heartRateSummary = (samples) => studioHrSummary(Array.isArray(samples) ? samples : []);

// Samples of one plan position taken while its exercise ran.
const samplesOf = (s, index) => (Array.isArray(s.hrSamples) ? s.hrSamples : []).filter((x) => x && x.index === index && x.active);

export function exerciseResult(s, { status, ms, reps, source }) {
  const entry = current(s);
  return {
    index: s.index,
    stage: stages[entry.si].name,
    round: entry.r + 1,
    name: entry.item.name,
    target: entry.item.target,
    ms,
    status,
    reps: reps || 0,
    completionSource: source || 'manual',
    heartRate: heartRateSummary(samplesOf(s, s.index)),
  };
}

export function finishedRecord(s, now) {
  const total = elapsed(s, now);
  const active = resultsMs(s);
  return {
    id: s.id,
    started: s.started,
    ended: now,
    rounds: s.rounds,
    config: structuredClone(s.config),
    phasePlanned: stages.map((_, si) => s.plan.filter((e) => e.si === si).length),
    planSummary: s.plan.map((e) => ({ si: e.si, r: e.r, name: e.item.name, target: e.item.target })),
    total,
    active,
    rest: Math.max(0, total - active),
    planned: s.plan.length,
    records: s.records,
    heartRate: heartRateSummary(s.hrSamples),
  };
}

// The rest timer: restEnd (0 when not running) and restRemaining in ms.
export const newRest = () => ({ restEnd: 0, restRemaining: 60000 });
export const restRunning = (rest) => rest.restEnd !== 0;

// Pauses a running rest, keeping the time left.
export function stopRest(rest, now) {
  if (!restRunning(rest)) return false;
  rest.restRemaining = Math.max(0, rest.restEnd - now);
  rest.restEnd = 0;
  return true;
}

// Starts (or continues) a rest; a rest that ran out starts from the full length.
export function startRest(rest, now, lengthMs) {
  if (rest.restRemaining === 0) rest.restRemaining = lengthMs;
  rest.restEnd = now + rest.restRemaining;
}

export function resetRest(rest, lengthMs) {
  rest.restEnd = 0;
  rest.restRemaining = lengthMs;
}

// Advances a running rest to now; true when it ran out at this tick.
export function tickRest(rest, now) {
  if (!restRunning(rest)) return false;
  rest.restRemaining = Math.max(0, rest.restEnd - now);
  if (rest.restRemaining > 0) return false;
  rest.restEnd = 0;
  return true;
}

export const countdownText = (rest) => fmt(Math.ceil(rest.restRemaining / 1000) * 1000);
