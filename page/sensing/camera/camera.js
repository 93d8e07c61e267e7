// The camera: starting and stopping it, and the frame loop that hands each
// new video frame to the pose tracker. Every start and stop takes a new
// generation; work begun under an older one (a late stream, a frame, a
// result) is dropped. The loop awaits every send, so at most one frame is
// in flight and a frame is never sent twice. The camera image itself is
// never shown: the video element is only the tracker's frame source.
import { emit } from '../../shell/hooks.js';
import { $ } from '../../shell/util.js';
import { beginCameraStart, camera, cameraInput, cameraStarted, cameraStatus, cameraStopped, setCameraStream, setCameraTracker } from './camera-state.js';
import { updateDeviceButtons } from '../devices/device-controls.js';
import { chosenCamera, refreshDeviceList } from '../devices/device-list.js';
import { deviceError } from '../devices/device-text.js';
import { lockCameraPrivacy } from '../display/privacy.js';
import { PoseTracker, poseOptions, resetTrackerMetrics } from './pose-tracker.js';

// The tracking quality the tracker runs with; the frame loop applies a change.
let trackerQuality = 'balanced';

// The per-result flow (counting/pose-flow.js) connects itself at start-up:
// it takes each pose result, starts its counting afresh as the camera starts
// and stops and when a new quality is applied, and holds the chosen quality.
// The camera itself knows nothing of counting.
const flow = { result() {}, started() {}, stopping() {}, qualityApplied() {}, quality: () => trackerQuality };

/** Connects the per-result flow (see `flow`). */
export function connectPoseFlow(handlers) {
  Object.assign(flow, handlers);
}

const video = () => $('coachVideo');
const stopTracks = (stream) => stream?.getTracks().forEach((t) => t.stop());

/** The camera's video constraints: 640 × 480 at up to 30 frames a second, the chosen camera or the front one. */
export function cameraConstraints(deviceId) {
  const constraints = { width: { ideal: 640 }, height: { ideal: 480 }, frameRate: { ideal: 30, max: 30 } };
  if (deviceId) constraints.deviceId = { exact: deviceId };
  else constraints.facingMode = 'user';
  return { video: constraints, audio: false };
}

// The tracker's results reach the flow only while the start that made it is
// current, and only while the video has a size.
function onPose(result, gen) {
  const v = video();
  if (gen !== camera.generation || !camera.enabled || !v.videoWidth || !v.videoHeight) return;
  flow.result(result, v.videoWidth, v.videoHeight, performance.now());
}

export async function startCamera() {
  if (camera.loading || camera.enabled) return;
  const gen = beginCameraStart();
  updateDeviceButtons();
  cameraStatus('Requesting camera permission and loading AI model…');
  let stream = null;
  try {
    if (!navigator.mediaDevices?.getUserMedia) throw new Error('Camera unavailable. Open in Chrome on a secure page.');
    stream = await navigator.mediaDevices.getUserMedia(cameraConstraints(chosenCamera()));
    if (gen !== camera.generation) {
      stopTracks(stream);
      return;
    }
    setCameraStream(stream);
    const track = stream.getVideoTracks()[0];
    cameraInput(`Using: ${track?.label || 'Selected camera'}`);
    track?.addEventListener('ended', () => {
      if (gen !== camera.generation) return;
      stopCamera();
      cameraStatus('Camera disconnected. Select an available camera and enable again.');
    });
    refreshDeviceList();
    const v = video();
    v.srcObject = stream;
    await v.play();
    $('cameraView').hidden = false;
    if (gen !== camera.generation) return;

    resetTrackerMetrics();
    const tracker = new PoseTracker();
    setCameraTracker(tracker);
    trackerQuality = flow.quality();
    tracker.setOptions(poseOptions(trackerQuality));
    flow.started();
    tracker.onResults((result) => onPose(result, gen));
    cameraStarted();
    updateDeviceButtons();
    cameraStatus('Initializing model…');
    emit('camera-changed', { on: true });
    frameLoop(gen, tracker, v);
  } catch (err) {
    if (gen === camera.generation) {
      stopCamera();
      cameraStatus(deviceError(err, 'Camera'));
    } else {
      stopTracks(stream);
    }
  }
}

function frameLoop(gen, tracker, v) {
  let lastFrame = -1;
  const next = () => {
    if (typeof v.requestVideoFrameCallback === 'function') v.requestVideoFrameCallback(pass);
    else setTimeout(pass, 16);
  };
  const pass = async () => {
    if (gen !== camera.generation || !camera.enabled) return;
    const quality = flow.quality();
    if (quality !== trackerQuality) {
      trackerQuality = quality;
      tracker.setOptions(poseOptions(quality));
      flow.qualityApplied();
    }
    if (v.readyState >= 2 && v.currentTime !== lastFrame) {
      lastFrame = v.currentTime;
      try {
        await tracker.send({ image: v });
      } catch (err) {
        if (gen === camera.generation) {
          stopCamera();
          cameraStatus(`AI tracking failed: ${err?.message ?? err}`);
        }
        return;
      }
    }
    if (gen === camera.generation && camera.enabled) next();
  };
  next();
}

export function stopCamera() {
  resetTrackerMetrics();
  lockCameraPrivacy();
  flow.stopping();
  const { wasOn, stream, tracker } = cameraStopped();
  stopTracks(stream);
  if (tracker) Promise.resolve().then(() => tracker.close()).catch(() => {});
  const v = video();
  v.pause();
  v.srcObject = null;
  $('cameraView').hidden = true;
  updateDeviceButtons();
  cameraStatus('Camera off.');
  if (wasOn) emit('camera-changed', { on: false });
}

export function initCamera() {
  window.addEventListener('pagehide', (e) => {
    if (!e.persisted) stopCamera();
  });
}
