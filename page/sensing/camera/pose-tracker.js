// The pose tracker: turns frames of the playing camera video into 33 body
// landmarks, through one of three routes behind one result callback:
//   worker  Tasks Vision in a background worker (CPU, or GPU on request)
//   main    Tasks Vision on the page's thread, CPU only
//   compatibility  the older pose engine
// A failing route falls back to the next; every failure is recorded in
// trackerMetrics, which also tells what actually runs. Camera pixels never
// leave the page: the worker gets transferred bitmaps and returns landmarks.
//
// The two routes on the page's thread take turns with the user's input and
// keep a share of each second free (page-share.js).
//
// One tracker per camera start. The camera loop awaits every send(), so at
// most one frame is in flight; after every wait the tracker checks `closed`
// and a closed tracker never calls its callback.
import workerProgram from './pose-worker.js' with { type: 'text' };
import { emit } from '../../shell/hooks.js';
import { KEYS, read, write } from '../../shell/storage.js';
import {
  POSE_SCRIPT,
  TASKS_MAIN_MODULE,
  TASKS_MAIN_WASM,
  detectorOptions,
  engineChoice,
  poseLocateFile,
  poseModelName,
  poseOptions,
  workerSetup,
} from './pose-engines.js';
import { pageThreadPacer } from './page-share.js';
import { clearFailures, noteFailure, noteRoute, noteTimes } from './pose-metrics.js';

export { poseModelName, poseOptions } from './pose-engines.js';
export { captureRawPose, resetTrackerMetrics, trackerMetrics } from './pose-metrics.js';

// The worker's loading is given up after this long without a step done
// (it reports each), however long the whole load takes on a busy machine.
export const INIT_STALL_TIMEOUT = 35000;
export const FRAME_TIMEOUT = 5000;
export const REQUEST_TIMEOUT = 15000;
export const POSE_DOWNLOAD_FAILED = 'Could not download pose model. Check internet connection.';

export const poseWorkerSource = `self.poseWorkerSetup = ${JSON.stringify(workerSetup())};\n${workerProgram}`;

const now = () => performance.now();
const closedError = () => new Error('Tracker closed');

// The engine choice of the Motion Lab's two selects; before they exist (or
// without them), the stored choice.
export function readEngineChoice() {
  const backend = document.getElementById('poseBackend')?.value ?? read(KEYS.poseBackend, 'tasks');
  const delegate = document.getElementById('poseDelegate')?.value ?? read(KEYS.poseDelegate, 'CPU');
  return engineChoice(backend, delegate);
}

// Gives the engine selects their stored values and stores every change. A
// running tracker picks the change up at its next frame through its key.
export function initPoseEngineSelects() {
  const stored = engineChoice(read(KEYS.poseBackend, 'tasks'), read(KEYS.poseDelegate, 'CPU'));
  for (const [id, key, value] of [
    ['poseBackend', KEYS.poseBackend, stored.engine],
    ['poseDelegate', KEYS.poseDelegate, stored.delegate],
  ]) {
    const select = document.getElementById(id);
    if (!select) continue;
    select.value = value;
    select.addEventListener('change', () => {
      write(key, select.value);
      emit('pose-config-changed', { reason: id });
    });
  }
}

let posePending = null;

// Loads the compatibility engine's script once for all callers; after a
// failed download the next call tries again.
export function loadPose() {
  if (typeof window.Pose === 'function') return Promise.resolve();
  posePending ??= new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = POSE_SCRIPT;
    script.crossOrigin = 'anonymous';
    const failed = () => {
      posePending = null;
      script.remove();
      reject(new Error(POSE_DOWNLOAD_FAILED));
    };
    // A script that loads but does not define the engine is no better than
    // one that never came.
    script.onload = () => (typeof window.Pose === 'function' ? resolve() : failed());
    script.onerror = failed;
    document.head.append(script);
  });
  return posePending;
}

export class PoseTracker {
  constructor({ choice = readEngineChoice } = {}) {
    this.closed = false;
    this.options = poseOptions('balanced');
    this.worker = null;
    this.main = null;
    this.legacy = null;
    this.route = ''; // '', 'worker' or 'main'
    this.key = ''; // engine:delegate:model in use
    this.failedKey = ''; // both Tasks routes failed for this key
    this.seq = 0;
    this.waiters = new Map(); // id -> {resolve, reject, timer}
    this.callback = () => {};
    this.lastTimestamp = -1;
    this.started = 0;
    this.frameSentAt = 0; // performance.now() when the current frame was handed in
    this.loadingStep = ''; // the worker's last loading step done
    this.choice = choice;
    this.pacer = pageThreadPacer();
  }

