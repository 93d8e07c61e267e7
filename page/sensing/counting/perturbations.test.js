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
import { countedRight, runPerturbations, TRANSFORMS } from '../../../tests/lib/perturbations.mjs';

const suite = await runPerturbations({ quick: true });

// Sets that still count wrong under a transform, as "sensitivity | transform
// | set" ("*": under every transform): known limits of the counter, listed
// so that any other miss fails. (What a transform makes unknowable, such as
// the last lift of a leg never seen, or what a sensitivity may rightly count
// less, is in its expected count, not here.)
const KNOWN = new Set([
  // At "strict" a descent must cover 70 % of the last repetition's range:
  // this person's front-view squats bend the knee in the picture by 29° to
  // 61° and never below strict's fixed 115°, and three whose descent falls
  // short of that after a deeper one are not counted (larger movements
  // needed is what "strict" asks; judged against the median of the last
  // three ranges instead, as many are still missed and other sets count
  // wrong).
  'strict | * | squat_rc_stu6_65.json',
  // Thinned out, one quick repetition is seen only half way at strict's depth.
  'strict | 6 results/s | jack_rc_stu6_24.json',
  'strict | 10 results/s | pushup_unch_5.json',
  // A small figure jittering by 4 px: two lifts fall short of strict's lift.
  'strict | small, off-centre, jittering | synthetic High knees',
  // At "high" the same small figure of a real front-view squat set counts
  // phantoms: its knee angle in the picture jumps by 40° and more from one
  // result to the next, across high's shallow knee threshold, and the hips'
  // drop there is as noisy (asking the hips for a share of the person's own
  // travel, as lunges do, misses the shallow ones of this uneven set).
  'high | small, off-centre, jittering | squat_rc_stu6_65.json',
  // Labels swapped at the top of a lift: at high's lower lift the other leg,
  // named as the lifted one for those results, counts one more.
  'high | left/right labels swapped for a moment | synthetic High knees',
]);

const known = (r) => KNOWN.has(`${r.sensitivity} | ${r.transform} | ${r.name}`) || KNOWN.has(`${r.sensitivity} | * | ${r.name}`);
const wrongOf = (rows) => rows.filter((r) => !countedRight(r) && !known(r))
  .map((r) => `${r.sensitivity} · ${r.name}: ${r.counted} of ${r.fewest === r.expected ? '' : `${r.fewest}–`}${r.expected}`);

test('the real recordings are part of the suite: those kept here always, the shared ones when present', () => {
  const recorded = new Set(suite.rows.filter((r) => r.transform === 'as recorded').map((r) => r.name));
  const { committed, shared } = realMotion();
  assert.ok(committed.length > 0);
  assert.deepEqual([...committed, ...(shared ?? [])].map((c) => c.name).filter((name) => !recorded.has(name)), []);
});

describe('every set counts exactly, at every sensitivity', () => {
  for (const { name } of TRANSFORMS) {
    test(name, () => {
      const rows = suite.rows.filter((r) => r.transform === name);
      assert.ok(rows.length > 0, 'no set this transform applies to');
      assert.deepEqual(wrongOf(rows), []);
    });
  }
});

test('known limits still off', { todo: true }, () => {
  const off = suite.rows.filter((r) => known(r) && !countedRight(r));
  assert.deepEqual(off.map((r) => `${r.sensitivity} | ${r.transform} | ${r.name}: ${r.counted} of ${r.expected}`), []);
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
