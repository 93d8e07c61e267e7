// The browser's speech recognition on the chosen microphone, kept running
// through its frequent ends; every final result goes to the handler given to
// initRecognizer (the dispatcher's receiveFinalSpeech). Owns the `voice`
// record and the voice status line (`#voiceStatus`): others set it through
// setVoiceStatus, read it with voiceStatusText, and the sensing side, below
// voice commands, follows it through the `voice-status` hook.
import { emit, on } from '../shell/hooks.js';
import { isScreenVisible } from '../shell/screens.js';
import { onSingleClick } from '../shell/single-click.js';
import { KEYS, read } from '../shell/storage.js';
import { $ } from '../shell/util.js';
import { showHeardSoFar } from './voice-log.js';
import { audioCaptureAdvice, deviceError, isDeviceError } from '../sensing/devices/device-text.js';
import { acquireMic, releaseMic } from '../sensing/devices/microphone.js';

const RESTART_MS = 850;
const QUICK_END_MS = 2500;
const QUICK_ENDS_TO_STOP = 3;

// The recognizer's state: the recognizer, whether voice commands are on, and
// the generation every start and stop takes.
export const voice = { voice: null, listening: false, voiceGeneration: 0 };
let onFinalSpeech = () => {};

const Recognition = () => window.SpeechRecognition || window.webkitSpeechRecognition || null;
export const voiceStatusText = () => $('voiceStatus').textContent;
export function setVoiceStatus(text) {
  $('voiceStatus').textContent = text;
  emit('voice-status', { text });
}
const setToggle = (text) => ($('voiceToggle').textContent = text);
export const voiceMode = () => (read(KEYS.voiceMode, 'default') === 'track' ? 'track' : 'default');

export async function startVoice() {
  const Rec = Recognition();
  if (!Rec) {
    setVoiceStatus('Speech recognition unavailable. Use current Google Chrome.');
    return;
  }
  const gen = ++voice.voiceGeneration;
  voice.listening = true;
  emit('voice-changed', { listening: true });
  setToggle('Cancel voice commands');
  setVoiceStatus('Connecting selected microphone…');
  const current = () => gen === voice.voiceGeneration;
  try {
    const track = await acquireMic();
    if (!current() || !track) return;
    const mode = voiceMode();
    const rec = new Rec();
    rec.lang = 'en-US';
    rec.continuous = true;
    rec.interimResults = true;
    rec.maxAlternatives = 5;
    voice.voice = rec;
    let startedAt = 0;
    let quickEnds = 0;
    const homeShown = () => isScreenVisible('plan');
    rec.onstart = () => {
      if (!current()) return;
      startedAt = Date.now();
      setToggle('Turn voice commands off');
      setVoiceStatus(homeShown() ? 'Listening · say “Vent, start workout”' : 'Listening · say “Vent, finish exercise”');
    };
    rec.onaudiostart = () => {
      if (current()) setVoiceStatus(homeShown() ? 'Microphone listening · say Vent, start workout' : 'Microphone listening · say Vent next');
    };
    rec.onspeechstart = () => {
      if (current()) setVoiceStatus('Speech detected · processing…');
    };
    rec.onresult = (event) => {
      if (!current()) return;
      quickEnds = 0;
      for (let i = event.resultIndex; i < event.results.length; i++) {
        const result = event.results[i];
        const texts = Array.from({ length: result.length }, (_, k) => String(result[k]?.transcript ?? ''));
        if (result.isFinal) onFinalSpeech(texts[0], texts.slice(1), Date.now());
        else showHeardSoFar(texts[0]);
      }
    };
    rec.onerror = (event) => {
      if (!current()) return;
      const code = String(event?.error ?? 'unknown');
      if (code === 'no-speech') {
        setVoiceStatus('No speech heard · reconnecting…');
        return;
      }
      stopVoice();
      setVoiceStatus(`Voice recognition stopped: ${code}. ${ERROR_HINTS[code] ?? ERROR_HINTS.other}`);
    };
    rec.onend = () => {
      if (!current() || !voice.listening) return;
      quickEnds = !startedAt || Date.now() - startedAt < QUICK_END_MS ? quickEnds + 1 : 0;
      startedAt = 0;
      if (quickEnds >= QUICK_ENDS_TO_STOP) {
        stopVoice();
        setVoiceStatus('Voice service ended repeatedly. Enable again when ready.');
        return;
      }
      setVoiceStatus('Reconnecting to speech service…');
      setTimeout(() => {
        if (!current() || !voice.listening) return;
        try {
          startRecognizer(rec, mode, track);
        } catch (err) {
          stopVoice();
          setVoiceStatus(`Voice restart failed: ${err?.message ?? err}`);
        }
      }, RESTART_MS);
    };
    startRecognizer(rec, mode, track);
  } catch (err) {
    if (!current()) return;
    stopVoice();
    // Older Chrome cannot listen to a chosen track; a missing or refused
    // device is not the browser's fault.
    const upgrade = isDeviceError(err) ? '' : ' Use Chrome 135 or newer for selected audio input.';
    setVoiceStatus(`${deviceError(err, 'Voice commands')}${upgrade}`);
  }
}

const ERROR_HINTS = {
  network: 'Speech service could not connect. Check network or VPN.',
  'audio-capture': audioCaptureAdvice(),
  other: 'Check permissions and switch speech input mode, then enable again.',
};

const startRecognizer = (rec, mode, track) => (mode === 'track' ? rec.start(track) : rec.start());

export function stopVoice() {
  voice.listening = false;
  emit('voice-changed', { listening: false });
  voice.voiceGeneration += 1;
  const rec = voice.voice;
  voice.voice = null;
  try {
    rec?.abort();
  } catch {
    // an ended recognizer may refuse; it is forgotten either way
  }
  releaseMic();
  setToggle('Enable voice commands');
  setVoiceStatus('Voice commands off.');
}

const toggleVoice = () => (voice.listening ? stopVoice() : startVoice());

export function initRecognizer(handleFinalSpeech) {
  onFinalSpeech = handleFinalSpeech;
  emit('voice-status', { text: voiceStatusText() }); // the line's first text, for the device lines
  for (const id of ['voiceToggle', 'quickVoice', 'homeVoice', 'historyVoice']) onSingleClick($(id), toggleVoice);
  on('mic-closed', stopVoice); // the microphone was closed under them (test button, another device, device gone)
  // A saved session: the status line tells what to say next, whatever command or button ended it.
  on('session-ended', ({ record }) => record && setVoiceStatus(voice.listening ? 'Listening · say start new session' : 'Voice commands off.'));
  addEventListener('pagehide', () => voice.listening && stopVoice());
}
