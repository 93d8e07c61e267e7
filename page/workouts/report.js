// The figures of a session report, from one finished-session record. No
// DOM: history.js draws them. Older records without phasePlanned or
// planSummary are reported from their rounds with the default plan.
import { finiteOr0, fmt, percent } from '../shell/util.js';
import { stages } from './catalogue.js';
import { recordResults } from './history-store.js';
import { configFrom, planFor } from './plans.js';


function roundsOf(r) {
  return Number.isInteger(r.rounds) && r.rounds >= 1 && r.rounds <= 5 ? r.rounds : 3;
}

export function plannedEntries(r) {
  if (Array.isArray(r.planSummary)) return r.planSummary.filter((e) => e && Number.isInteger(e.si) && e.si >= 0 && e.si < stages.length);
  return planFor(roundsOf(r), configFrom(null)).map((e) => ({ si: e.si, r: e.r, name: e.item.name, target: e.item.target }));
}

export function plannedPerStage(r) {
  if (Array.isArray(r.phasePlanned) && r.phasePlanned.length === 4) return r.phasePlanned.map(finiteOr0);
  return [5, roundsOf(r) * 8, 8, 5];
}

export function summary(r) {
  const rs = recordResults(r);
  const finished = rs.filter((x) => x.status === 'Finished');
  const planned = finiteOr0(r.planned);
  return {
    preset: typeof r.config?.preset === 'string' && r.config.preset ? r.config.preset : 'standard',
    done: finished.length,
    planned,
    pct: percent(finished.length, planned),
    total: fmt(r.total),
    active: fmt(r.active),
    rest: fmt(r.rest),
    averageSet: fmt(finished.length ? finished.reduce((s, x) => s + finiteOr0(x.ms), 0) / finished.length : 0),
    line: `${rs.filter((x) => x.status === 'Skipped').length} skipped · ${rs.filter((x) => x.status === 'Partial').length} partial · ${r.rounds} main rounds planned`,
  };
}

function repeatTitle(si, rep) {
  if (si === 1) return `Round ${rep + 1}`;
  if (si === 2) return `Set ${rep + 1}`;
  return 'Exercise breakdown';
}

function card(entry, result) {
  const c = { name: entry.name, target: entry.target, time: result ? fmt(result.ms) : '—', reps: '', via: '', status: 'Not completed', finished: false };
  if (!result) return c;
  if (result.reps) c.reps = `${result.reps} tracked reps`;
  if (result.completionSource && result.completionSource !== 'manual') c.via = `Via ${result.completionSource}`;
  if (result.status === 'Finished') [c.status, c.finished] = ['✓ Finished', true];
  else if (result.status) c.status = String(result.status);
  return c;
}

// One entry per stage: its figures and one block per repeat with its cards.
export function phases(r) {
  const rs = recordResults(r);
  const perStage = plannedPerStage(r);
  // Plan positions are numbered through the whole plan, in order.
  const entries = plannedEntries(r).map((e, index) => ({ ...e, index }));
  return stages.map((stage, si) => {
    const mine = rs.filter((x) => x.stage === stage.name);
    const finished = mine.filter((x) => x.status === 'Finished').length;
    const total = perStage[si];
    const planned = entries.filter((e) => e.si === si);
    const repeats = [...new Set(planned.map((e) => e.r))];
    const blocks = repeats.map((rep, i) => {
      const ofRepeat = planned.filter((e) => e.r === rep);
      const repResults = mine.filter((x) => x.round === rep + 1);
      const done = repResults.filter((x) => x.status === 'Finished').length;
      const ms = repResults.reduce((s, x) => s + finiteOr0(x.ms), 0);
      return {
        open: i === 0,
        title: `${repeatTitle(si, rep)} · ${done}/${ofRepeat.length} · ${fmt(ms)}`,
        cards: ofRepeat.map((e) => card(e, mine.find((x) => x.index === e.index))),
      };
    });
    return {
      eyebrow: `Phase 0${si + 1}`,
      name: stage.name,
      pct: percent(finished, total),
      active: fmt(mine.reduce((s, x) => s + finiteOr0(x.ms), 0)),
      completed: `${finished}/${total}`,
      blocks,
    };
  });
}

export function heartRate(r) {
  const hr = r.heartRate && typeof r.heartRate === 'object' ? r.heartRate : null;
  const perExercise = recordResults(r)
    .filter((x) => x.heartRate && typeof x.heartRate === 'object')
    .map((x) => ({ name: x.name, text: `${x.heartRate.average} avg / ${x.heartRate.max} peak BPM` }));
  return {
    rows: hr ? [['Average / peak', `${hr.average} / ${hr.max} BPM`], ['Recorded readings', String(hr.samples)]] : null,
    perExercise,
  };
}

// The place a deleted record had and which record the report shows after
// the deletion: the one now at that place, else the new last one.
export function selectionAfterDelete(list, at) {
  if (!list.length) return null;
  return list[Math.min(at, list.length - 1)].id;
}
