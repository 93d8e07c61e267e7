import assert from 'node:assert/strict';
import { test } from 'node:test';
import { milestones, movedOnLine, restLine, safetyMs, sessionStartedLine } from './spoken-cue-lines.js';

test('announcement texts', () => {
  assert.equal(movedOnLine('Finished', { name: 'Squats', target: '25 reps' }), 'Exercise complete. Next: Squats, 25 reps.');
  assert.equal(movedOnLine('Skipped', { name: 'Squats', target: '25 reps' }), 'Exercise skipped. Next: Squats, 25 reps.');
  assert.equal(sessionStartedLine('easy', { name: 'Jumping jacks', target: '30 reps' }), 'Foundation session started. First exercise: Jumping jacks, 30 reps. Say start exercise when ready.');
  assert.match(sessionStartedLine(undefined, { name: 'X', target: '1 reps' }), /^Training session started/);
  assert.equal(restLine(90000), 'Rest for 90 seconds.');
});

test('safety timer grows with the text and stops at 30 s', () => {
  assert.equal(safetyMs('x'.repeat(40)), 8200);
  assert.equal(safetyMs('x'.repeat(1000)), 30000);
});

test('milestones: halfway and target once each, again only after the other', () => {
  const run = (target, counts) => {
    let last = '';
    const said = [];
    for (let i = 1; i < counts.length; i++) {
      const r = milestones({ key: 's:7', before: counts[i - 1], count: counts[i], target, last });
      last = r.last;
      said.push(...r.lines.map((l) => `${counts[i]}:${l}`));
    }
    return said;
  };
  const up = (n) => Array.from({ length: n + 1 }, (_, i) => i);
  assert.deepEqual(run(20, up(21)), ['10:Halfway. 10 reps remaining.', '20:Target reached.']);
  assert.deepEqual(run(15, up(15)), ['8:Halfway. 7 reps remaining.', '15:Target reached.']);
  assert.deepEqual(run(1, [0, 1]), ['1:Halfway. 0 reps remaining.', '1:Target reached.']);
  // Down below half and up again: halfway only after the target was said in between.
  assert.deepEqual(run(20, [9, 10, 9, 10]), ['10:Halfway. 10 reps remaining.']);
  assert.deepEqual(run(4, [1, 2, 4, 1, 2]), ['2:Halfway. 2 reps remaining.', '4:Target reached.', '2:Halfway. 2 reps remaining.']);
});
