// Voice commands: the browser's speech recognition on the chosen
// microphone, kept running through its frequent ends, each final transcript
// taken through the quiet window, fragment joining and alternatives
// (speech-steps.js), and the resulting command executed. Ending the whole
// workout always waits for a confirmation within 20 s. Also the voice card
// of Settings (settings, command test, taught corrections) and the log.
import { closeCommandGuide, isCommandGuideOpen, openCommandGuide } from '../shell/command-guide.js';
import { on } from '../shell/hooks.js';
import { studioNavigate } from '../shell/navigation.js';
import { setPref } from '../shell/prefs.js';
import { isScreenVisible, screen } from '../shell/screens.js';
import { KEYS, read, write } from '../shell/storage.js';
import { studioSetStream } from '../shell/stream.js';
import { $, el } from '../shell/util.js';
import { camera, stopCameraIfOn, toggleCamera } from '../sensing/camera-state.js';
import { acquireMic, connectVoice, releaseMic } from '../sensing/microphone.js';
import { deviceError } from '../sensing/device-text.js';
import { setCoachExpanded, updateHomeDevices } from '../sensing/device-controls.js';
import { freshBpm } from '../sensing/heart-rate.js';
import { clearLearn, saveLearn, startLearn } from '../sensing/learn.js';
import { lockCameraPrivacy } from '../sensing/privacy.js';
import { silenceCoach, speech, studioSay } from '../workouts/coach-voice.js';
import { coach } from '../workouts/coach-count.js';
import { applyPreset, isTimed, planNames } from '../workouts/plans.js';
import * as engine from '../workouts/session.js';
import { restRunning } from '../workouts/session-state.js';
import { OPEN_ELSEWHERE } from '../workouts/takeover-notice.js';
import { setTrainingDisplay } from './host-bridge.js';
import { CONFIRM_MS, commandTestText, FRAGMENT_MS, finalSpeechStep, repeatGuard, resolvePhrase } from './speech-steps.js';
import { aliasTable, legacyVoiceIntent, PERSONAL_ACTIONS, speechParts, voiceIntent, voiceSettings } from './voice-grammar.js';
import './voice-control.css';

const RESTART_MS = 850;
const QUICK_END_MS = 2500;
const QUICK_ENDS_TO_STOP = 3;
const LOG_LINES = 12;

// The voice fields of the camera coach's record.
export const voice = { voice: null, listening: false, voiceGeneration: 0, lastVoiceKey: '', lastCommand: 0 };
let speechFragment = null; // {text, at}
let pendingVoice = null; // deadline in ms of a pending end-of-workout confirmation

const Recognition = () => window.SpeechRecognition || window.webkitSpeechRecognition || null;
const setVoiceStatus = (text) => ($('voiceStatus').textContent = text);
const setToggle = (text) => ($('voiceToggle').textContent = text);
const voiceMode = () => (read(KEYS.voiceMode, 'default') === 'track' ? 'track' : 'default');
const sessionExists = () => engine.getSession() !== null;
const sessionWaits = () => sessionExists() || engine.sessionStored();
const sessionShown = () => sessionExists() && isScreenVisible('session');

// ---------------------------------------------------------------------------
// The recognizer.

export async function startVoice() {
  const Rec = Recognition();
  if (!Rec) {
    setVoiceStatus('Speech recognition unavailable. Use current Google Chrome.');
    return;
  }
  const gen = ++voice.voiceGeneration;
  voice.listening = true;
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
        if (result.isFinal) receiveFinalSpeech(texts[0], texts.slice(1), Date.now());
        else {
          $('liveSpeech').textContent = `${texts[0]} …`;
          $('liveCorrection').textContent = 'Listening…';
        }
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
    setVoiceStatus(`${deviceError(err, 'Voice commands')} Use Chrome 135 or newer for selected audio input.`);
  }
}

const ERROR_HINTS = {
  network: 'Speech service could not connect. Check network or VPN.',
  'audio-capture': 'Check Windows and Chrome default microphone or switch input mode.',
  other: 'Check permissions and switch speech input mode, then enable again.',
};

const startRecognizer = (rec, mode, track) => (mode === 'track' ? rec.start(track) : rec.start());

