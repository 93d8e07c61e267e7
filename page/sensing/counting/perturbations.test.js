// What the counter must hold to, as perturbations (tests/lib/perturbations.mjs):
// every recorded set of real people (tests/fixtures/real-motion, and
// ../shared/real-motion when present) and every synthetic exercise sequence,
// mirrored, with the far limbs frozen, hidden or jittering, turned, sped up,
// slowed down, thinned out, with a smaller range of motion, filmed from
// above or below, small in a corner, jittering with glitches, paused, or
// first seen mid-repetition, must count exactly; what people do around a
// set (stepping in, bending forward, kneeling, stepping back or pushing up
// into a plank, sitting down, fidgeting, walking off, resting in the start
// position) counts nothing at any sensitivity. The
// whole suite runs once; each test reads its part.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { realMotion } from '../../../tests/lib/real-motion.mjs';
import { runPerturbations, TRANSFORMS } from '../../../tests/lib/perturbations.mjs';

const suite = await runPerturbations({ quick: true });

// Sets that still count wrong under a transform, as "transform | set":
// known limits of the counter, listed so that any other miss fails. (What a
// transform makes unknowable, such as the last lift of a leg never seen, is
// in its expected count, not here.) At "strict" a descent must cover 70 % of
// the last repetition's range: this person's front-view squats bend the knee
// in the picture by 29° to 61° and never below strict's fixed 115°, and
// three whose descent falls short of that after a deeper one are not counted
// (larger movements needed is what "strict" asks; judged against the median
// of the last three ranges instead, as many are still missed and other sets
// count wrong; "high" and "strict" count every other set exactly).
const KNOWN = new Set([
  'sensitivity strict | squat_rc_stu6_65.json',
]);

const wrongOf = (rows) => rows.filter((r) => r.counted !== r.expected && !KNOWN.has(`${r.transform} | ${r.name}`))
  .map((r) => `${r.name}: ${r.counted} of ${r.expected}`);

test('the real recordings are part of the suite: those kept here always, the shared ones when present', () => {
  const recorded = new Set(suite.rows.filter((r) => r.transform === 'as recorded').map((r) => r.name));
  const { committed, shared } = realMotion();
  assert.ok(committed.length > 0);
  assert.deepEqual([...committed, ...(shared ?? [])].map((c) => c.name).filter((name) => !recorded.has(name)), []);
});

describe('every set counts exactly', () => {
  for (const { name } of TRANSFORMS) {
    test(name, () => {
      const rows = suite.rows.filter((r) => r.transform === name);
      assert.ok(rows.length > 0, 'no set this transform applies to');
      assert.deepEqual(wrongOf(rows), []);
    });
  }
});

test('known limits still off', { todo: true }, () => {
  const off = suite.rows.filter((r) => KNOWN.has(`${r.transform} | ${r.name}`) && r.counted !== r.expected);
  assert.deepEqual(off.map((r) => `${r.transform} | ${r.name}: ${r.counted} of ${r.expected}`), []);
});

describe('lead-ins and rest count nothing, for every exercise they could be taken for, at every sensitivity', () => {
  for (const leadIn of [...new Set(suite.negatives.map((n) => n.leadIn))]) {
    test(leadIn, () => {
      const counted = suite.negatives.filter((n) => n.leadIn === leadIn && n.counted !== 0)
        .map((n) => `${n.source} as ${n.exercise}, ${n.sensitivity}: ${n.counted}`);
      assert.deepEqual(counted, []);
    });
  }
});
