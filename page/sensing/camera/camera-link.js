// What the display and counting modules (privacy, avatar, Motion Lab, form
// cues, learned motions) read of the camera: the camera's state record, the
// tracker's metrics, and when the current tracker was handed its frame. (The
// pose results' rate comes with each `pose-result`.)
import { camera } from './camera-state.js';
import { trackerMetrics as metrics } from './pose-metrics.js';

export const cameraStream = () => camera.stream ?? null;
export const cameraGeneration = () => camera.generation;
export const cameraOn = () => Boolean(camera.enabled);
export const currentTracker = () => camera.model ?? null;
export const frameStartedAt = () => Number(camera.model?.frameSentAt) || 0;
export const trackerMetrics = () => metrics;
