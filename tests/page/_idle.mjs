import { launchBrowser, startHost, openStudio } from './lib/studio.mjs';
import { openClocked } from './training-lib.mjs';
import fs from 'node:fs';
const mine = () => { // CPU seconds of this process's descendants (chromium)
  const kids = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try { const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' '); kids.set(pid, { ppid: f[1], t: (Number(f[11]) + Number(f[12])) / 100 }); } catch {}
  }
  let t = 0; const want = new Set([String(process.pid)]);
  for (let changed = true; changed;) { changed = false; for (const [pid, k] of kids) if (!want.has(pid) && want.has(k.ppid)) { want.add(pid); changed = true; } }
  for (const pid of want) if (pid !== String(process.pid)) t += kids.get(pid).t;
  return t;
};
const host = await startHost();
const browser = await launchBrowser();
const idle = async (label, open) => {
  const c0 = mine(); const w0 = Date.now();
  const { context, page } = await open();
  const c1 = mine(); const w1 = Date.now();
  await new Promise((r) => setTimeout(r, 10000));
  const c2 = mine();
  let c3 = c2;
  if (label === 'default') { await page.click('[data-nav="session"], #navTraining, button:has-text("Training")').catch(() => {}); await new Promise((r) => setTimeout(r, 10000)); c3 = mine(); }
  console.log(label, 'load cpu', (c1 - c0).toFixed(2), 's wall', (w1 - w0) / 1000, '; idle 10 s cpu', (c2 - c1).toFixed(2), label === 'default' ? `; training 10 s ${(c3 - c2).toFixed(2)}` : '');
  await context.close();
};
await idle('default', () => openStudio(browser, host.url));
await idle('reduce', () => openStudio(browser, host.url, { reducedMotion: 'reduce' }));
await idle('clocked', () => openClocked(browser, host.url));
await browser.close(); await host.stop();
