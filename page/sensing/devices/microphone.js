// The microphone: one open stream whose audio track voice commands reuse,
// the level meter, and the microphone test. Every request and release takes
// a new generation; a request that finishes under an older one stops its
// late stream and gives null.
import { emit, on } from '../../shell/hooks.js';
import { $ } from '../../shell/util.js';
import { chosenMic, refreshDeviceList, refreshPermissions, storeChoice } from './device-list.js';
import { deviceError, micLevel } from './device-text.js';

export const mic = {
  stream: null, // micStream: the open microphone stream
  context: null, // micContext: the meter's audio context
  frame: 0, // micFrame: the meter's pending animation frame
  pending: false, // micPending: a request is in progress
  generation: 0, // micGeneration
};

// Whether voice commands listen on the microphone and their status line
// (they say so with 'voice-changed' and 'voice-status'); the device buttons
// and lines show them.
let voiceOn = false;
let voiceStatus = '';

export const voiceListening = () => voiceOn;
export const voiceStatusText = () => voiceStatus;

/** The level meter as shown: its bar's width and its text (home copies them). */
export const micLevelShown = () => ({ width: $('micLevel').style.width || '0%', text: $('micLevelText').textContent });

/**
 * Closes the microphone for everything that uses it: voice commands hear
 * 'mic-closed' and stop (releasing it themselves), then it is released.
 */
export function closeMic() {
  emit('mic-closed');
  releaseMic();
}

/** The open microphone's first audio track while it is live, else null. */
export function liveMicTrack() {
  const track = mic.stream?.getAudioTracks()[0];
  return track && track.readyState === 'live' ? track : null;
}

const setStatus = (text) => ($('micTestStatus').textContent = text);

function showLevel(level) {
  $('micLevel').style.width = `${level}%`;
  $('micLevelText').textContent = `${level}%`;
}

function startMeter(stream) {
  try {
    const Context = window.AudioContext || window.webkitAudioContext;
    const context = new Context();
    const analyser = context.createAnalyser();
    analyser.fftSize = 1024;
    context.createMediaStreamSource(stream).connect(analyser);
    context.resume().catch(() => {});
    mic.context = context;
    const samples = new Float32Array(1024);
    const step = () => {
      if (mic.stream !== stream) return;
      analyser.getFloatTimeDomainData(samples);
      showLevel(micLevel(samples));
      mic.frame = requestAnimationFrame(step);
    };
    step();
  } catch {
    $('micLevelText').textContent = 'Unavailable';
  }
}

/**
 * Opens the chosen microphone (or returns the open one).
 * @returns {Promise<MediaStreamTrack|null>} the live audio track, or null when a newer request or a release superseded this one
 */
export async function acquireMic() {
  const open = liveMicTrack();
  if (open) return open;
  if (mic.pending) throw new Error('Microphone request already in progress.');
  const gen = ++mic.generation;
  mic.pending = true;
  setStatus('Requesting microphone access…');
  try {
    if (!navigator.mediaDevices?.getUserMedia) throw new Error('Microphone API unavailable. Try Chrome on a secure page.');
    const device = chosenMic();
    const audio = { echoCancellation: true, noiseSuppression: true };
    if (device) audio.deviceId = { exact: device };
    const stream = await navigator.mediaDevices.getUserMedia({ audio, video: false });
    if (gen !== mic.generation) {
      stream.getTracks().forEach((t) => t.stop());
      return null;
    }
    mic.stream = stream;
    const track = stream.getAudioTracks()[0];
    $('micInputInfo').textContent = `Using: ${track?.label || 'Selected microphone'}`;
    setStatus('Input connected. Speak and watch the meter.');
    $('micTest').textContent = 'Stop microphone';
    track?.addEventListener('ended', () => {
      if (mic.stream !== stream) return;
      closeMic();
      setStatus('Microphone disconnected. Refresh and select another device.');
    });
    startMeter(stream);
    refreshDeviceList();
    return track ?? null;
  } finally {
    if (gen === mic.generation) mic.pending = false;
  }
}

/** Closes the microphone and the meter; a pending request is cancelled. */
export function releaseMic() {
  mic.generation += 1;
  mic.pending = false;
  cancelAnimationFrame(mic.frame);
  mic.stream?.getTracks().forEach((t) => t.stop());
  mic.stream = null;
  const context = mic.context;
  mic.context = null;
  context?.close().catch(() => {});
  $('micLevel').style.width = '0%';
  $('micLevelText').textContent = 'Off';
  $('micTest').textContent = 'Test microphone';
  setStatus('Microphone off.');
}

/** The "Test microphone" button: opens the microphone, or stops it when open or opening. */
export async function testMic() {
  if (mic.stream || mic.pending) {
    closeMic();
    return;
  }
  try {
    await acquireMic();
  } catch (err) {
    setStatus(deviceError(err, 'Microphone'));
    refreshPermissions();
  }
}

export function initMicrophone() {
  on('voice-changed', ({ listening }) => (voiceOn = Boolean(listening)));
  on('voice-status', ({ text }) => (voiceStatus = String(text ?? '')));
  $('micTest').addEventListener('click', () => testMic());
  $('micDevice').addEventListener('change', () => {
    closeMic();
    storeChoice('micDevice');
    $('micInputInfo').textContent = 'Selection saved. Test or enable voice commands to connect.';
  });
}
