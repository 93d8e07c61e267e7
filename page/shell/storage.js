// The page keeps its settings in localStorage, always as whole JSON records,
// and only through read(), write() and remove(). None ever throws: storage
// may be disabled, full or hold text from an older or foreign version. The
// history lives in its own database (workouts/history-db.js); KEYS.history
// names it in backup files and held it in older versions.
import { isRecord } from './util.js';

// Every key the page uses. Keep this list complete: the backup and the
// documentation rely on it.
export const KEYS = Object.freeze({
  config: 'lumaret-studio-config-v3',
  active: 'lumaret-studio-active-v2',
  owner: 'lumaret-studio-owner-v1', // which window runs the open session (session-owner.js)
  history: 'lumaret-studio-history-v2', // older versions' history; the backup file's name for it
  historyPending: 'lumaret-studio-history-pending-v1', // finished workouts the history database refused
  restored: 'lumaret-studio-restored-v1', // what a restore wrote, said once after its reload
  calendar: 'lumaret-studio-v1-calendar',
  prefs: 'lumaret-studio-v1-prefs',
  wellness: 'lumaret-avatar-kinovent-wellness-v1',
  poseAuto: 'lumaret-poseAuto',
  timedAuto: 'lumaret-timedAuto',
  motionPatterns: 'lumaret-motion-patterns-v1',
  voiceAliases: 'lumaret-voice-aliases-v21',
  voiceMode: 'lumaret-voice-mode',
  smartVoice: 'lumaret-smart-voice',
  shortVoice: 'lumaret-short-voice',
  naturalVoice: 'lumaret-natural-voice-v23',
  cameraDevice: 'lumaret-camera-device',
  micDevice: 'lumaret-mic-device',
  trackingQuality: 'lumaret-tracking-quality',
  avatarQuality: 'lumaret-avatar-kinovent-quality',
  motionDisplay: 'lumaret-avatar-kinovent-v1',
  repSensitivity: 'lumaret-rep-sensitivity',
  mirror: 'lumaret-mirror-v21',
  poseBackend: 'kinovent-pose-backend',
  poseDelegate: 'kinovent-pose-delegate',
});

// Tests under Node hand in a stand-in; in the browser it is localStorage.
// Even looking localStorage up can throw when the browser blocks storage.
let override = null;
export function useStorage(store) {
  override = store;
}
function store() {
  return override ?? globalThis.localStorage;
}

export function read(key, def) {
  try {
    const text = store().getItem(key);
    if (text === null || text === undefined) return def;
    const value = JSON.parse(text);
    return value === null ? def : value;
  } catch {
    return def;
  }
}

export function write(key, value) {
  try {
    store().setItem(key, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}

export function remove(key) {
  try {
    store().removeItem(key);
    return true;
  } catch {
    return false;
  }
}

// A stored value that should be a plain record: anything else (a list, a
// number, text) is treated as absent so the caller's defaults apply.
export function readRecord(key) {
  const value = read(key, null);
  return isRecord(value) ? value : {};
}

// Runs fn when another window of the page changed one of keys (or cleared
// storage). The browser tells only the other windows, never the writer, so
// this is how a second studio window keeps up with the first.
export function onOtherWindowChange(keys, fn) {
  globalThis.addEventListener?.('storage', (e) => {
    if (e.key === null || keys.includes(e.key)) fn();
  });
}
