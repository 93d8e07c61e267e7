// The camera's state record and its status line, shared by the camera loop
// (camera.js), the per-result flow and the device controls.
import { $ } from '../../shell/util.js';

export const camera = {
  stream: null, // the camera's media stream while the camera is on
  model: null, // the current pose tracker
  enabled: false, // camera on and tracker running
  loading: false, // camera being started
  generation: 0, // grows with every start and stop; older work is dropped
};

/** The camera is on with a live video track. */
export function cameraLive() {
  const track = camera.stream?.getVideoTracks()[0];
  return camera.enabled && Boolean(track) && track.readyState === 'live';
}

/** Writes the camera status line (Settings; the live panel and home copy it). */
export function cameraStatus(text) {
  $('cameraStatus').textContent = text;
}

export const cameraStatusText = () => $('cameraStatus').textContent;
