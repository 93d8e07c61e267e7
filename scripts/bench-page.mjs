// Studio page figures: the built page's size and gzip size against the
// shipped page, and the cost of drawing the demonstration figures in
// Chromium (one paint of the large preview figure; one animation frame of
// the home screen's figures; one paint of the private avatar and one motion
// smoother update), as median and 99th percentile.
//
// Uses the page built into $KV_BUILD/linux/gen when present, else builds it
// into a temporary folder. Runs without network: the page is served to the
// browser by request interception, cross-origin isolated for fine timers.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const SHIPPED = { page: 257604, gzip: 75029 };
const SAMPLES = Number(process.env.KV_BENCH_SAMPLES || 600);

function builtPage() {
  const gen = path.join(process.env.KV_BUILD ? path.resolve(process.env.KV_BUILD) : path.join(root, 'build'), 'linux/gen');
  if (fs.existsSync(path.join(gen, 'studio.html')) && fs.existsSync(path.join(gen, 'page-sizes.json'))) return gen;
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-bench-page-'));
  execFileSync(process.execPath, [path.join(root, 'packaging/build-page.mjs'), out], { stdio: 'inherit' });
  return out;
}

const group = (n) => n.toLocaleString('en-US');
const ratio = (a, b) => (a / b).toFixed(3);

const dir = builtPage();
const sizes = JSON.parse(fs.readFileSync(path.join(dir, 'page-sizes.json'), 'utf8'));
console.log(`page: ${group(sizes.page)} bytes, ${ratio(sizes.page, SHIPPED.page)} x the shipped ${group(SHIPPED.page)}`);
console.log(`gzip: ${group(sizes.gzip)} bytes, ${ratio(sizes.gzip, SHIPPED.gzip)} x the shipped ${group(SHIPPED.gzip)}`);

const html = fs.readFileSync(path.join(dir, 'studio.html'), 'utf8');
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const origin = 'http://localhost:9/'; // a secure context, never contacted
  await page.route('**/*', (route) =>
    route.request().url() === origin
      ? route.fulfill({
          contentType: 'text/html; charset=utf-8',
          headers: { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' },
          body: html,
        })
      : route.fulfill({ status: 404, body: '' }),
  );
  await page.goto(origin);
  await page.waitForFunction(() => window.kinoventStudio && document.querySelectorAll('#exerciseList canvas').length > 0);

  // Times `samples` paints after a warm-up; returns sorted durations in ms.
  const measure = (kind, samples) =>
    page.evaluate(
      ({ kind, samples }) => {
        const studio = window.kinoventStudio;
        const preview = [...studio.demos].find((d) => d.host.id === 'previewDemo');
        const painted = kind === 'paint' ? [preview] : [...studio.demos];
        // Reading one pixel makes the canvas rasterise now, so the time
        // covers the drawing itself and not only recording its commands.
        const run = (t) => {
          if (kind === 'paint') studio.paint(preview, t);
          else studio.paintAll(t);
          for (const d of painted) d.ctx?.getImageData(0, 0, 1, 1);
        };
        const times = [];
        let t = performance.now();
        for (let i = 0; i < 60; i++) run((t += 33)); // warm-up: backing store, compiled code
        for (let i = 0; i < samples; i++) {
          t += 33;
          const start = performance.now();
          run(t);
          times.push(performance.now() - start);
        }
        return { times: times.sort((a, b) => a - b), isolated: crossOriginIsolated };
      },
      { kind, samples },
    );
  const stats = ({ times }) => {
    const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
    return `median ${at(0.5).toFixed(3)} ms, p99 ${at(0.99).toFixed(3)} ms over ${times.length}`;
  };

  const homeFigures = await page.evaluate(() => {
    const canvases = [...document.querySelectorAll('#exerciseList canvas')];
    const inView = canvases.filter((c) => c.getBoundingClientRect().top < innerHeight).length;
    return `${canvases.length} figures, ${inView} in view`;
  });
  const frame = await measure('frame', SAMPLES);
  console.log(`animate frame (home screen, ${homeFigures}): ${stats(frame)}`);

  await page.locator('#exerciseList .exrow button').first().click();
  const size = await page.evaluate(() => {
    const c = document.querySelector('#previewDemo canvas');
    return `${c.clientWidth}x${c.clientHeight}`;
  });
  const paint = await measure('paint', SAMPLES);
  console.log(`paint (preview figure, ${size} px): ${stats(paint)}${paint.isolated ? '' : ' (coarse timer)'}`);

  // The private avatar: one paint of a 640 x 480 canvas from the display
  // body, and one update of the motion smoother with a moving body.
  const avatar = await page.evaluate((samples) => {
    const { motionSmoother, drawPrivateAvatar } = window.kinoventStudio.sensing;
    const canvas = document.createElement('canvas');
    canvas.width = 640;
    canvas.height = 480;
    const ctx = canvas.getContext('2d');
    const bodies = Array.from({ length: 64 }, (_, k) =>
      Array.from({ length: 33 }, (_, i) => ({
        x: 0.35 + (0.3 * ((i * 7) % 33)) / 33 + 0.02 * Math.sin(k / 5 + i),
        y: 0.1 + (0.8 * i) / 33,
        z: 0,
        visibility: 0.9,
      })),
    );
    const world = Array.from({ length: 33 }, (_, i) => ({ x: i * 0.01, y: i * 0.02, z: 0 }));
    const update = [];
    const paint = [];
    motionSmoother.reset();
    // One result every 33 ms, one paint 16 ms after it; the first 60 warm up.
    let t = 1000;
    for (let i = 0; i < samples + 60; i++) {
      t += 33;
      let start = performance.now();
      motionSmoother.update(bodies[i % 64], world, t, 640, 480);
      if (i >= 60) update.push(performance.now() - start);
      start = performance.now();
      drawPrivateAvatar(ctx, motionSmoother.sample(t + 16), 640, 480);
      ctx.getImageData(0, 0, 1, 1);
      if (i >= 60) paint.push(performance.now() - start);
    }
    motionSmoother.reset();
    const sorted = (a) => a.sort((x, y) => x - y);
    return { update: { times: sorted(update) }, paint: { times: sorted(paint) } };
  }, SAMPLES);
  console.log(`avatar paint (640x480, smoothed body): ${stats(avatar.paint)}`);
  console.log(`motion smoother update (33 joints with world landmarks): ${stats(avatar.update)}`);
} finally {
  await browser.close();
}
