// What the capture-device controls say: the advice for a browser device
// error, the options of a device select, the microphone level, and the
// texts and states of the device buttons and lines. Pure and DOM-free; the
// browser modules (device-list.js, microphone.js, device-controls.js) apply
// them.

/**
 * Whether the page runs on Windows, as the browser reports its platform.
 * Advice that names the system's own settings depends on it.
 */
export function onWindows(nav = globalThis.navigator) {
  const platform = nav?.userAgentData?.platform || nav?.platform || '';
  return /^win/i.test(platform) || /\bWindows\b/.test(nav?.userAgent ?? '');
}

const systemSettings = (windows) => (windows ? 'Windows' : 'the system');

const ADVICE = Object.freeze({
  NotAllowedError: (windows) => `Access denied. Allow access in Chrome and ${systemSettings(windows)} privacy settings, then retry.`,
  NotFoundError: 'No device found. Plug in or enable your device, then refresh the list.',
  NotReadableError: 'Device is busy or unavailable. Close other apps using it and try again.',
  OverconstrainedError: 'Selected device is unavailable. Choose another input or System default.',
  SecurityError: 'Browser security blocked access. Open in Chrome on localhost or HTTPS.',
});

/** kind + ": " + the advice for the error's name, or the error's own message. */
export function deviceError(error, kind, windows = onWindows()) {
  const name = error && typeof error === 'object' ? error.name : undefined;
  const own = error && typeof error === 'object' && error.message ? error.message : String(error);
  const advice = Object.hasOwn(ADVICE, name) ? ADVICE[name] : null;
  return `${kind}: ${typeof advice === 'function' ? advice(windows) : advice ?? own}`;
}

/**
 * Whether the error is one of the browser's device errors above (no device,
 * access denied, device busy…): its advice says what to do, and nothing about
 * the browser's version would help.
 */
export const isDeviceError = (error) => Boolean(error) && typeof error === 'object' && Object.hasOwn(ADVICE, error.name);

/** The speech service's advice when it cannot capture audio. */
export const audioCaptureAdvice = (windows = onWindows()) =>
  `Check ${systemSettings(windows)} and Chrome default microphone or switch input mode.`;

/**
 * A stored device choice as the selects use it: a device id text, or ""
 * (the system default) for anything else a damaged store may hold.
 */
export function storedDeviceId(value) {
  return typeof value === 'string' && value.length <= 512 ? value : '';
}

/**
 * The options of one device select.
 * @param {Array<{kind:string, deviceId:string, label:string}>} devices enumerateDevices()
 * @param {string} kind "videoinput" or "audioinput"
 * @param {string} selected the select's value, or the stored choice
 * @param {string} word "camera" or "microphone"
 * @returns {{options:Array<{value:string,label:string}>, value:string}}
 */
export function deviceOptions(devices, kind, selected, word) {
  const listed = (Array.isArray(devices) ? devices : []).filter(
    (d) => d && d.kind === kind && typeof d.deviceId === 'string' && d.deviceId !== '' && d.deviceId !== 'default' && d.deviceId !== 'communications',
  );
  const options = [{ value: '', label: `System default ${word}` }];
  listed.forEach((d, i) => options.push({ value: d.deviceId, label: d.label || `${word} ${i + 1} (allow access to show name)` }));
  const choice = storedDeviceId(selected);
  if (choice && !listed.some((d) => d.deviceId === choice)) {
    options.push({ value: choice, label: `Previously selected ${word} (not currently listed)` });
  }
  return { options, value: choice };
}

/** The meter's level in percent from time-domain samples (-1 to 1). */
export function micLevel(samples) {
  if (!samples || !samples.length) return 0;
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
  const rms = Math.sqrt(sum / samples.length);
  return Number.isFinite(rms) ? Math.min(100, Math.round(rms * 350)) : 0;
}

/** A camera button: state flag, pressed and text. */
export function cameraButton({ on, pending }) {
  const state = pending ? 'pending' : on ? 'on' : 'off';
  return { state, pressed: state === 'on', text: pending ? 'Cancel camera' : on ? 'Disable camera' : 'Enable camera' };
}

/** A microphone (voice commands) button. */
export function micButton({ listening, micLive }) {
  const state = listening ? (micLive ? 'on' : 'pending') : 'off';
  const verb = state === 'pending' ? 'Cancel' : state === 'on' ? 'Disable' : 'Enable';
  return { state, pressed: state === 'on', text: `${verb} microphone` };
}

/** The line under the device panels: where devices stay on. */
export const deviceAvailability = (sessionShown) => (sessionShown
  ? 'Devices remain enabled when you finish or leave a workout.'
  : 'Devices stay enabled across Home, History and new workouts until you turn them off or close/reload this page.');

/** The live panel's privacy line: what the camera and microphone are doing. */
export function privacyLine({ cameraOn, cameraLoading, cameraStatus, listening, voiceStatus, micOpen }) {
  const cam = cameraOn ? cameraStatus : cameraLoading ? 'Camera loading' : 'Camera off';
  const mic = listening ? voiceStatus : micOpen ? 'Mic test on' : 'Mic off';
  return `${cam} · ${mic}`;
}

/** The history screen's device line. */
export function historyDeviceLine({ cameraOn, cameraLoading, listening, micLive }) {
  const cam = cameraOn ? 'Camera enabled (private avatar)' : `Camera ${cameraLoading ? 'connecting' : 'off'}`;
  const mic = listening ? (micLive ? 'Microphone enabled' : 'Microphone connecting') : 'Microphone off';
  return `${cam} · ${mic}`;
}
