// The pose worker: a classic Web Worker that runs the Tasks Vision pose
// landmarker off the page's thread. The page bundles this file as text and
// starts it from a Blob, with `self.poseWorkerSetup` (bundle and wasm
// addresses, model paths, detector options) defined ahead of it.
//
// Requests carry an `id` that every reply repeats:
//   {type: "init", model, delegate, id}  -> {id, step} for each loading step
//                                           ("started", "engine", "runtime"),
//                                           then {id, delegate}
//   {type: "frame", bitmap, timestamp, id} -> {id, poseLandmarks, poseWorldLandmarks, inference}
//   any failure                           -> {id, error}
// The engine namespace and the file set are loaded once and kept; a later
// "init" only replaces the detector.
/* eslint-env worker */
'use strict';

(() => {
  const setup = self.poseWorkerSetup;
  let vision = null;
  let fileSet = null;
  let detector = null;

  function closeDetector() {
    const old = detector;
    detector = null;
    try {
      old?.close();
    } catch {
      // the old detector is gone either way
    }
  }

  function loadVision() {
    if (vision) return vision;
    importScripts(setup.bundle);
    const namespace = self.Vision;
    if (!namespace || !namespace.PoseLandmarker) throw new Error('Vision worker bundle did not export PoseLandmarker');
    vision = namespace;
    return vision;
  }

  function createDetector(model, delegate) {
    const modelAssetPath = setup.models[model];
    if (!modelAssetPath) throw new Error(`Unknown pose model "${model}"`);
    return vision.PoseLandmarker.createFromOptions(fileSet, { baseOptions: { modelAssetPath, delegate }, ...setup.detector });
  }

  // Returns the delegate in use: a processor that cannot run the model falls
  // back to the CPU once.
  // Each loading step is reported as it ends, so the page can tell a slow
  // load from a stuck one.
  async function init({ model, delegate }, step) {
    step('started');
    closeDetector();
    if (!vision) {
      loadVision();
      step('engine');
    }
    if (!fileSet) {
      fileSet = await vision.FilesetResolver.forVisionTasks(setup.wasm);
      step('runtime');
    }
    try {
      detector = await createDetector(model, delegate);
      return delegate;
    } catch (err) {
      if (delegate === 'CPU') throw err;
      detector = await createDetector(model, 'CPU');
      return 'CPU';
    }
  }

  function frame({ bitmap, timestamp }) {
    const started = performance.now();
    try {
      if (!detector) throw new Error('Pose detector is not initialised');
      const result = detector.detectForVideo(bitmap, timestamp);
      return {
        poseLandmarks: result?.landmarks?.[0] ?? null,
        poseWorldLandmarks: result?.worldLandmarks?.[0] ?? null,
        inference: performance.now() - started,
      };
    } finally {
      try {
        bitmap?.close();
      } catch {
        // already closed or detached
      }
    }
  }

  self.onmessage = async (event) => {
    const message = event.data ?? {};
    const id = message.id;
    try {
      if (message.type === 'init') {
        self.postMessage({ id, delegate: await init(message, (step) => self.postMessage({ id, step })) });
      } else if (message.type === 'frame') {
        self.postMessage({ id, ...frame(message) });
      } else {
        throw new Error(`Unknown pose worker request "${message.type}"`);
      }
    } catch (err) {
      self.postMessage({ id, error: err && typeof err.message === 'string' ? err.message : String(err) });
    }
  };
})();
