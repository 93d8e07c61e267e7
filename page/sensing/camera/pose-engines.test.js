import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  POSE_SCRIPT,
  TASKS_MAIN_MODULE,
  TASKS_MAIN_WASM,
  TASKS_WORKER_BUNDLE,
  TASKS_WORKER_WASM,
  detectorOptions,
  engineChoice,
  poseLocateFile,
  poseModelName,
  poseModelPath,
  poseOptions,
} from './pose-engines.js';

describe('engine addresses', () => {
  test('each route loads its own package version', () => {
    assert.match(TASKS_WORKER_BUNDLE, /\/@mediapipe\/tasks-vision@0\.10\.36-rc\.20260613\/vision_bundle\.js$/);
    assert.match(TASKS_WORKER_WASM, /\/@mediapipe\/tasks-vision@0\.10\.36-rc\.20260613\/wasm$/);
    assert.match(TASKS_MAIN_MODULE, /\/@mediapipe\/tasks-vision@0\.10\.21\/vision_bundle\.mjs$/);
    assert.match(TASKS_MAIN_WASM, /\/@mediapipe\/tasks-vision@0\.10\.21\/wasm$/);
    assert.match(POSE_SCRIPT, /\/@mediapipe\/pose@0\.5\.1675469404\/pose\.js$/);
    assert.equal(poseLocateFile('pose_web.binarypb'), POSE_SCRIPT.replace('pose.js', 'pose_web.binarypb'));
  });

  test('model paths', () => {
    for (const name of ['lite', 'full', 'heavy']) {
      assert.ok(poseModelPath(name).endsWith(`/mediapipe-models/pose_landmarker/pose_landmarker_${name}/float16/1/pose_landmarker_${name}.task`));
    }
  });
});

describe('options', () => {
  test('quality gives the complexity, and the complexity the model', () => {
    for (const [quality, complexity, model] of [
      ['fast', 0, 'lite'],
      ['balanced', 1, 'full'],
      ['accurate', 2, 'heavy'],
      ['', 1, 'full'],
      [undefined, 1, 'full'],
      ['ACCURATE', 1, 'full'],
    ]) {
      const options = poseOptions(quality);
      assert.deepEqual(options, { modelComplexity: complexity, smoothLandmarks: true, enableSegmentation: false, minDetectionConfidence: 0.5, minTrackingConfidence: 0.5 });
      assert.equal(poseModelName(options.modelComplexity), model, String(quality));
    }
    for (const odd of [3, -1, '0', '2', null, undefined, NaN]) assert.equal(poseModelName(odd), 'full', String(odd));
  });

  test('detector options', () => {
    assert.deepEqual(detectorOptions('heavy', 'GPU'), {
      baseOptions: { modelAssetPath: poseModelPath('heavy'), delegate: 'GPU' },
      runningMode: 'VIDEO',
      numPoses: 1,
      minPoseDetectionConfidence: 0.5,
      minPosePresenceConfidence: 0.5,
      minTrackingConfidence: 0.5,
      outputSegmentationMasks: false,
    });
  });

  test('engine choice: damaged stored values give the defaults', () => {
    assert.deepEqual(engineChoice('legacy', 'GPU'), { engine: 'legacy', delegate: 'GPU' });
    for (const [backend, delegate] of [[undefined, undefined], ['', ''], [42, {}], ['Legacy', 'gpu'], [null, ['GPU']]]) {
      assert.deepEqual(engineChoice(backend, delegate), { engine: 'tasks', delegate: 'CPU' });
    }
  });
});
