// The hand worker: a module Web Worker that runs the Tasks Vision hand
// landmarker off the page's thread. The page bundles this file as text and
// starts it from a Blob, with `self.handWorkerSetup` (module and wasm
// addresses, model path) defined ahead of it.
//
// It loads the model once on "init" and answers {type: "ready"}; each
// "frame" is answered with {type: "hands", landmarks, timestamp}, and the
// frame it was given is always closed; any failure is {type: "error"}.
/* eslint-env worker */
(() => {
  const setup = self.handWorkerSetup;
  let landmarker = null;

  self.onmessage = async (event) => {
    const message = event.data || {};
    try {
      if (message.type === 'init') {
        const vision = await import(setup.module);
        const files = await vision.FilesetResolver.forVisionTasks(setup.wasm);
        landmarker = await vision.HandLandmarker.createFromOptions(files, {
          baseOptions: { modelAssetPath: setup.model, delegate: 'CPU' },
          runningMode: 'VIDEO',
          numHands: 2,
          minHandDetectionConfidence: 0.55,
          minHandPresenceConfidence: 0.5,
          minTrackingConfidence: 0.5,
        });
        self.postMessage({ type: 'ready' });
      } else if (message.type === 'frame') {
        try {
          const result = landmarker.detectForVideo(message.bitmap, message.timestamp);
          self.postMessage({ type: 'hands', landmarks: (result && result.landmarks) || [], timestamp: message.timestamp });
        } finally {
          if (message.bitmap && message.bitmap.close) message.bitmap.close();
        }
      }
    } catch (err) {
      self.postMessage({ type: 'error', message: String((err && err.message) || err) });
    }
  };
})();
