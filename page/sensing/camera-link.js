// What the display modules (privacy, avatar, form cues, Motion Lab) read of
// the camera: the camera's state record, the counting's frame rate, the
// tracker's metrics, and the send start of the current frame, which the
// frame loop hands in once at start (connectTracking), so these modules need
// not import the loop.
import { camera } from './camera-state.js';
import { motion } from './counting.js';
import { trackerMetrics as metrics } from './pose-metrics.js';

const tracking = {
  frameStartedAt: () => 0, // performance.now() when the current frame went to the tracker
};

export function connectTracking(getters) {
  for (const [name, fn] of Object.entries(getters)) if (name in tracking && typeof fn === 'function') tracking[name] = fn;
}

export const cameraStream = () => camera.stream ?? null;
export const cameraGeneration = () => camera.generation;
export const cameraOn = () => Boolean(camera.enabled);
export const currentTracker = () => camera.model ?? null;
export const poseFps = () => Number(motion.fps) || 0;
export const frameStartedAt = () => Number(tracking.frameStartedAt()) || 0;
export const trackerMetrics = () => metrics;
