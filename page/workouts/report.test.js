import assert from 'node:assert/strict';
import { test } from 'node:test';
import { configFrom, presetConfig } from './plans.js';
import { heartRate, phases, selectionAfterDelete, summary } from './report.js';
import { createSession, exerciseResult, finishedRecord } from './session-state.js';

function foundationRecord() {
  const s = createSession(presetConfig('easy', configFrom(null)), 0);
  const add = (status, ms, extra = {}) => {
    s.records.push({ ...exerciseResult(s, { status, ms, reps: extra.reps ?? 0, source: extra.source ?? 'manual' }) });
    s.index += 1;
  };
  add('Finished', 20000, { reps: 30, source: 'camera' });
  add('Skipped', 0);
  add('Finished', 40000);
  s.index = 5; // main circuit
  add('Partial', 12000);
  return finishedRecord(s, 600000);
}

test('summary figures', () => {
  const r = foundationRecord();
  const s = summary(r);
  assert.equal(s.preset, 'easy');
  assert.deepEqual([s.done, s.planned, s.pct], [2, 22, 9]);
  assert.deepEqual([s.total, s.active, s.rest, s.averageSet], ['10:00', '01:12', '08:48', '00:30']);
  assert.equal(s.line, '1 skipped · 1 partial · 1 main rounds planned');
  assert.equal(summary({ ...r, config: undefined }).preset, 'standard');
});

test('phase panels, round blocks and cards', () => {
  const p = phases(foundationRecord());
  assert.deepEqual(p.map((x) => [x.eyebrow, x.name, x.pct, x.completed]), [
    ['Phase 01', 'Warm-up', 40, '2/5'],
    ['Phase 02', 'Main circuit', 0, '0/8'],
    ['Phase 03', 'Finisher', 0, '0/4'],
    ['Phase 04', 'Cooldown', 0, '0/5'],
  ]);
  assert.equal(p[0].active, '01:00');
  const [block] = p[0].blocks;
  assert.equal(block.title, 'Exercise breakdown · 2/5 · 01:00');
  assert.equal(block.open, true);
  assert.deepEqual(block.cards[0], { name: 'Jumping jacks', target: '30 reps', time: '00:20', reps: '30 tracked reps', via: 'Via camera', status: '✓ Finished', finished: true });
  assert.deepEqual([block.cards[1].time, block.cards[1].status], ['00:00', 'Skipped']);
  assert.deepEqual([block.cards[3].time, block.cards[3].status], ['—', 'Not completed']);
  assert.equal(p[1].blocks[0].title, 'Round 1 · 0/8 · 00:12');
  assert.equal(p[1].blocks[0].cards[0].status, 'Partial');
  assert.equal(p[2].blocks.length, 1);
  assert.equal(p[2].blocks[0].title, 'Set 1 · 0/4 · 00:00');
});

test('records from older versions use the default plan of their rounds', () => {
  const old = { rounds: 2, planned: 34, records: [{ index: 5, stage: 'Main circuit', round: 1, name: 'Burpees', ms: 1000, status: 'Finished' }] };
  const p = phases(old);
  assert.deepEqual(p.map((x) => x.completed), ['0/5', '1/16', '0/8', '0/5']);
  assert.deepEqual(p[1].blocks.map((b) => b.title), ['Round 1 · 1/8 · 00:01', 'Round 2 · 0/8 · 00:00']);
  assert.equal(p[1].blocks[0].cards[0].status, '✓ Finished');
});

test('heart-rate panel and selection after a delete', () => {
  assert.deepEqual(heartRate({ records: [] }), { rows: null, perExercise: [] });
  const hr = heartRate({ heartRate: { average: 120, max: 150, min: 90, samples: 40 }, records: [{ name: 'Squats', heartRate: { average: 130, max: 140 } }] });
  assert.deepEqual(hr.rows, [['Average / peak', '120 / 150 BPM'], ['Recorded readings', '40']]);
  assert.deepEqual(hr.perExercise, [{ name: 'Squats', text: '130 avg / 140 peak BPM' }]);
  const list = [{ id: 'a' }, { id: 'b' }];
  assert.equal(selectionAfterDelete(list, 0), 'a');
  assert.equal(selectionAfterDelete(list, 2), 'b');
  assert.equal(selectionAfterDelete([], 0), null);
});