export function stopVoice() {
  voice.listening = false;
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

// ---------------------------------------------------------------------------
// Final results.

const coachTalking = (now) => speech.studioSpeaking || speech.studioQuietUntil > now;

export function receiveFinalSpeech(raw, alternatives, now) {
  const settings = voiceSettings();
  if (coachTalking(now)) {
    if (voiceIntent(raw, settings)?.cmd === 'studioSpeakOff') voiceCommand(raw, []);
    return;
  }
  const step = finalSpeechStep(raw, alternatives, now, speechFragment, settings);
  speechFragment = step.fragment;
  if (step.partial) {
    logSpeech(String(raw ?? ''), 'Partial command · waiting for the remaining words');
    setVoiceStatus(`Say the rest of your command within ${FRAGMENT_MS / 1000} seconds.`);
    return;
  }
  voiceCommand(step.run.raw, step.run.alternatives);
}

// ---------------------------------------------------------------------------
// Executing.

export function voiceCommand(raw, alternatives = []) {
  const text = String(raw ?? '');
  const found = resolvePhrase(text, alternatives, voiceSettings());
  if (found.negated) {
    logSpeech(text, 'Not a command · no action');
    return;
  }
  if (!found.intent) {
    logSpeech(text, 'No matching command');
    setVoiceStatus('Heard speech · no command matched');
    return;
  }
  const intent = found.intent;
  logSpeech(text, found.outcome);
  if (intent.cmd === 'ambiguousEnd') {
    setVoiceStatus('Ambiguous speech · say “Vent, end session” or “Vent, end exercise”. No action taken.');
    return;
  }
  if (repeatGuard(voice, intent, Date.now())) return;
  if (studioAction(intent)) return;
  if (screenOrSessionCommand(intent)) return;
  sessionCommand(intent);
}

const accepted = (intent) => setVoiceStatus(`Command accepted: ${intent.label}`);
const closeGuide = () => isCommandGuideOpen() && closeCommandGuide();

// The commands that work without a running session; true when handled.
function screenOrSessionCommand(intent) {
  const { cmd } = intent;
  if (cmd === 'help') {
    openCommandGuide();
    accepted(intent);
    return true;
  }
  if (cmd === 'hideHelp') {
    closeGuide();
    setVoiceStatus('Command guide closed');
    return true;
  }
  if (cmd === 'largePage' && !sessionShown()) {
    setVoiceStatus('Start a workout before enlarging the exercise layout.');
    return true;
  }
  if (cmd === 'bigScreen' || cmd === 'largePage' || cmd === 'normalScreen') {
    if (cmd === 'normalScreen') setCoachExpanded(false);
    setTrainingDisplay(cmd !== 'normalScreen', cmd === 'bigScreen', true);
    accepted(intent);
    return true;
  }
  if (cmd === 'startWorkout') {
    if (sessionWaits()) {
      setVoiceStatus('An unfinished session already exists. Say Vent, resume workout or end workout first.');
      return true;
    }
    closeGuide();
    engine.startSession(true);
    setVoiceStatus('Session started · exercise waiting. Say Vent, start exercise.');
    return true;
  }
  if (cmd === 'resumeWorkout' || cmd === 'openWorkout') {
    if (!sessionWaits()) {
      setVoiceStatus('No unfinished session. Say Vent, start new session.');
      return true;
    }
    closeGuide();
    if (!sessionShown() && !engine.startSession(false)) {
      setVoiceStatus(engine.sessionElsewhere() ? OPEN_ELSEWHERE : 'No valid unfinished session. Use the Start new session button to begin.');
      return true;
    }
    setVoiceStatus('Existing session opened · exercise timer unchanged.');
    return true;
  }
  if (cmd === 'cancel') {
    clearPending();
    setVoiceStatus('Ending cancelled');
    return true;
  }
  if (cmd === 'confirm') {
    if (!confirmWorkout()) setVoiceStatus('No workout ending is awaiting confirmation.');
    return true;
  }
  if (cmd === 'end' && sessionExists()) {
    closeGuide();
    if (!isScreenVisible('session')) screen('session');
    pendingVoice = Date.now() + CONFIRM_MS;
    $('voiceConfirmText').textContent = 'End entire workout? Say “confirm” or “cancel”.';
    $('voiceConfirmBox').hidden = false;
    setVoiceStatus('Awaiting confirmation to end workout');
    return true;
  }
  if (!sessionShown()) {
    setVoiceStatus(`Recognized: ${intent.label} (say Vent, start new session first)`);
    return true;
  }
  return false;
}

const exerciseHasRun = (s) => Boolean(s.activeSince) || Number(s.acc) > 0;
const press = (id) => $(id)?.click();

// The exercise, rest and count commands on the open session.
function sessionCommand(intent) {
  const { cmd, n } = intent;
  accepted(intent);
  if (cmd === 'learn') return startLearn();
  if (cmd === 'saveLearn') return saveLearn();
  if (cmd === 'clearLearn') return clearLearn();
  clearPending();
  const session = engine.getSession();
  switch (cmd) {
    case 'finish':
    case 'finishRest':
      if (!exerciseHasRun(session)) {
        setVoiceStatus('Start the exercise first.');
        return;
      }
      engine.finishHandsFree('voice');
      if (cmd === 'finishRest' && engine.getSession()) engine.beginRest(null);
      return;
    case 'start':
      return press('startExercise');
    case 'pause':
      return press('pauseExercise');
    case 'skip':
      coach.source = 'voice';
      return engine.advance('Skipped');
    case 'rest':
      return engine.beginRest(n ?? null);
    case 'endRest':
      if (restRunning(engine.rest)) press('restStart');
      return press('startExercise');
    case 'pauseRest':
      if (restRunning(engine.rest)) press('restStart');
      return;
    case 'resumeRest':
      if (!restRunning(engine.rest)) press('restStart');
      return;
    case 'resetRest':
      return press('restReset');
    case 'add':
    case 'remove':
      return engine.addRep(cmd === 'add' ? 1 : -1, 'voice');
    case 'set':
      return setCount(n);
    case 'expand':
    case 'collapse':
      return setCoachExpanded(cmd === 'expand');
    default:
  }
}

function setCount(n) {
  const entry = engine.currentEntry();
  const session = engine.getSession();
  if (!entry || isTimed(entry.item) || !Number.isFinite(n)) return;
  coach.count = n;
  coach.source = 'voice';
  session.coachCount = n;
  engine.persist();
  engine.refreshCoach();
}

// ---------------------------------------------------------------------------
// Studio commands.

const say = studioSay;

export function studioAction(intent) {
  const { cmd, n } = intent;
  let text = intent.label;
  switch (cmd) {
    case 'studioCamOn':
      lockCameraPrivacy();
      if (!camera.enabled && !camera.loading) toggleCamera();
      updateHomeDevices();
      break;
    case 'studioCamOff':
      stopCameraIfOn();
      updateHomeDevices();
      break;
    case 'studioPlan':
      if (sessionWaits()) text = 'Finish or save the current session before selecting another plan.';
      else {
        applyPreset(n);
        say(`${planNames[n] ?? 'Custom'} selected.`);
      }
      break;
    case 'studioNav':
      studioNavigate(n);
      break;
    case 'studioNext':
      say(nextText());
      break;
    case 'studioReps':
      say(repsText());
      break;
    case 'studioTime':
      say(timeText());
      break;
    case 'studioHeart': {
      const bpm = freshBpm();
      say(bpm ? `Current heart rate ${bpm} beats per minute.` : 'No recent heart rate reading.');
      break;
    }
    case 'studioSpeakOn':
      setPref('speak', true);
      say('Voice coach enabled.');
      break;
    case 'studioSpeakOff':
      setPref('speak', false);
      silenceCoach();
      $('liveVoiceStatus').textContent = 'Voice coach off · voice commands remain active';
      break;
    case 'studioStreamOn':
      if (!studioSetStream(true)) text = 'Start a session first.';
      break;
    case 'studioStreamOff':
      studioSetStream(false);
      break;
    default:
      return false;
  }
  setVoiceStatus(text);
  return true;
}

function nextText() {
  const session = engine.getSession();
  if (!session) return 'No active session.';
  const next = session.plan[session.index + 1];
  return next ? `Next: ${next.item.name}, ${next.item.target}` : 'This is the final exercise.';
}

function repsText() {
  const entry = engine.currentEntry();
  if (!entry) return 'No active exercise.';
  if (isTimed(entry.item)) return 'This is a timed exercise.';
  return `${Math.max(0, entry.item.value - coach.count)} estimated reps remaining.`;
}

function timeText() {
  if (restRunning(engine.rest)) return `${Math.ceil(Math.max(0, engine.rest.restEnd - Date.now()) / 1000)} seconds rest remaining.`;
  const entry = engine.currentEntry();
  if (entry && isTimed(entry.item)) {
    return `${Math.ceil(Math.max(0, entry.item.value * 1000 - engine.sessionActiveTime()) / 1000)} seconds remaining.`;
  }
  return 'No timed target is running.';
}

// ---------------------------------------------------------------------------
// Confirmation of ending.

export function clearPending() {
  pendingVoice = null;
  $('voiceConfirmBox').hidden = true;
}

export function confirmWorkout() {
  const due = pendingVoice !== null && sessionExists() && Date.now() <= pendingVoice;
  clearPending();
  if (due) engine.saveSession();
  return due;
}

// Called by the page's status timer: a passed deadline or a gone session
// drops the confirmation.
function checkPending() {
  if (pendingVoice !== null && (Date.now() > pendingVoice || !sessionExists())) clearPending();
}

// ---------------------------------------------------------------------------
// The log.

export function logSpeech(raw, label) {
  $('voiceTranscript').textContent = `Last phrase: ${raw}`;
  $('liveSpeech').textContent = raw;
  $('liveCorrection').textContent = label;
  const log = $('speechLog');
  log.prepend(el('li', `${raw} → ${label}`));
  while (log.children.length > LOG_LINES) log.lastElementChild.remove();
}

function clearSpeech() {
  $('speechLog').replaceChildren();
  $('liveSpeech').textContent = 'Waiting for speech…';
  $('liveCorrection').textContent = '';
}

// ---------------------------------------------------------------------------
// The voice card: settings, command test, taught corrections.

const REFUSED_PHRASES = new Set(['', 'and', 'end', 'finish', 'start', 'begin', 'confirm', 'yes', 'cancel', '__proto__', 'constructor', 'prototype']);

const aliases = () => aliasTable(read(KEYS.voiceAliases, {}));

export function listAliases() {
  const list = $('aliasList');
  list.replaceChildren();
  const table = aliases();
  for (const phrase of Object.keys(table)) {
    const command = String(table[phrase]);
    const item = el('li', `Vent ${phrase} → ${Object.hasOwn(PERSONAL_ACTIONS, command) ? PERSONAL_ACTIONS[command] : command} `);
    const remove = el('button', 'Remove');
    remove.type = 'button';
    remove.addEventListener('click', () => {
      const next = { ...aliases() };
      delete next[phrase];
      write(KEYS.voiceAliases, next);
      listAliases();
    });
    item.append(remove);
    list.append(item);
  }
}

function saveAlias() {
  const phrase = speechParts($('aliasPhrase').value).body;
  const command = $('aliasAction').value;
  const feedback = (text) => ($('aliasFeedback').textContent = text);
  if (REFUSED_PHRASES.has(phrase)) {
    feedback('Use a complete, unambiguous phrase with its intended scope.');
    return;
  }
  const known = legacyVoiceIntent(`vent ${phrase}`, { ...voiceSettings(), aliases: {} });
  if (known && known.cmd !== 'ambiguousEnd' && known.cmd !== command) {
    feedback('This phrase is already a recognized command. Choose a different misheard phrase.');
    return;
  }
  write(KEYS.voiceAliases, { ...aliases(), [phrase]: command });
  write(KEYS.smartVoice, true);
  $('smartVoice').checked = true;
  feedback('Correction saved. Test it using the command test above.');
  listAliases();
}

const CHECKBOXES = [
  ['shortVoice', KEYS.shortVoice, false],
  ['scopedVoice', KEYS.naturalVoice, true],
  ['smartVoice', KEYS.smartVoice, true],
];

function bindVoiceCard() {
  for (const [id, key, def] of CHECKBOXES) {
    const box = $(id);
    const stored = read(key, def);
    box.checked = typeof stored === 'boolean' ? stored : def;
    box.addEventListener('change', () => {
      write(key, box.checked);
      if (id === 'scopedVoice') speechFragment = null;
    });
  }
  const mode = $('voiceMode');
  mode.value = voiceMode();
  mode.addEventListener('change', () => {
    stopVoice();
    write(KEYS.voiceMode, mode.value === 'track' ? 'track' : 'default');
    setVoiceStatus('Input mode changed. Enable voice commands again.');
  });
  $('tryVoice').addEventListener('click', () => {
    $('voiceTestResult').textContent = commandTestText($('voiceTrial').value, voiceSettings());
  });
  $('aliasUseLast').addEventListener('click', () => {
    $('aliasPhrase').value = $('voiceTranscript').textContent.replace(/^Last phrase: /, '');
  });
  $('aliasSave').addEventListener('click', saveAlias);
  $('aliasClear').addEventListener('click', () => {
    write(KEYS.voiceAliases, {});
    listAliases();
    $('aliasFeedback').textContent = 'Custom corrections cleared.';
  });
  $('settingsCommands').addEventListener('click', openCommandGuide);
}

export function initVoiceControl() {
  bindVoiceCard();
  listAliases();
  for (const id of ['voiceToggle', 'quickVoice', 'homeVoice', 'historyVoice']) $(id)?.addEventListener('click', toggleVoice);
  $('voiceConfirmYes').addEventListener('click', confirmWorkout);
  $('voiceConfirmNo').addEventListener('click', clearPending);
  $('clearSpeech').addEventListener('click', clearSpeech);
  connectVoice({ stop: stopVoice, isListening: () => voice.listening, statusText: () => $('voiceStatus').textContent });
  on('session-ended', clearPending);
  addEventListener('pagehide', () => voice.listening && stopVoice());
  setInterval(checkPending, 200);
}
