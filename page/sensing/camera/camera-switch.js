// What the camera buttons do, and "Turn both off". This sits above the camera
// loop (camera.js), which repaints the device buttons through
// device-controls.js, so the buttons' painting and their actions live apart
// and neither needs the other connected later.
import { onSingleClick } from '../../shell/single-click.js';
import { $ } from '../../shell/util.js';
import { camera, cameraInput } from './camera-state.js';
import { startCamera, stopCamera } from './camera.js';
import { CAMERA_BUTTONS, updateDeviceUI, updateHomeDevices } from '../devices/device-controls.js';
import { storeChoice } from '../devices/device-list.js';
import { closeMic, mic, voiceListening } from '../devices/microphone.js';

/** Stops the camera when on or loading, else starts it (the promise settles when the start has). */
export function toggleCamera() {
  if (camera.enabled || camera.loading) return stopCamera();
  return startCamera();
}

export function stopCameraIfOn() {
  if (camera.enabled || camera.loading || camera.stream) stopCamera();
}

function stopBoth() {
  stopCameraIfOn();
  if (voiceListening() || mic.stream || mic.pending) closeMic();
  updateDeviceUI();
  updateHomeDevices();
}

export function initCameraSwitch() {
  for (const id of CAMERA_BUTTONS) {
    onSingleClick($(id), () => {
      Promise.resolve(toggleCamera()).finally(updateHomeDevices);
      updateHomeDevices();
    });
  }
  $('cameraDevice').addEventListener('change', () => {
    stopCameraIfOn();
    storeChoice('cameraDevice');
    cameraInput('Selection saved. Enable camera to connect.');
  });
  $('stopDevices').addEventListener('click', stopBoth);
  $('homeStopDevices').addEventListener('click', stopBoth);
}
