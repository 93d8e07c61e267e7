// Pose result to overlay paint: the real launcher and its bridge, the studio
// page in Chromium replaying pose results at 30 per second while sharing,
// and the overlay page in a second tab. Each pose result also sets the
// heart rate to its own number (1 to 250, cycling), so the snapshots the
// overlay receives (pushed events, or /state replies while it polls) tell
// which result they carry; the figures name the way they came. Prints the median and 95th
// percentile over a minute, to the overlay's first frame after the reply
// arrived and to the frame where its blend has reached the pose.
//   node scripts/bench-stream.mjs [seconds]
import fs from 'node:fs';
import { LAUNCHER_BIN, launcherEnv, startLauncher } from '../tests/lib/launcher.mjs';
import { CHROMIUM_WRAPPER, ORIGIN, STUDIO_URL } from '../tests/lib/host.mjs';
import { launchBrowser, waitForStudio } from '../tests/page/lib/studio.mjs';
import { jackFrames, startReplay, stopReplay } from '../tests/page/lib/pose-replay.mjs';

const SECONDS = Number(process.argv[2]) || (process.env.KV_BENCH_QUICK ? 15 : 60);
const BLEND_MS = 65;
// Inside the time limits scripts/bench gives this figure (300 s, quick 120 s).
const LIMIT_MS = (SECONDS + 90) * 1000;

if (!fs.existsSync(LAUNCHER_BIN) || !fs.existsSync('/usr/bin/chromium')) {
  console.log('stream latency: skipped (launcher or Chromium missing)');
  process.exit(0);
}
// Ends the browser and the launcher (with its host) before giving up, so
// that nothing outlives the figure.
const watchdog = setTimeout(async () => {
  console.log('stream latency: gave up after', LIMIT_MS / 1000, 's');
  const ends = Promise.allSettled([browser?.close(), run?.stop()]);
  await Promise.race([ends, new Promise((r) => setTimeout(r, 5000))]);
  process.exit(1);
}, LIMIT_MS);

const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const figures = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return `median ${pct(s, 50).toFixed(1)} ms, p95 ${pct(s, 95).toFixed(1)} ms (n=${s.length})`;
};

// In the overlay: every snapshot's heart rate with its arrival time (a
// /state reply or a pushed event) and every animation frame's time, all as
// wall-clock ms.
function overlayProbe() {
  window.__probe = { replies: [], frames: [], polled: 0, pushed: 0 };
  const note = (s, at, way) => {
    window.__probe[way] += 1;
    window.__probe.replies.push({ at, bpm: s?.bpm ?? 0, seq: s?.seq });
  };
  const fetchOriginal = window.fetch.bind(window);
  window.fetch = async (...args) => {
    const reply = await fetchOriginal(...args);
    const at = performance.timeOrigin + performance.now();
    reply
      .clone()
      .json()
      .then((s) => note(s, at, 'polled'))
      .catch(() => {});
    return reply;
  };
  const EventSourceOriginal = window.EventSource;
  window.EventSource = class extends EventSourceOriginal {
    constructor(...args) {
      super(...args);
      // Added before the page's own handler, so it runs first.
      this.addEventListener('message', (event) => {
        const at = performance.timeOrigin + performance.now();
        try {
          note(JSON.parse(event.data), at, 'pushed');
        } catch {
          // not a snapshot
        }
      });
    }
  };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (fn) =>
    raf((t) => {
      window.__probe.frames.push(performance.timeOrigin + t);
      fn(t);
    });
}

let run;
let browser;
try {
  run = await startLauncher({ env: launcherEnv({ extra: { CHROME_PATH: CHROMIUM_WRAPPER } }) });
  browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ORIGIN });
  const page = await context.newPage();
  await page.goto(STUDIO_URL);
  await waitForStudio(page);
  await page.click('#startTop');
  await startReplay(page, jackFrames());
  // Each pose result numbers itself through the heart rate.
  await page.evaluate(() => {
    const hr = window.kinoventStudio.heartRate.state;
    const numbered = [];
    window.__numbered = numbered;
    const feed = window.__poseReplay;
    const push = feed.sent.push.bind(feed.sent);
    feed.sent.push = (at) => {
      const n = (numbered.length % 250) + 1;
      hr.studioHr = n;
      hr.studioHrAt = Date.now();
      numbered.push({ n, at });
      return push(at);
    };
  });
  await page.click('#copyObsTraining');
  await page.waitForFunction(() => document.getElementById('obsLink').value !== '');
  const link = await page.inputValue('#obsLink');
  const overlay = await context.newPage();
  await overlay.addInitScript(overlayProbe);
  await overlay.setViewportSize({ width: 1920, height: 1080 });
  await overlay.goto(link);
  // The figure is drawn (a loaded machine may take a while to get there).
  await overlay.waitForFunction(() => document.getElementById('status').textContent === '', null, { timeout: 60000 });
  await overlay.evaluate(() => {
    window.__probe.replies.length = 0;
    window.__probe.frames.length = 0;
    window.__probe.polled = 0;
    window.__probe.pushed = 0;
  });
  await new Promise((r) => setTimeout(r, SECONDS * 1000));
  const numbered = await page.evaluate(() => window.__numbered);
  const probe = await overlay.evaluate(() => window.__probe);
  await stopReplay(page);

  // For each reply that brought a new sequence number: the pose result it
  // carries is the latest with its number sent before the reply arrived.
  const toFirst = [];
  const toBlended = [];
  let lastSeq = -1;
  let f = 0;
  let k = 0;
  for (const reply of probe.replies) {
    if (reply.seq === lastSeq || !reply.bpm) continue;
    lastSeq = reply.seq;
    while (k + 1 < numbered.length && numbered[k + 1].at <= reply.at) k += 1;
    let j = k;
    while (j >= 0 && numbered[j].n !== reply.bpm) j -= 1;
    if (j < 0 || k - j > 200) continue;
    const poseAt = numbered[j].at;
    while (f < probe.frames.length && probe.frames[f] < reply.at) f += 1;
    if (f >= probe.frames.length) break;
    toFirst.push(probe.frames[f] - poseAt);
    let g = f;
    while (g < probe.frames.length && probe.frames[g] < reply.at + BLEND_MS) g += 1;
    if (g < probe.frames.length) toBlended.push(probe.frames[g] - poseAt);
  }
  if (toFirst.length === 0) {
    console.log('stream latency: no pose reached the overlay');
    process.exitCode = 1;
  } else {
    console.log(`snapshots received: ${probe.pushed} pushed, ${probe.polled} polled`);
    console.log(`pose result → overlay first frame: ${figures(toFirst)} (goal: p95 ≤ 100 ms)`);
    console.log(`pose result → overlay frame with the pose fully blended in: ${figures(toBlended)} (design bound about 66 + 65 ms pushed, 66 + 55 + 65 ms polled)`);
  }
} catch (err) {
  console.log('stream latency: failed:', err.message);
  process.exitCode = 1;
} finally {
  await browser?.close().catch(() => {});
  await run?.stop().catch(() => {});
  clearTimeout(watchdog);
}
