// The camera and microphone selects and the permission line. The lists are
// rebuilt from the browser's device enumeration on every refresh; a stored
// choice that is not listed stays selected as a "Previously selected"
// option, so it is tried again at the next start. Only the newest refresh
// writes the lists.
import { KEYS, read, write } from '../../shell/storage.js';
import { $ } from '../../shell/util.js';
import { deviceError, deviceOptions, storedDeviceId } from './device-text.js';

let deviceListGen = 0;

const SELECTS = [
  { kind: 'videoinput', id: 'cameraDevice', key: KEYS.cameraDevice, word: 'camera' },
  { kind: 'audioinput', id: 'micDevice', key: KEYS.micDevice, word: 'microphone' },
];

/** The chosen camera's id, or "" for the system default. */
export const chosenCamera = () => chosen('cameraDevice', KEYS.cameraDevice);
/** The chosen microphone's id, or "" for the system default. */
export const chosenMic = () => chosen('micDevice', KEYS.micDevice);

function chosen(id, key) {
  const select = $(id);
  return storedDeviceId(select?.value || read(key, ''));
}

/** Stores a new choice from its select (called by the select's owner on change). */
export function storeChoice(id) {
  const entry = SELECTS.find((s) => s.id === id);
  write(entry.key, storedDeviceId($(id).value));
}

/** The browser's permission states for camera and microphone, in `permissionStatus`. */
export async function refreshPermissions() {
  const ask = async (name) => {
    try {
      const status = await navigator.permissions.query({ name });
      return `${name}: ${status.state}`;
    } catch {
      return `${name}: unknown`;
    }
  };
  const parts = await Promise.all([ask('camera'), ask('microphone')]);
  $('permissionStatus').textContent = parts.join(' · ');
}

function fill(select, { options, value }) {
  select.replaceChildren(...options.map((o) => new Option(o.label, o.value)));
  select.value = value;
}

/** Rebuilds both selects from the devices the browser lists. */
export async function refreshDeviceList() {
  const gen = ++deviceListGen;
  try {
    if (!navigator.mediaDevices?.enumerateDevices) throw new Error('Device enumeration unavailable');
    const devices = await navigator.mediaDevices.enumerateDevices();
    if (gen !== deviceListGen) return;
    for (const { kind, id, key, word } of SELECTS) {
      const select = $(id);
      fill(select, deviceOptions(devices, kind, select.value || read(key, ''), word));
    }
  } catch (err) {
    $('permissionStatus').textContent = deviceError(err, 'Device list');
  } finally {
    await refreshPermissions();
  }
}

export function initDeviceList() {
  // Until the first enumeration answers, the selects show the stored choice.
  for (const { id, key, word } of SELECTS) fill($(id), deviceOptions([], '', read(key, ''), word));
  $('refreshDevices').addEventListener('click', () => refreshDeviceList());
  navigator.mediaDevices?.addEventListener?.('devicechange', () => refreshDeviceList());
  refreshDeviceList();
}
