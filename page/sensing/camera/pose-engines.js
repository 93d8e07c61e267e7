// Where the pose engines come from, and how they are configured. The engines
// and their models are loaded at run time; every address and version the
// page uses stands here and nowhere else.

export const PACKAGE_CDN = 'https://cdn.jsdelivr.net/npm';
export const MODEL_STORAGE = 'https://storage.googleapis.com/mediapipe-models';

// Tasks Vision in the pose worker (classic-script bundle), Tasks Vision on
// the page's thread (module bundle; hand tracking uses it too), and the older
// pose engine of the compatibility route.
export const TASKS_WORKER_VERSION = '0.10.36-rc.20260613';
export const TASKS_MAIN_VERSION = '0.10.21';
export const POSE_VERSION = '0.5.1675469404';

const tasksFolder = (version) => `${PACKAGE_CDN}/@mediapipe/tasks-vision@${version}`;

export const TASKS_WORKER_BUNDLE = `${tasksFolder(TASKS_WORKER_VERSION)}/vision_bundle.js`;
export const TASKS_WORKER_WASM = `${tasksFolder(TASKS_WORKER_VERSION)}/wasm`;
export const TASKS_MAIN_MODULE = `${tasksFolder(TASKS_MAIN_VERSION)}/vision_bundle.mjs`;
export const TASKS_MAIN_WASM = `${tasksFolder(TASKS_MAIN_VERSION)}/wasm`;

export const POSE_FOLDER = `${PACKAGE_CDN}/@mediapipe/pose@${POSE_VERSION}`;
export const POSE_SCRIPT = `${POSE_FOLDER}/pose.js`;
// The compatibility engine's file locator: every file it asks for comes from
// the folder of its own package version.
export const poseLocateFile = (file) => `${POSE_FOLDER}/${file}`;

export const POSE_MODEL_NAMES = Object.freeze(['lite', 'full', 'heavy']);

export function poseModelPath(name) {
  return `${MODEL_STORAGE}/pose_landmarker/pose_landmarker_${name}/float16/1/pose_landmarker_${name}.task`;
}

// 0 is "lite", 2 is "heavy", anything else "full".
export function poseModelName(complexity) {
  if (complexity === 0) return 'lite';
  if (complexity === 2) return 'heavy';
  return 'full';
}

// The options record for a tracking quality ("fast", "balanced", "accurate").
// The compatibility engine takes all of it; the Tasks routes only the model.
export function poseOptions(quality) {
  return {
    modelComplexity: quality === 'fast' ? 0 : quality === 'accurate' ? 2 : 1,
    smoothLandmarks: true,
    enableSegmentation: false,
    minDetectionConfidence: 0.5,
    minTrackingConfidence: 0.5,
  };
}

// Tasks detector options shared by the worker and the page's thread; the
// model path and the delegate are added per detector.
export const DETECTOR_OPTIONS = Object.freeze({
  runningMode: 'VIDEO',
  numPoses: 1,
  minPoseDetectionConfidence: 0.5,
  minPosePresenceConfidence: 0.5,
  minTrackingConfidence: 0.5,
  outputSegmentationMasks: false,
});

export function detectorOptions(model, delegate) {
  return { baseOptions: { modelAssetPath: poseModelPath(model), delegate }, ...DETECTOR_OPTIONS };
}

// What the worker program needs to know, given to it ahead of its own code.
export function workerSetup() {
  const models = Object.fromEntries(POSE_MODEL_NAMES.map((name) => [name, poseModelPath(name)]));
  return { bundle: TASKS_WORKER_BUNDLE, wasm: TASKS_WORKER_WASM, models, detector: DETECTOR_OPTIONS };
}

// The engine choice as stored or selected: anything but "legacy" is "tasks",
// anything but "GPU" is "CPU", so a damaged stored value gives the defaults.
export function engineChoice(backend, delegate) {
  return { engine: backend === 'legacy' ? 'legacy' : 'tasks', delegate: delegate === 'GPU' ? 'GPU' : 'CPU' };
}