  setOptions(options) {
    this.options = options;
  }

  onResults(fn) {
    this.callback = fn;
  }

  // Retry: forgets the configuration in use, so the next frame rebuilds
  // every route from the selected engine.
  retry() {
    this.key = '';
  }

  // A fault in the result handler is the page's, not the engine's: it is
  // reported and never mistaken for a failed route.
  deliver(result) {
    if (this.closed) return;
    try {
      this.callback(result);
    } catch (err) {
      console.error('Pose result handler failed:', err);
    }
  }

  // Processes the current frame of `image` by the route in force. Rejects
  // only when every route failed for this frame.
  async send({ image }) {
    this.frameSentAt = now();
    if (this.closed) return;
    const model = poseModelName(this.options?.modelComplexity);
    const { engine, delegate } = this.choice();
    const key = `${engine}:${delegate}:${model}`;
    if (key !== this.key) await this.reconfigure(key);
    if (this.closed) return;
    if (engine === 'legacy' || this.failedKey === key) return this.legacySend(image);

    if (this.route === 'main') {
      await this.pacer.turn();
      if (this.closed) return;
      try {
        this.mainSend(image);
      } catch (err) {
        await this.pinCompatibility('Direct CPU inference', err, key, image);
      }
      return;
    }

    try {
      await this.workerSend(model, delegate, image);
      return;
    } catch (err) {
      if (this.closed) return;
      noteFailure('Tasks worker', err);
      this.dropWorker();
    }
    try {
      await this.setupMain(model);
      await this.pacer.turn();
      if (this.closed) return;
      this.mainSend(image);
    } catch (err) {
      await this.pinCompatibility('Direct CPU', err, key, image);
    }
  }

  // The main thread failed too: this key stays on the compatibility route,
  // starting with this frame.
  async pinCompatibility(route, err, key, image) {
    if (this.closed) return;
    noteFailure(route, err);
    this.closeMain();
    this.failedKey = key;
    await this.legacySend(image);
  }

  // A new engine, processor or model (or a cleared key: Retry) starts again
  // from the selected engine with a clean failure list.
  async reconfigure(key) {
    this.key = key;
    this.failedKey = '';
    this.route = '';
    this.dropWorker();
    this.closeMain();
    clearFailures();
    await this.closeLegacy();
    if (!this.closed) emit('pose-config-changed', { reason: 'tracker' });
  }

  async workerSend(model, delegate, image) {
    if (!this.worker) {
      try {
        await this.setupWorker(model, delegate);
      } catch (err) {
        if (this.closed) throw err;
        noteFailure(`${delegate} worker initialization`, err);
        this.dropWorker();
        if (delegate !== 'GPU') throw err;
        await this.setupWorker(model, 'CPU');
      }
    }
    const sentAt = now();
    const timestamp = this.nextTimestamp(sentAt);
    const bitmap = await createImageBitmap(image);
    if (this.closed) {
      bitmap.close();
      return;
    }
    let reply;
    try {
      reply = await this.request({ type: 'frame', bitmap, timestamp }, [bitmap], FRAME_TIMEOUT);
    } catch (err) {
      try {
        bitmap.close();
      } catch {
        // transferred: the worker has it
      }
      throw err;
    }
    if (this.closed) return;
    noteTimes(reply.inference, now() - sentAt);
    this.deliver(reply);
  }

  // Timestamps for a Tasks detector must increase strictly, even when the
  // clock has not moved.
  nextTimestamp(time) {
    this.lastTimestamp = Math.max(time, this.lastTimestamp + 0.01);
    return this.lastTimestamp;
  }

  async setupWorker(model, delegate) {
    if (!this.worker) this.startWorker();
    noteRoute('Loading Tasks Vision');
    const reply = await this.request({ type: 'init', model, delegate }, [], INIT_STALL_TIMEOUT);
    if (this.closed) throw closedError();
    noteRoute('MediaPipe Tasks Vision · worker', reply.delegate, model);
    this.route = 'worker';
  }

