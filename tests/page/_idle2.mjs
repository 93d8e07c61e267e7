import { launchBrowser, startHost, openStudio } from './lib/studio.mjs';
import fs from 'node:fs';
const mine = () => { const kids = new Map(); const out = {};
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try { const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' '); const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      kids.set(pid, { ppid: f[1], t: (Number(f[11]) + Number(f[12])) / 100, type: (cmd.match(/--type=([a-z-]+)/) || [, cmd.includes('chrom') ? 'browser' : cmd.slice(0, 30)])[1] }); } catch {}
  }
  const want = new Set([String(process.pid)]);
  for (let changed = true; changed;) { changed = false; for (const [pid, k] of kids) if (!want.has(pid) && want.has(k.ppid)) { want.add(pid); changed = true; } }
  for (const pid of want) if (pid !== String(process.pid)) out[pid + ' ' + kids.get(pid).type] = kids.get(pid).t;
  return out; };
const host = await startHost();
const browser = await launchBrowser();
const { context, page } = await openStudio(browser, host.url, { reducedMotion: process.env.RM ?? 'reduce' });
await new Promise((r) => setTimeout(r, 3000));
const a = mine();
const cdp = await context.newCDPSession(page);
await cdp.send('Profiler.enable'); await cdp.send('Profiler.start');
await new Promise((r) => setTimeout(r, 8000));
const { profile } = await cdp.send('Profiler.stop');
const b = mine();
for (const k of Object.keys(b)) console.log(k, (b[k] - (a[k] ?? 0)).toFixed(2));
const dt = {}; const byId = new Map(profile.nodes.map((n) => [n.id, n]));
const parent = new Map(); for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n);
for (let i = 0; i < profile.samples.length; i++) { let n = byId.get(profile.samples[i]); const chain = []; for (let j = 0; j < 4 && n; j++) { chain.push(`${n.callFrame.functionName || '(anon)'}:${n.callFrame.lineNumber}`); n = parent.get(n.id); } const key = chain.join(' < '); dt[key] = (dt[key] ?? 0) + (profile.timeDeltas[i] ?? 0); }
console.log(Object.entries(dt).sort((x, y) => y[1] - x[1]).slice(0, 12).map(([k, v]) => `${(v / 1000).toFixed(0)} ms ${k}`).join('\n'));
await context.close(); await browser.close(); await host.stop();
