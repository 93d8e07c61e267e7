// The camera's state record and its status line, shared by the camera loop
// (camera.js), the per-result flow and the device controls. Only the camera
// loop changes the record, through the functions below.
import { $ } from '../../shell/util.js';

export const camera = {
  stream: null, // the camera's media stream while the camera is on
  model: null, // the current pose tracker
  enabled: false, // camera on and tracker running
  loading: false, // camera being started
  generation: 0, // grows with every start and stop; older work is dropped
};

/** A start begins: returns its generation (work of older ones is dropped). */
export function beginCameraStart() {
  camera.generation += 1;
  camera.loading = true;
  return camera.generation;
}

/** The start's media stream arrived. */
export function setCameraStream(stream) {
  camera.stream = stream;
}

/** The start's pose tracker. */
export function setCameraTracker(tracker) {
  camera.model = tracker;
}

/** The start finished: camera on and tracker running. */
export function cameraStarted() {
  camera.enabled = true;
  camera.loading = false;
}

/**
 * The camera stops: a new generation, nothing on or loading. Returns what
 * was on (wasOn), and the stream and tracker the caller ends.
 */
export function cameraStopped() {
  camera.generation += 1;
  const wasOn = camera.enabled || camera.loading;
  camera.enabled = false;
  camera.loading = false;
  const { stream, model: tracker } = camera;
  camera.stream = null;
  camera.model = null;
  return { wasOn, stream, tracker };
}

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

/** Writes the line naming the camera input (Settings; home copies it). */
export function cameraInput(text) {
  $('cameraInputInfo').textContent = text;
}

export const cameraInputText = () => $('cameraInputInfo').textContent;
