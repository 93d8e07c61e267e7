// What the counter must hold to, as perturbations (tests/lib/perturbations.mjs):
// every recorded set of real people (tests/fixtures/real-motion, and
// ../shared/real-motion when present) and every synthetic exercise sequence,
// mirrored, with the far limbs frozen, hidden or jittering, turned, sped up,
// slowed down, thinned out, with a smaller range of motion, must count
// exactly; what people do around a set (stepping in, bending forward,
// kneeling, stepping back or pushing up into a plank, sitting down,
// fidgeting, walking off) counts nothing. The whole suite runs once; each test reads its part.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { realMotion } from '../../../tests/lib/real-motion.mjs';
import { runPerturbations, TRANSFORMS } from '../../../tests/lib/perturbations.mjs';

const suite = await runPerturbations({ quick: true });

// Sets that still count wrong under a transform, as "transform | set":
// known limits of the counter, listed so that any other miss fails. A leg
// never seen lifting cannot be counted (alternating exercises with the far
// leg frozen or hidden count the near leg only); a squat filmed from the
// front and turned 60° more, or cut to 70 % of its range, swings the knee in
// the picture less than the smallest amplitude; one jack of 70 % never
// spreads the feet past the fixed threshold with the hands up.
const KNOWN = new Set([
  'far limbs frozen straight | synthetic Mountain climbers',
  'far limbs frozen straight | synthetic Reverse lunges',
  'far limbs low visibility | synthetic Mountain climbers',
  'far limbs low visibility | synthetic Reverse lunges',
  'turned +60° | squat_rc_stu6_65.json',
  'turned −60° | squat_rc_stu6_65.json',
  'range 70 % | jack_rc_stu6_24.json',
  'range 70 % | squat_rc_stu6_65.json',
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

describe('lead-ins count nothing, for every exercise they could be taken for', () => {
  for (const leadIn of [...new Set(suite.negatives.map((n) => n.leadIn))]) {
    test(leadIn, () => {
      const counted = suite.negatives.filter((n) => n.leadIn === leadIn && n.counted !== 0)
        .map((n) => `${n.source} as ${n.exercise}: ${n.counted}`);
      assert.deepEqual(counted, []);
    });
  }
});