  startWorker() {
    const url = URL.createObjectURL(new Blob([poseWorkerSource], { type: 'text/javascript' }));
    let worker;
    try {
      worker = new Worker(url);
    } finally {
      URL.revokeObjectURL(url);
    }
    worker.onmessage = (event) => {
      if (worker === this.worker) this.answer(event.data);
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      if (worker === this.worker) this.rejectAll(event.message || 'Worker error');
    };
    this.worker = worker;
  }

  // Sends one request to the worker; the promise settles with the reply of
  // the same id, or rejects once `timeout` passed without the reply or a
  // step of it (a progress report starts the time again).
  request(message, transfer = [], timeout = REQUEST_TIMEOUT) {
    return new Promise((resolve, reject) => {
      if (this.closed || !this.worker) {
        reject(closedError());
        return;
      }
      const id = ++this.seq;
      const waiter = { resolve, reject, timer: 0 };
      waiter.arm = () => {
        clearTimeout(waiter.timer);
        waiter.timer = setTimeout(() => {
          this.waiters.delete(id);
          reject(new Error('MediaPipe worker timed out'));
        }, timeout);
      };
      waiter.arm();
      this.waiters.set(id, waiter);
      try {
        this.worker.postMessage({ ...message, id }, transfer);
      } catch (err) {
        clearTimeout(waiter.timer);
        this.waiters.delete(id);
        reject(err);
      }
    });
  }

  // A reply nobody waits for any more (one after its timeout) is dropped.
  answer(reply) {
    const waiter = this.waiters.get(reply?.id);
    if (!waiter) return;
    if (typeof reply.step === 'string') {
      this.loadingStep = reply.step;
      waiter.arm();
      return;
    }
    clearTimeout(waiter.timer);
    this.waiters.delete(reply.id);
    if (reply.error) waiter.reject(new Error(String(reply.error)));
    else waiter.resolve(reply);
  }

  rejectAll(message) {
    const waiters = [...this.waiters.values()];
    this.waiters.clear();
    for (const { reject, timer } of waiters) {
      clearTimeout(timer);
      reject(new Error(message));
    }
  }

  dropWorker() {
    const worker = this.worker;
    this.worker = null;
    worker?.terminate();
    this.rejectAll('Tracker stopped');
  }

  async setupMain(model) {
    noteRoute('Loading Tasks Vision · direct CPU');
    const vision = await import(TASKS_MAIN_MODULE);
    if (this.closed) throw closedError();
    const fileSet = await vision.FilesetResolver.forVisionTasks(TASKS_MAIN_WASM);
    const detector = await vision.PoseLandmarker.createFromOptions(fileSet, detectorOptions(model, 'CPU'));
    if (this.closed) {
      closeQuietly(detector);
      throw closedError();
    }
    this.main = detector;
    this.route = 'main';
    noteRoute('MediaPipe Tasks Vision · direct', 'CPU', model);
  }

  mainSend(image) {
    const started = now();
    const result = this.main.detectForVideo(image, this.nextTimestamp(started));
    const took = now() - started;
    this.pacer.ran(took);
    noteTimes(took, took);
    this.deliver({ poseLandmarks: result?.landmarks?.[0] ?? null, poseWorldLandmarks: result?.worldLandmarks?.[0] ?? null });
  }

  closeMain() {
    const detector = this.main;
    this.main = null;
    closeQuietly(detector);
  }

  async legacySend(image) {
    if (this.closed) return;
    if (!this.legacy) {
      await loadPose();
      if (this.closed) return;
      const engine = new window.Pose({ locateFile: poseLocateFile });
      engine.onResults((results) => {
        if (this.closed || engine !== this.legacy) return;
        const took = now() - this.started;
        this.pacer.ran(took);
        noteTimes(took, took);
        this.deliver(results);
      });
      this.legacy = engine;
    }
    await this.pacer.turn();
    if (this.closed) return;
    // Every frame, so a quality change applies at once.
    this.legacy.setOptions(this.options);
    noteRoute('MediaPipe Pose · compatibility', 'Legacy runtime', poseModelName(this.options?.modelComplexity));
    this.started = now();
    await this.legacy.send({ image });
  }

  async closeLegacy() {
    const engine = this.legacy;
    this.legacy = null;
    try {
      await engine?.close();
    } catch {
      // closing is best effort
    }
  }

  // For good: no callback fires afterwards and send() returns at once.
  async close() {
    this.closed = true;
    this.dropWorker();
    this.closeMain();
    await this.closeLegacy();
  }
}

function closeQuietly(detector) {
  try {
    detector?.close();
  } catch {
    // closing is best effort
  }
}
