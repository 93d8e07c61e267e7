// What the display modules (privacy, avatar, form cues, Motion Lab) need to
// know about the camera. The camera coach sits above them and imports them,
// so it connects itself here at start-up instead of being imported from
// below. Until it does, the camera is off.

const link = {
  stream: () => null, // the camera's MediaStream while the camera is on
  generation: () => 0, // incremented by every camera start and stop
  isOn: () => false, // camera on and tracker running
  frameStartedAt: () => 0, // performance.now() when the current frame went to the tracker
  fps: () => 0, // pose results per second
  tracker: () => null, // the current pose tracker, or null
  metrics: () => null, // the tracker's metrics record
};

// getters: any of the functions above; the ones left out keep their default.
export function connectCamera(getters) {
  for (const [name, fn] of Object.entries(getters)) if (name in link && typeof fn === 'function') link[name] = fn;
}

export const cameraStream = () => link.stream() ?? null;
export const cameraGeneration = () => link.generation();
export const cameraOn = () => Boolean(link.isOn());
export const frameStartedAt = () => Number(link.frameStartedAt()) || 0;
export const poseFps = () => Number(link.fps()) || 0;
export const currentTracker = () => link.tracker() ?? null;
export const trackerMetrics = () => link.metrics() ?? null;
