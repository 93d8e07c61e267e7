// Counting quality on synthetic exercise sequences: every counted exercise
// performed by the demonstration figure, filmed from the view its hint asks
// for, at several result rates and under noise, speed changes, dropped
// results and short losses. Prints per exercise the cases counted exactly
// out of all cases and the largest miss (counted − performed, with its case).
//   node scripts/bench-counting.mjs        (KV_BENCH_QUICK=1: a small set)
import { countInNode, EXERCISES, sequence } from '../tests/lib/synthetic-landmarks.mjs';

const quick = process.env.KV_BENCH_QUICK === '1';
const RATES = quick ? [30, 12] : [30, 20, 12, 8, 5];
const CONDITIONS = [
  ['clean', {}],
  ['noise 3 px', { noise: 3 }],
  ['speed 0.75–1.3×', { speed: [0.75, 1, 1.3] }],
  ...(quick ? [] : [
    ['noise 6 px', { noise: 6 }],
    ['10 % dropped, jitter', { drop: 0.1, jitter: 8 }],
    ['3 % lost', { lose: 0.03 }],
    ['0.6 s gap', { gaps: [[3000, 600]] }],
    ['all of these', { noise: 3, speed: [0.75, 1, 1.3], drop: 0.1, jitter: 8, lose: 0.03 }],
  ]),
];
const CYCLES = quick ? 3 : 6;

const started = performance.now();
const rows = [];
let cleanMisses = 0;
for (const ex of EXERCISES) {
  let exact = 0;
  let total = 0;
  let worst = { miss: 0, label: '' };
  for (const fps of RATES) {
    for (const [label, o] of CONDITIONS) {
      const seq = sequence(ex.name, { ...o, fps, cycles: CYCLES, seed: fps * 31 + total });
      const { reps } = await countInNode(seq);
      const miss = reps - seq.expected;
      total += 1;
      if (miss === 0) exact += 1;
      else if (label === 'clean' && (fps === 30 || fps === 12)) cleanMisses += 1;
      if (Math.abs(miss) > Math.abs(worst.miss)) worst = { miss, label: `${label} at ${fps}/s` };
    }
  }
  rows.push([ex.name, `${exact}/${total}`, worst.miss ? `${worst.miss > 0 ? '+' : ''}${worst.miss} (${worst.label})` : '0']);
}

const widths = [0, 1, 2].map((i) => Math.max(...[['exercise', 'exact', 'largest miss'], ...rows].map((r) => r[i].length)));
const line = (r) => r.map((c, i) => c.padEnd(widths[i])).join('  ');
console.log(`counting on synthetic sequences: ${CYCLES} cycles per case, ${RATES.join('/')} results per second, ${CONDITIONS.length} conditions`);
console.log(line(['exercise', 'exact', 'largest miss']));
for (const r of rows) console.log(line(r));
console.log(`clean sequences at 30 and 12 results per second counted wrong: ${cleanMisses}`);
console.log(`time: ${((performance.now() - started) / 1000).toFixed(1)} s`);
