// Replays synthetic pose results inside the studio page, as the camera coach
// announces them (camera-changed, then pose-result about 30 times a second),
// through the page's poseFeed. Each result's time is kept in the page
// (window.__poseReplay.sent, wall-clock ms) for latency measurements.
import { sequence } from '../../lib/synthetic-landmarks.mjs';

// The landmark frames of a few jumping-jack cycles, looped by the page.
export function jackFrames(cycles = 4) {
  const seq = sequence('Jumping jacks', { cycles, fps: 30 });
  return { width: seq.width, height: seq.height, frames: seq.frames.filter((f) => f.landmarks).map((f) => f.landmarks) };
}

export async function startReplay(page, { width, height, frames }, { everyMs = 33 } = {}) {
  await page.evaluate(
    ({ width, height, frames, everyMs }) => {
      const feed = window.kinoventStudio.poseFeed;
      const replay = { sent: [], timer: null, k: 0 };
      window.__poseReplay = replay;
      feed.camera(true);
      replay.timer = setInterval(() => {
        const landmarks = frames[replay.k++ % frames.length];
        const at = performance.now();
        feed.result({ result: null, landmarks, world: null, width, height, at });
        replay.sent.push(performance.timeOrigin + at);
      }, everyMs);
    },
    { width, height, frames, everyMs },
  );
}

export async function stopReplay(page, { cameraOff = true } = {}) {
  await page.evaluate((off) => {
    clearInterval(window.__poseReplay?.timer);
    if (off) window.kinoventStudio.poseFeed.camera(false);
  }, cameraOff);
}
