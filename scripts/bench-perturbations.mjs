// The repetition counter under perturbations (tests/lib/perturbations.mjs):
// every real recorded set (tests/fixtures/real-motion, and
// ../shared/real-motion when present) and every synthetic exercise sequence,
// transformed, at every sensitivity; prints exact / total per transform, per
// exercise and per sensitivity, what still counts wrong, and per lead-in and
// per sensitivity the runs that counted nothing out of all.
//   node scripts/bench-perturbations.mjs    (KV_BENCH_QUICK=1: synthetic sets in the picture only,
//   the transforms at "normal" alone)
import { countedRight, runPerturbations, tally } from '../tests/lib/perturbations.mjs';

const quick = process.env.KV_BENCH_QUICK === '1';
const started = performance.now();
const { real, rows, negatives } = await runPerturbations({ quick });

const table = (title, map) => {
  const width = Math.max(title.length, ...[...map.keys()].map((k) => k.length));
  console.log(`${title.padEnd(width)}  exact`);
  for (const [key, { exact, total }] of map) console.log(`${key.padEnd(width)}  ${exact}/${total}`);
};
const sets = new Set(rows.map((r) => r.name));
console.log(`counting under perturbations: ${sets.size} sets (real recordings kept here, ${real ? 'shared real recordings, ' : 'no shared real recordings, '}synthetic${quick ? ', picture only' : ', picture and world landmarks'})`);
table('transform', tally(rows, 'transform'));
console.log();
table('exercise', tally(rows, 'exercise'));
console.log();
table('sensitivity', tally(rows, 'sensitivity'));
const total = tally(rows.map((r) => ({ ...r, all: 'all' })), 'all').get('all');
console.log(`all: ${total.exact}/${total.total} exact`);
for (const r of rows) if (!countedRight(r)) console.log(`  off: ${r.sensitivity} · ${r.transform} · ${r.name}: ${r.counted} of ${r.expected}`);
console.log();
table('lead-in (counts 0)', tally(negatives.map((n) => ({ ...n, expected: 0 })), 'leadIn'));
console.log();
table('lead-ins by sensitivity', tally(negatives.map((n) => ({ ...n, expected: 0 })), 'sensitivity'));
for (const n of negatives) if (n.counted) console.log(`  counted: ${n.leadIn} · ${n.source} as ${n.exercise}, ${n.sensitivity}: ${n.counted}`);
console.log(`time: ${((performance.now() - started) / 1000).toFixed(1)} s`);
