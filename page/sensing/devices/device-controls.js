// Keeps the many device buttons and lines of Home, the live panel, History
// and Settings in step with the camera and voice states, and sizes the live
// camera panel. Timers: 250 ms for the availability and privacy lines,
// 200 ms for the buttons, the home copies and the live panel's camera
// status. Every line it copies comes from its owner's getter.
import { on } from '../../shell/hooks.js';
import { isScreenVisible } from '../../shell/screens.js';
import { sessionOpen } from '../../shell/session-link.js';
import { $, passFocus } from '../../shell/util.js';
import { setText } from '../set-text.js';
import { camera, cameraInputText, cameraLive, cameraStatusText } from '../camera/camera-state.js';
import { refreshDeviceList } from './device-list.js';
import { cameraButton, deviceAvailability, historyDeviceLine, micButton, privacyLine } from './device-text.js';
import { liveMicTrack, mic, micLevelShown, voiceListening, voiceStatusText } from './microphone.js';
import './devices.css';

export const CAMERA_BUTTONS = ['homeCamera', 'quickCamera', 'cameraToggle', 'historyCamera'];
// Voice commands own these buttons' clicks; the Settings toggle keeps the
// texts voice commands give it, so only its state is painted here.
const VOICE_BUTTONS = ['homeVoice', 'quickVoice', 'historyVoice'];

const anyDeviceBusy = () => camera.enabled || camera.loading || voiceListening() || Boolean(mic.stream) || mic.pending;

// Shows a "turn off" button while a device is busy; as it hides, the focus
// goes on to the device button beside it.
function showStopButton(id, shown, beside) {
  if (!shown) passFocus($(id), $(beside));
  $(id).hidden = !shown;
}

function paintButton(button, view) {
  if (!button) return;
  button.dataset.deviceState = view.state;
  button.setAttribute('aria-pressed', String(view.pressed));
  if (view.text !== undefined && button.textContent !== view.text) button.textContent = view.text;
}

/** The availability line, the live privacy line and "Turn both off". */
export function updateDeviceUI() {
  setText('deviceAvailability', deviceAvailability(isScreenVisible('session')));
  setText('livePrivacyStatus', privacyLine({
    cameraOn: camera.enabled,
    cameraLoading: camera.loading,
    cameraStatus: cameraStatusText(),
    listening: voiceListening(),
    voiceStatus: voiceStatusText(),
    micOpen: Boolean(mic.stream),
  }));
  showStopButton('stopDevices', anyDeviceBusy(), 'micTest');
}

/** Camera and microphone buttons, the test button and the history line. */
export function updateDeviceButtons() {
  const cam = cameraButton({ on: cameraLive(), pending: camera.loading });
  for (const id of CAMERA_BUTTONS) paintButton($(id), cam);
  const micLive = liveMicTrack() !== null;
  const voice = micButton({ listening: voiceListening(), micLive });
  for (const id of VOICE_BUTTONS) paintButton($(id), voice);
  paintButton($('voiceToggle'), { state: voice.state, pressed: voice.pressed });
  paintButton($('micTest'), { state: micLive ? 'on' : mic.pending ? 'pending' : 'off', pressed: micLive });
  setText('historyDeviceStatus', historyDeviceLine({ cameraOn: cameraLive(), cameraLoading: camera.loading, listening: voiceListening(), micLive }));
}

/** The home screen's device card. */
export function updateHomeDevices() {
  $('homeCameraDot').dataset.on = String(cameraLive());
  $('homeMicDot').dataset.on = String(voiceListening() && Boolean(mic.stream));
  setText('homeCameraStatus', cameraStatusText());
  setText('homeCameraInput', cameraInputText());
  setText('homeVoiceStatus', voiceStatusText());
  const level = micLevelShown();
  $('homeMicLevel').style.width = level.width;
  setText('homeMicLevelText', level.text);
  showStopButton('homeStopDevices', anyDeviceBusy(), 'homeVoice');
}

/** Enlarges or shrinks the live camera panel. */
export function setCoachExpanded(expand) {
  const on = Boolean(expand);
  $('liveCameraPanel').classList.toggle('expanded', on);
  // The frame icon beside the word is drawn by the page (an SVG), since
  // not every system's fonts have a glyph for it.
  setText('expandCoachText', on ? 'Shrink' : 'Expand');
  $('expandCoach').setAttribute('aria-expanded', String(on));
}

// Every 200 ms: the live panel's copy of the camera status and its "Camera is
// off" placeholder, which hides while a stream exists. (Its voice status line
// belongs to the spoken cues.)
function mirrorLiveStatus() {
  setText('liveCameraStatus', cameraStatusText());
  $('cameraOffNote').hidden = Boolean(camera.stream);
  if (!sessionOpen() && $('liveCameraPanel').classList.contains('expanded')) setCoachExpanded(false);
}

export function initDeviceControls() {
  $('expandCoach').addEventListener('click', () => setCoachExpanded(!$('liveCameraPanel').classList.contains('expanded')));
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') setCoachExpanded(false);
  });
  on('settings-opened', () => {
    refreshDeviceList();
    updateDeviceUI();
  });
  on('settings-closed', updateDeviceUI);
  on('voice-status', updateHomeDevices);
  setInterval(updateDeviceUI, 250);
  setInterval(() => {
    mirrorLiveStatus();
    updateDeviceButtons();
    updateHomeDevices();
  }, 200);
  updateDeviceUI();
  updateDeviceButtons();
  updateHomeDevices();
}
