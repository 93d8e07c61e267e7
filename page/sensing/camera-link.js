// What the display modules (privacy, avatar, form cues, Motion Lab) read of
// the camera: the camera's state record and the counting's frame rate, plus
// two figures of the tracking loop that it hands in once at start
// (connectTracking), so these modules need not import the loop.
import { camera } from './camera-state.js';
import { motion } from './counting.js';

const tracking = {
  frameStartedAt: () => 0, // performance.now() when the current frame went to the tracker
  metrics: () => null, // the tracker's metrics record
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
export const trackerMetrics = () => tracking.metrics() ?? null;
