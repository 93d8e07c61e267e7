// What the display modules (privacy, avatar, form cues, Motion Lab) read of
// the camera: the camera's state record, the counting's frame rate, the
// tracker's metrics, and when the current tracker was handed its frame.
import { camera } from './camera-state.js';
import { motion } from '../counting/counting.js';
import { trackerMetrics as metrics } from './pose-metrics.js';

export const cameraStream = () => camera.stream ?? null;
export const cameraGeneration = () => camera.generation;
export const cameraOn = () => Boolean(camera.enabled);
export const currentTracker = () => camera.model ?? null;
export const poseFps = () => Number(motion.fps) || 0;
export const frameStartedAt = () => Number(camera.model?.frameSentAt) || 0;
export const trackerMetrics = () => metrics;
