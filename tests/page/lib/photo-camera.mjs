// A real photograph as Chromium's fake camera: the photo, scaled to fit a
// 640 × 480 frame on black, written as a y4m file for
// --use-file-for-fake-video-capture. The browser decodes the photo; the
// colour conversion to 4:2:0 happens here.
import fs from 'node:fs';
import path from 'node:path';
import { modelCache, serveEngines } from './engines.mjs';
import { launchBrowser, waitForStudio } from './studio.mjs';

// A whole person standing in a real photo (Debian's opencv-doc).
export const PERSON_PHOTO = '/usr/share/doc/opencv-doc/examples/data/messi5.jpg';
const WIDTH = 640;
const HEIGHT = 480;

// Chromium switches that make the photo the camera and grant access to it.
export const photoCameraArgs = (y4m) => ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', `--use-file-for-fake-video-capture=${y4m}`];

// The y4m file for photo, made once into the cache with browser's help.
export async function photoY4m(browser, photo = PERSON_PHOTO) {
  const out = path.join(modelCache(), `${path.basename(photo, path.extname(photo))}-${WIDTH}x${HEIGHT}.y4m`);
  if (fs.existsSync(out)) return out;
  const page = await browser.newPage();
  try {
    const dataUrl = `data:image/jpeg;base64,${fs.readFileSync(photo).toString('base64')}`;
    const rgba = await page.evaluate(
      async ({ dataUrl, width, height }) => {
        const img = new Image();
        img.src = dataUrl;
        await img.decode();
        const canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        const g = canvas.getContext('2d');
        g.fillStyle = '#000';
        g.fillRect(0, 0, width, height);
        const scale = Math.min(width / img.width, height / img.height);
        const w = img.width * scale;
        const h = img.height * scale;
        g.drawImage(img, (width - w) / 2, (height - h) / 2, w, h);
        return Array.from(g.getImageData(0, 0, width, height).data);
      },
      { dataUrl, width: WIDTH, height: HEIGHT },
    );
    fs.mkdirSync(path.dirname(out), { recursive: true });
    const frame = i420(Uint8Array.from(rgba), WIDTH, HEIGHT);
    const header = Buffer.from(`YUV4MPEG2 W${WIDTH} H${HEIGHT} F30:1 Ip A1:1 C420jpeg\n`);
    const marker = Buffer.from('FRAME\n');
    fs.writeFileSync(`${out}.tmp`, Buffer.concat([header, marker, frame, marker, frame]));
    fs.renameSync(`${out}.tmp`, out);
    return out;
  } finally {
    await page.close();
  }
}

// A browser whose fake camera shows the photo (made into a y4m file first).
export async function launchPhotoBrowser(photo = PERSON_PHOTO) {
  const maker = await launchBrowser();
  const y4m = await photoY4m(maker, photo).finally(() => maker.close());
  return launchBrowser(photoCameraArgs(y4m));
}

// Full-range BT.601 (JPEG) conversion; chroma averaged over 2 × 2 pixels.
function i420(rgba, width, height) {
  const y = Buffer.alloc(width * height);
  const u = Buffer.alloc((width / 2) * (height / 2));
  const v = Buffer.alloc(u.length);
  const clamp = (n) => Math.max(0, Math.min(255, Math.round(n)));
  for (let i = 0; i < width * height; i++) {
    const [r, g, b] = [rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]];
    y[i] = clamp(0.299 * r + 0.587 * g + 0.114 * b);
  }
  for (let row = 0; row < height / 2; row++) {
    for (let col = 0; col < width / 2; col++) {
      let r = 0;
      let g = 0;
      let b = 0;
      for (const [dy, dx] of [[0, 0], [0, 1], [1, 0], [1, 1]]) {
        const i = ((row * 2 + dy) * width + col * 2 + dx) * 4;
        r += rgba[i];
        g += rgba[i + 1];
        b += rgba[i + 2];
      }
      [r, g, b] = [r / 4, g / 4, b / 4];
      u[row * (width / 2) + col] = clamp(-0.168736 * r - 0.331264 * g + 0.5 * b + 128);
      v[row * (width / 2) + col] = clamp(0.5 * r - 0.418688 * g - 0.081312 * b + 128);
    }
  }
  return Buffer.concat([y, u, v]);
}

// Runs in the page: the fake camera into a playing video and a tracker with
// the given engine choice; frames are sent until a pose came back and at
// least `frames` frames were timed, or `tries` frames were sent. Returns the
// last result's landmarks, the metrics and each send's milliseconds.
// A studio page with the real engines served and the camera allowed, in a
// browser started with photoCameraArgs; page errors are collected.
export async function openCameraStudio(browser, url) {
  const context = await browser.newContext();
  await serveEngines(context);
  await context.grantPermissions(['camera'], { origin: url });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  await page.goto(url);
  await waitForStudio(page);
  return { context, page, errors };
}

export async function trackPhoto({ engine, delegate, quality = 'balanced', tries, frames = 1 }) {
  const stream = await navigator.mediaDevices.getUserMedia({ video: { width: 640, height: 480 } });
  const video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  video.srcObject = stream;
  await video.play();
  const { PoseTracker, poseOptions, trackerMetrics, resetTrackerMetrics, captureRawPose } = window.kinoventStudio.pose;
  resetTrackerMetrics();
  const tracker = new PoseTracker({ choice: () => ({ engine, delegate }) });
  tracker.setOptions(poseOptions(quality));
  let last = null;
  tracker.onResults((result) => {
    last = result;
    captureRawPose(result.poseLandmarks, video.videoWidth, video.videoHeight, performance.now());
  });
  const times = [];
  for (let i = 0; i < tries && (last?.poseLandmarks?.length !== 33 || times.length < frames); i++) {
    const started = performance.now();
    await tracker.send({ image: video });
    times.push(performance.now() - started);
  }
  await tracker.close();
  stream.getTracks().forEach((t) => t.stop());
  const { backend, delegate: runsOn, model, reason, frames: seen, width, height, raw } = trackerMetrics;
  return {
    landmarks: last?.poseLandmarks ?? null,
    world: last?.poseWorldLandmarks?.length ?? null,
    metrics: { backend, delegate: runsOn, model, reason, frames: seen, width, height, raw: raw?.length ?? null },
    times,
  };
}
