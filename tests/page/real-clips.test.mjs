// Real exercise videos (../shared/real-motion/clips) as Chromium's fake
// camera, the real Tasks engine on the worker route, the page's camera coach
// counting a running exercise: the count of one pass through the clip is the
// clip's. Slow here (the engine loads in tens of seconds and gives a few
// results a second), so one pass per clip.
//
// Chromium loops the fake camera's file: the clip is framed by its first and
// last frame held for HOLD_S each, the exercise starts while the first is
// held, and the count is read while the last is held; the track's
// stats.totalFrames tells where in the file the camera is.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { REAL_MOTION } from '../lib/real-motion.mjs';
import { realTaskModel } from './lib/engines.mjs';
import { openCameraStudio, photoCameraArgs } from './lib/photo-camera.mjs';
import { launchBrowser, skipReason } from './lib/studio.mjs';
import { startHost } from '../lib/host.mjs';

const clips = path.join(REAL_MOTION, 'clips');
const FPS = 30;
const HOLD_S = 2.5;
// Each clip plays at half speed (a push-up then takes about 3 s, well within
// how people train): on a busy machine the engine gives only a few results a
// second, and at full speed it could miss a whole phase of a quick repetition.
const SLOWDOWN = 2;

const CLIPS = [
  { file: 'pushup-1.mp4', first: 0, last: 140, exercise: 'Regular push-ups', reps: 3 },
  { file: 'squats-2.mp4', first: 85, last: 254, exercise: 'Squats', reps: 1 },
];

function why() {
  if (!fs.existsSync(clips)) return `no clips at ${clips}`;
  if (!fs.existsSync(realTaskModel())) return `no pose model at ${realTaskModel()} (scripts/deps.sh fetches it)`;
  try {
    execFileSync('ffmpeg', ['-version'], { stdio: 'ignore' });
  } catch {
    return 'ffmpeg is not installed (scripts/deps.sh installs it)';
  }
  return skipReason();
}

// The clip's frames first..last slowed down, at 30 frames a second, fitted into 640 × 480
// on black (the size the page asks for), framed by its first and last frame
// held. Returns the file and its frame count.
function y4m(clip, dir) {
  const out = path.join(dir, `${path.basename(clip.file, '.mp4')}.y4m`);
  const filter = [
    `trim=start_frame=${clip.first}:end_frame=${clip.last + 1}`,
    `setpts=${SLOWDOWN}*(PTS-STARTPTS)`,
    `fps=${FPS}`,
    'scale=640:480:force_original_aspect_ratio=decrease',
    'pad=640:480:(ow-iw)/2:(oh-ih)/2:black',
    `tpad=start_mode=clone:start_duration=${HOLD_S}:stop_mode=clone:stop_duration=${HOLD_S}`,
    'format=yuv420p',
  ].join(',');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', path.join(clips, clip.file), '-vf', filter, '-f', 'yuv4mpegpipe', out]);
  const frameBytes = 640 * 480 * 1.5 + 'FRAME\n'.length;
  const header = fs.readFileSync(out).indexOf(0x0a) + 1;
  return { file: out, frames: Math.round((fs.statSync(out).size - header) / frameBytes) };
}

// In the page: a session on the exercise (not started), the camera on, the
// default sensitivity and the quality whose model is served.
async function openCamera({ exercise }) {
  const { session: engine, camera } = window.kinoventStudio;
  engine.startSession(true);
  for (let guard = 0; engine.currentEntry() && engine.currentEntry().item.name !== exercise && guard < 500; guard++) engine.advance('Skipped');
  if (engine.currentEntry()?.item.name !== exercise) throw new Error(`exercise not in the plan: ${exercise}`);
  for (const [id, value] of [['repSensitivity', 'normal'], ['trackingQuality', 'balanced']]) {
    const select = document.getElementById(id);
    select.value = value;
    select.dispatchEvent(new Event('change'));
  }
  await camera.startCamera();
}

const cameraFrames = () => window.kinoventStudio.camera.state.stream?.getVideoTracks()[0]?.stats?.totalFrames ?? 0;

for (const clip of CLIPS) {
  test(`${clip.file}: ${clip.reps} ${clip.exercise} counted from the camera on the real Tasks engine`, { skip: why() ?? false, timeout: 480000 }, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-clip-'));
    const host = await startHost();
    let browser;
    try {
      const video = y4m(clip, dir);
      const hold = Math.round(HOLD_S * FPS);
      browser = await launchBrowser(photoCameraArgs(video.file));
      const { context, page, errors } = await openCameraStudio(browser, host.url);
      await page.evaluate(openCamera, clip);
      // The engine is loaded once results come in on the worker route.
      await page.waitForFunction(() => /· [1-9]\d* AI FPS$/.test(document.getElementById('cameraStatus').textContent), null, { timeout: 300000 });
      // On a machine too busy for the worker (no loading step for 35 s),
      // the tracker moves on to the same engine on the page's thread.
      const backend = await page.evaluate(() => window.kinoventStudio.pose.trackerMetrics.backend);
      assert.match(backend, /^MediaPipe Tasks Vision · (worker|direct)$/);
      // Start the exercise early in a pass, while the first frame is held.
      const start = await page.waitForFunction(({ frames, hold }) => {
        const at = (window.kinoventStudio.camera.state.stream?.getVideoTracks()[0]?.stats?.totalFrames ?? 0);
        const inPass = at % frames;
        if (at === 0 || inPass < 3 || inPass > hold - 30) return false;
        window.kinoventStudio.session.startExercise();
        return at;
      }, { frames: video.frames, hold }, { timeout: 120000, polling: 20 }).then((h) => h.jsonValue());
      // Read the count once the last frame has been held for half a second.
      const end = start - (start % video.frames) + video.frames - hold + 15;
      await page.waitForFunction((end) => (window.kinoventStudio.camera.state.stream?.getVideoTracks()[0]?.stats?.totalFrames ?? 0) >= end, end, { timeout: 120000, polling: 50 });
      const out = await page.evaluate(() => ({ count: window.kinoventStudio.camera.counting.coach.count, fps: document.getElementById('cameraStatus').textContent }));
      console.log(`# ${clip.file}: ${out.count} of ${clip.reps} (${backend}, ${out.fps}; frames ${start}..${end} of a ${video.frames}-frame loop)`);
      assert.ok(await page.evaluate(cameraFrames) < end + hold, 'read within the same pass');
      assert.equal(out.count, clip.reps);
      assert.deepEqual(errors, []);
      await context.close();
    } finally {
      await browser?.close();
      await host.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}
