// The camera side of the display tests: Chromium's fake camera (a green
// picture with a yellow-green shape, nothing like the avatar's palette), a
// way to tell its pixels in a screenshot, and pose results handed to the page
// the way the camera coach hands them on.
import { launchBrowser } from './studio.mjs';

export const FAKE_CAMERA_ARGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];
export const launchCameraBrowser = (extra = []) => launchBrowser([...FAKE_CAMERA_ARGS, ...extra]);

// Camera pixels: strongly green with little red and blue. The avatar's
// colours (#111617, #b5c4c0, #d5f85a, #a2abad) and any blend of them keep
// red at three quarters of green or more, so they never qualify.
const CAMERA_PIXEL = (r, g, b) => g > 110 && r < 0.45 * g && b < 0.45 * g;

// The share of camera pixels in a PNG screenshot, counted by a helper page
// of the same browser.
export async function cameraShare(browser, png) {
  const context = await browser.newContext();
  try {
    const helper = await context.newPage();
    return await helper.evaluate(
      async ({ data, test }) => {
        const pixel = new Function(`return (${test})`)();
        const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context2d = canvas.getContext('2d');
        context2d.drawImage(bitmap, 0, 0);
        const d = context2d.getImageData(0, 0, bitmap.width, bitmap.height).data;
        let hits = 0;
        for (let i = 0; i < d.length; i += 4) if (pixel(d[i], d[i + 1], d[i + 2])) hits++;
        return hits / (d.length / 4);
      },
      { data: png.toString('base64'), test: CAMERA_PIXEL.toString() },
    );
  } finally {
    await context.close();
  }
}

// Starts posing: every 33 ms the page gets a pose result with these
// landmarks (null: no pose), as after counting.
export function startPosing(page, landmarks, { width = 640, height = 480 } = {}) {
  return page.evaluate(
    ({ landmarks, width, height }) => {
      clearInterval(window.kvPosing);
      window.kvPosing = setInterval(() => {
        window.kinoventStudio.sensing.emitPose({ result: null, landmarks, world: null, width, height, at: performance.now() });
      }, 33);
    },
    { landmarks, width, height },
  );
}

export const stopPosing = (page) => page.evaluate(() => clearInterval(window.kvPosing));

// A standing body facing the camera, 33 landmarks.
export function standingBody() {
  const points = {
    0: [320, 95], 7: [338, 100], 8: [302, 100],
    11: [360, 150], 12: [280, 150], 13: [375, 210], 14: [265, 210], 15: [380, 265], 16: [260, 265],
    17: [384, 280], 18: [256, 280], 19: [382, 284], 20: [258, 284], 21: [376, 278], 22: [264, 278],
    23: [345, 270], 24: [295, 270], 25: [348, 350], 26: [292, 350], 27: [350, 430], 28: [290, 430],
    31: [356, 445], 32: [284, 445],
  };
  const out = [];
  for (let i = 0; i < 33; i++) {
    const p = points[i] ?? [320, 240];
    out.push({ x: p[0] / 640, y: p[1] / 480, z: 0, visibility: points[i] ? 0.95 : 0.1 });
  }
  return out;
}

// A camera for the page's displays: the fake camera's real stream, put into
// the camera's state record the way the camera coach's start puts it there.
// The page gets window.kvCamera with start(), stop() and restart(), which
// change the record as the coach's start and stop do.
export function connectTestCamera(page) {
  return page.evaluate(async () => {
    const { camera, lockCameraPrivacy } = window.kinoventStudio.sensing;
    const stop = () => {
      lockCameraPrivacy();
      camera.generation += 1;
      for (const track of camera.stream?.getTracks() ?? []) track.stop();
      camera.stream = null;
      camera.enabled = false;
      document.getElementById('coachVideo').srcObject = null;
      document.getElementById('cameraView').hidden = true;
    };
    const start = async () => {
      camera.generation += 1;
      camera.stream = await navigator.mediaDevices.getUserMedia({ video: { width: 640, height: 480 } });
      camera.enabled = true;
      const video = document.getElementById('coachVideo');
      video.srcObject = camera.stream;
      await video.play().catch(() => {});
      document.getElementById('cameraView').hidden = false;
    };
    window.kvCamera = { start, stop, restart: async () => { stop(); await start(); } };
    await start();
  });
}
