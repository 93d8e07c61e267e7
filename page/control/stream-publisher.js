// Sharing the live workout with the OBS overlay: on the user's click the
// page asks the stream bridge for the overlay link, copies it and publishes
// a snapshot every 66 ms until sharing stops. Sharing is off at every page
// start. At most one publish is in flight; a slow bridge drops ticks.
import { overlayKeyHeader } from '../../common/constants.json';
import { on } from '../shell/hooks.js';
import { isSettingsOpen, openSettings } from '../shell/settings.js';
import { $, passFocus } from '../shell/util.js';
import { freshBpm } from '../sensing/devices/heart-rate.js';
import { motionSmoother } from '../sensing/display/avatar-display.js';
import { isMirrored } from '../sensing/display/privacy.js';
import { counterView } from '../workouts/coach-count.js';
import { currentEntry, getSession, sessionActiveTime } from '../workouts/session.js';
import { finalSnapshot, snapshotFrom } from './obs-snapshot.js';
import { bridgeUnavailableNotice, bridgeUnavailableStatus, obsBase } from './stream-config.js';
import './stream-publisher.css';

export const PUBLISH_EVERY_MS = 66;
const NOTICE_MS = 3800;
const CONFIG_LIMIT_MS = 3000;
const PUBLISH_LIMIT_MS = 1500;
const FINAL_LIMIT_MS = 1000;
const STOP_POLL_MS = 25;
const COPY_BUTTONS = ['copyObsSettings', 'copyObsHome', 'copyObsTraining'];

export const STATUS = Object.freeze({
  off: 'Off · nothing shared',
  enabled: 'Sharing enabled',
  live: 'Live · sharing private avatar, workout and BPM',
  interrupted: 'OBS connection interrupted · retrying',
  relink: 'Live · copy the updated URL for OBS',
});

let obsKey = '';
let obsURL = '';
let obsOn = false;
let obsBusy = false;
let obsGen = 0;
// The "Transparent background" choice, and whether it changed since the
// link was last copied: the status then keeps asking for a new copy instead
// of the next publish hiding it.
let transparent = false;
let linkChanged = false;
let publishTimer = null;
let toastTimer = null;

// What the camera side last told us: whether the camera runs and the
// size of its video.
const camera = { on: false, width: 0, height: 0 };

export const obsState = () => ({ obsKey, obsURL, obsOn, obsBusy, obsGen });

export function obsSnapshot() {
  const now = performance.now();
  const poseAge = motionSmoother.last ? now - motionSmoother.last : null;
  return snapshotFrom({
    camera: camera.on,
    poseAge,
    points: camera.on ? motionSmoother.sample(now) : null,
    mirror: isMirrored(),
    width: camera.width,
    height: camera.height,
    bpm: freshBpm(),
    session: getSession(),
    repsText: counterView(currentEntry()?.item, sessionActiveTime()).repCount,
  });
}

function toast() {
  let box = $('obsToast');
  if (!box) {
    box = document.createElement('div');
    box.id = 'obsToast';
    box.setAttribute('role', 'status');
    box.hidden = true;
    document.body.append(box);
  }
  return box;
}

export function obsNotice(text) {
  const box = toast();
  box.textContent = text;
  box.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => (box.hidden = true), NOTICE_MS);
}

const setStatus = (text) => ($('obsStatus').textContent = text);

// The overlay address for OBS while sharing, else ''.
const overlayLink = () => (obsOn ? obsURL + (transparent ? '&transparent=1' : '') : '');

export function obsUI(status) {
  setStatus(status);
  $('obsLink').value = overlayLink();
  if (!obsOn) passFocus($('stopObs'), $('copyObsSettings'));
  $('stopObs').disabled = !obsOn;
  for (const id of COPY_BUTTONS) $(id)?.setAttribute('data-on', String(obsOn));
}

function post(record, limitMs) {
  return fetch(`${obsBase}/publish`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', [overlayKeyHeader]: obsKey },
    body: JSON.stringify(record),
    cache: 'no-store',
    signal: AbortSignal.timeout(limitMs),
  });
}

