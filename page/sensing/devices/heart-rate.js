// The Bluetooth heart-rate strap: pairing through Web Bluetooth, readings
// from the standard Heart Rate service, samples into the open session and
// the painting of the live panel, Settings and home. The figures themselves
// live in heart-rate-data.js.
//
// Every connection attempt carries a generation number; connect and
// disconnect take a new one, so a late step of an abandoned attempt
// disconnects its device and stops instead of overwriting the current state.
import { on } from '../../shell/hooks.js';
import { studioPrefs } from '../../shell/prefs.js';
import { $, passFocus } from '../../shell/util.js';
import { addHeartRateSample, getSession } from '../../workouts/session.js';
import { setText } from '../set-text.js';
import { isFresh, liveHrInfo, studioHrSummary, studioParseHR } from './heart-rate-data.js';
import './heart-rate.css';

export const hr = {
  studioHrDevice: null,
  studioHrChar: null,
  studioHr: 0,
  studioHrAt: 0,
  studioHrBusy: false,
  studioHrGen: 0,
};

const NO_BLUETOOTH = 'Bluetooth API unavailable. Use the Windows app with current Chrome and Bluetooth enabled.';

// The current reading for the voice command and the stream publisher:
// beats per minute while fresh, else 0.
export const freshBpm = (now = Date.now()) => (isFresh(hr.studioHr, hr.studioHrAt, now) ? hr.studioHr : 0);

const status = (text) => setText('hrStatus', text);

const deviceName = (fallback) => hr.studioHrDevice?.name || fallback;

function onReading(event) {
  const bpm = studioParseHR(event?.target?.value);
  if (bpm === null) return;
  const now = Date.now();
  hr.studioHr = bpm;
  hr.studioHrAt = now;
  if (studioPrefs.recordHR) addHeartRateSample(bpm, now);
  status(`Connected · ${deviceName('Heart rate monitor')}`);
  studioRenderHR();
}

function onDeviceGone(event) {
  if (!hr.studioHrDevice || event.target !== hr.studioHrDevice) return;
  hr.studioHr = 0;
  hr.studioHrAt = 0;
  hr.studioHrChar = null;
  hr.studioHrDevice = null;
  status('Monitor disconnected. Connect again.');
  studioRenderHR();
}

export async function studioHrConnect() {
  if (hr.studioHrBusy || hr.studioHrDevice?.gatt?.connected) return;
  if (!navigator.bluetooth || typeof navigator.bluetooth.requestDevice !== 'function') {
    status(NO_BLUETOOTH);
    return;
  }
  const gen = ++hr.studioHrGen;
  const current = () => gen === hr.studioHrGen;
  hr.studioHrBusy = true;
  status('Choose your heart rate monitor…');
  studioRenderHR();
  let device = null;
  try {
    device = await navigator.bluetooth.requestDevice({ filters: [{ services: ['heart_rate'] }], optionalServices: ['heart_rate'] });
    if (!current()) return;
    hr.studioHrDevice = device;
    device.addEventListener('gattserverdisconnected', onDeviceGone);
    const server = await device.gatt.connect();
    if (!current()) return disconnect(device);
    const service = await server.getPrimaryService('heart_rate');
    const characteristic = await service.getCharacteristic('heart_rate_measurement');
    if (!current()) return disconnect(device);
    hr.studioHrChar = characteristic;
    characteristic.addEventListener('characteristicvaluechanged', onReading);
    await characteristic.startNotifications();
    if (current()) status('Connected · waiting for BPM');
  } catch (err) {
    if (current()) {
      studioHrOff();
      status(`Connection failed: ${err?.message || String(err)}`);
    } else if (device) {
      disconnect(device);
    }
  } finally {
    if (current()) hr.studioHrBusy = false;
    studioRenderHR();
  }
}

function disconnect(device) {
  try {
    if (device?.gatt?.connected) device.gatt.disconnect();
  } catch {
    // already gone
  }
}

export function studioHrOff() {
  hr.studioHrGen += 1;
  hr.studioHrBusy = false;
  const characteristic = hr.studioHrChar;
  const device = hr.studioHrDevice;
  // Forget first, so the disconnect event of this device is not taken for a
  // device-side loss.
  hr.studioHrChar = null;
  hr.studioHrDevice = null;
  if (characteristic) {
    characteristic.removeEventListener('characteristicvaluechanged', onReading);
    try {
      characteristic.stopNotifications().catch(() => {});
    } catch {
      // the device is already gone
    }
  }
  if (device) {
    device.removeEventListener('gattserverdisconnected', onDeviceGone);
    disconnect(device);
  }
  hr.studioHr = 0;
  hr.studioHrAt = 0;
  status('Disconnected');
  studioRenderHR();
}

export function studioRenderHR() {
  const now = Date.now();
  const fresh = isFresh(hr.studioHr, hr.studioHrAt, now);
  const bpmText = fresh ? String(hr.studioHr) : '—';
  setText('liveBpm', bpmText);
  setText('settingsBpm', bpmText);
  const session = getSession();
  const summary = session ? studioHrSummary(session.hrSamples) : null;
  const connected = Boolean(hr.studioHrDevice?.gatt?.connected);
  setText(
    'liveHrInfo',
    liveHrInfo({ fresh, bpm: hr.studioHr, name: hr.studioHrDevice?.name, maxHR: studioPrefs.maxHR, connected, summary }),
  );
  // The strip shows at a glance whether a strap is paired.
  const strip = $('liveHeart');
  if (strip) strip.dataset.connected = String(connected);
  const disconnectButton = $('hrDisconnect');
  if (disconnectButton) {
    const nothingToEnd = !hr.studioHrDevice && !hr.studioHrBusy;
    if (nothingToEnd) passFocus(disconnectButton, $('hrConnect'));
    disconnectButton.disabled = nothingToEnd;
  }
}

export function initHeartRate() {
  for (const id of ['hrConnect', 'liveHrConnect', 'homeHeart']) $(id)?.addEventListener('click', () => studioHrConnect());
  $('hrDisconnect')?.addEventListener('click', () => studioHrOff());
  on('prefs-changed', ({ field }) => {
    if (field === 'recordHR' || field === 'maxHR') studioRenderHR();
  });
  setInterval(studioRenderHR, 1000);
  studioRenderHR();
}
