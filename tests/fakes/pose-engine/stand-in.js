// A stand-in for the two pose engines, written from the operations the studio
// page calls on them and nothing else:
//   Tasks Vision  FilesetResolver.forVisionTasks(folder) -> file set
//                 PoseLandmarker.createFromOptions(fileSet, options) -> detector
//                 detector.detectForVideo(image, timestamp) -> {landmarks, worldLandmarks}
//                 detector.close()
//   Pose          new Pose({locateFile}), onResults(fn), setOptions(options),
//                 send({image}) (a promise; results arrive through fn), close()
//
// It replays a landmark sequence, one entry per detection, and can be told to
// misbehave. tests/page/lib/engines.mjs serves it at the engines' addresses,
// wrapped so that it defines what each address is expected to define. This
// file is a plain script: it only sets globalThis.kinoventStandIn.
//
// Settings (one record per engine; every field optional):
//   frames     list of entries replayed in order, the last one repeating
//              (or from the start again with loop: true). An entry is a pose
//              (33 {x, y, z, visibility}), null (no pose), {error: "text"}
//              (that detection throws) or {hang: true, pose} (that detection
//              blocks on a request the test server holds until the test
//              releases it, then gives pose, by default the standing one).
//              Default: one standing person.
//   loop       replay from the start after the last entry
//   refuseGpu  a detector asked for the "GPU" delegate cannot be made
//   init       "fail": no detector can be made; "hang": making one never ends;
//              "held": loading the runtime and then making the detector each
//              block until the test releases them (a slow load, step by step)
//   detect     "fail": every detection throws
//   log, hang  addresses for reports to the test server and for hanging
(() => {
  const STANDING = standingPose();

  function standingPose() {
    // x, y per landmark index of a person facing the camera, full body in frame.
    const at = {
      0: [0.5, 0.14], 1: [0.49, 0.12], 2: [0.485, 0.12], 3: [0.48, 0.12], 4: [0.51, 0.12], 5: [0.515, 0.12], 6: [0.52, 0.12],
      7: [0.47, 0.13], 8: [0.53, 0.13], 9: [0.49, 0.16], 10: [0.51, 0.16],
      11: [0.44, 0.26], 12: [0.56, 0.26], 13: [0.42, 0.38], 14: [0.58, 0.38], 15: [0.41, 0.49], 16: [0.59, 0.49],
      17: [0.405, 0.52], 18: [0.595, 0.52], 19: [0.41, 0.52], 20: [0.59, 0.52], 21: [0.415, 0.51], 22: [0.585, 0.51],
      23: [0.46, 0.54], 24: [0.54, 0.54], 25: [0.46, 0.71], 26: [0.54, 0.71], 27: [0.46, 0.88], 28: [0.54, 0.88],
      29: [0.455, 0.9], 30: [0.545, 0.9], 31: [0.47, 0.93], 32: [0.53, 0.93],
    };
    return Array.from({ length: 33 }, (_, i) => ({ x: at[i][0], y: at[i][1], z: 0, visibility: 0.98 }));
  }

  const world = (pose) => pose.map((p) => ({ x: (p.x - 0.5) * 1.6, y: (p.y - 0.5) * 1.6, z: p.z ?? 0 }));

  function report(settings, event) {
    if (!settings.log) return;
    try {
      fetch(settings.log, { method: 'POST', body: JSON.stringify(event) }).catch(() => {});
    } catch {
      // reports are best effort
    }
  }

  // Blocks this thread on a request the test server does not answer until
  // the test releases it (or for good).
  function hang(settings) {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', settings.hang, false);
    xhr.send();
  }

  // The replay: one entry per detection.
  function player(getSettings) {
    let next = 0;
    return () => {
      const settings = getSettings();
      const frames = settings.frames ?? [STANDING];
      if (frames.length === 0) return null;
      let index = next++;
      if (index >= frames.length) index = settings.loop ? index % frames.length : frames.length - 1;
      const entry = frames[index];
      if (entry && !Array.isArray(entry)) {
        if (entry.error) throw new Error(entry.error);
        // Released by the test: the detection ends late, with its pose.
        hang(settings);
        return entry.pose ?? STANDING;
      }
      return entry ?? null;
    };
  }

  function vision(getSettings, engine) {
    const FilesetResolver = {
      async forVisionTasks(folder) {
        const settings = getSettings();
        if (settings.init === 'held') hang(settings);
        return { wasmLoaderPath: `${folder}/vision_wasm_internal.js`, wasmBinaryPath: `${folder}/vision_wasm_internal.wasm` };
      },
    };

    class PoseLandmarker {
      static async createFromOptions(fileSet, options) {
        const settings = getSettings();
        const delegate = options?.baseOptions?.delegate;
        const model = options?.baseOptions?.modelAssetPath;
        report(settings, { engine, op: 'create', delegate, model, runningMode: options?.runningMode, fileSet: fileSet?.wasmBinaryPath });
        if (settings.init === 'hang') return new Promise(() => {});
        if (settings.init === 'held') hang(settings);
        if (settings.init === 'fail') throw new Error('Stand-in could not create the pose landmarker');
        if (settings.refuseGpu && delegate === 'GPU') throw new Error('Stand-in has no GPU');
        const reply = await fetch(model);
        if (!reply.ok) throw new Error(`Stand-in could not fetch the model ${model}: ${reply.status}`);
        return new PoseLandmarker(getSettings, engine);
      }

      constructor() {
        this.closed = false;
        this.lastTimestamp = -Infinity;
        this.play = player(getSettings);
      }

      detectForVideo(image, timestamp) {
        const settings = getSettings();
        if (this.closed) throw new Error('Stand-in detector is closed');
        if (!(timestamp > this.lastTimestamp)) throw new Error(`Timestamps must increase: ${timestamp} after ${this.lastTimestamp}`);
        this.lastTimestamp = timestamp;
        if (!image) throw new Error('Stand-in got no image');
        if (settings.detect === 'fail') throw new Error('Stand-in detection failed on this thread');
        const pose = this.play();
        return { landmarks: pose ? [pose] : [], worldLandmarks: pose ? [world(pose)] : [] };
      }

      close() {
        this.closed = true;
        report(getSettings(), { engine, op: 'close' });
      }
    }

    return { FilesetResolver, PoseLandmarker };
  }

  function pose(getSettings) {
    return class Pose {
      constructor({ locateFile } = {}) {
        this.handler = null;
        this.options = null;
        this.closed = false;
        this.play = player(getSettings);
        report(getSettings(), { engine: 'legacy', op: 'create', file: locateFile?.('pose_solution_packed_assets.data') });
      }

      onResults(fn) {
        this.handler = fn;
      }

      setOptions(options) {
        this.options = { ...options };
      }

      async send({ image }) {
        const settings = getSettings();
        if (this.closed) throw new Error('Stand-in pose engine is closed');
        if (!image) throw new Error('Stand-in got no image');
        if (settings.detect === 'fail') throw new Error('Stand-in pose engine failed');
        const landmarks = this.play();
        await Promise.resolve();
        this.handler?.({ image, poseLandmarks: landmarks, poseWorldLandmarks: landmarks ? world(landmarks) : null });
      }

      async close() {
        this.closed = true;
        report(getSettings(), { engine: 'legacy', op: 'close' });
      }
    };
  }

  globalThis.kinoventStandIn = { vision, pose, STANDING };
})();