export async function obsPublish() {
  if (!obsOn || obsBusy) return;
  const gen = obsGen;
  obsBusy = true;
  let ok = false;
  try {
    ok = (await post(obsSnapshot(), PUBLISH_LIMIT_MS)).ok;
  } catch {
    ok = false;
  }
  if (obsOn && gen === obsGen) setStatus(ok ? (linkChanged ? STATUS.relink : STATUS.live) : STATUS.interrupted);
  obsBusy = false;
}

// The bridge's overlay key and address; throws on anything but a good reply.
async function fetchConfig() {
  const reply = await fetch(`${obsBase}/config`, { cache: 'no-store', signal: AbortSignal.timeout(CONFIG_LIMIT_MS) });
  if (!reply.ok) throw new Error(`status ${reply.status}`);
  const config = await reply.json();
  if (typeof config?.key !== 'string' || !config.key || typeof config.url !== 'string' || !config.url) {
    throw new Error('config without key or url');
  }
  return config;
}

async function startSharing() {
  let config;
  try {
    config = await fetchConfig();
  } catch {
    if (!obsOn) {
      obsUI(bridgeUnavailableStatus);
      obsNotice(bridgeUnavailableNotice);
    }
    return false;
  }
  if (obsOn) return true; // a second click's request got there first
  obsKey = config.key;
  obsURL = config.url;
  obsOn = true;
  obsGen += 1;
  linkChanged = false;
  obsUI(STATUS.enabled);
  clearInterval(publishTimer);
  publishTimer = setInterval(obsPublish, PUBLISH_EVERY_MS);
  obsPublish();
  return true;
}

// The browser's copy command on a temporary invisible field; false when
// it refuses.
function copyThroughField(text) {
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.setAttribute('aria-hidden', 'true');
  field.style.cssText = 'position:fixed;top:0;left:0;width:1px;height:1px;opacity:0;pointer-events:none';
  const focused = document.activeElement;
  document.body.append(field);
  field.select();
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } catch {
    copied = false;
  }
  field.remove();
  focused?.focus?.();
  return copied;
}

export async function obsCopy() {
  if (!obsOn && !(await startSharing())) return;
  const link = overlayLink();
  let copied = false;
  try {
    await navigator.clipboard.writeText(link);
    copied = true;
  } catch {
    copied = copyThroughField(link);
  }
  if (!copied) {
    if (!isSettingsOpen()) openSettings();
    const field = $('obsLink');
    field.focus();
    field.select();
    obsNotice('Select and copy the OBS URL in Settings.');
    return;
  }
  linkChanged = false;
  obsNotice('OBS link copied · paste into Browser Source');
}

export async function obsStop() {
  if (!obsOn) return;
  obsOn = false;
  obsGen += 1;
  linkChanged = false;
  clearInterval(publishTimer);
  publishTimer = null;
  obsUI(STATUS.off);
  // The final record must be the last the bridge hears from this page.
  while (obsBusy) await new Promise((resolve) => setTimeout(resolve, STOP_POLL_MS));
  try {
    await post(finalSnapshot(), FINAL_LIMIT_MS);
  } catch {
    // the bridge turns a silent page into an empty snapshot by itself
  }
  obsNotice('OBS sharing stopped');
}

export function initStreamPublisher() {
  toast();
  on('camera-changed', ({ on: running }) => {
    camera.on = Boolean(running);
    if (!camera.on) camera.width = camera.height = 0;
  });
  on('pose-result', ({ width, height }) => {
    camera.width = width;
    camera.height = height;
  });
  for (const id of COPY_BUTTONS) $(id)?.addEventListener('click', () => obsCopy());
  $('stopObs')?.addEventListener('click', () => obsStop());
  const box = $('obsTransparent');
  transparent = Boolean(box?.checked);
  box?.addEventListener('change', () => {
    transparent = box.checked;
    if (!obsOn) return;
    linkChanged = true;
    obsUI(STATUS.relink);
  });
  obsUI(STATUS.off);
}
