// The spoken cues (the "voice coach" of Settings): shows every cue in the
// live voice status line (`#liveVoiceStatus`, which only this module
// writes) and, when enabled, speaks it. While it speaks, and
// for 500 ms after, heard speech is ignored (the voice dispatcher reads
// studioSpeaking and studioQuietUntil), so a cue never triggers commands.
import { on } from '../shell/hooks.js';
import { prefNumber, studioPrefs } from '../shell/prefs.js';
import { $ } from '../shell/util.js';
import { setText } from '../sensing/set-text.js';
import { voiceStatusText } from '../sensing/devices/microphone.js';
import {
  REST_COMPLETE,
  SESSION_SAVED,
  TEST_LINE,
  exerciseStartedLine,
  milestones,
  movedOnLine,
  restLine,
  safetyMs,
  sessionStartedLine,
} from './spoken-cue-lines.js';
import { currentEntry, getSession, rest } from './session.js';
import { restRunning } from './session-state.js';

export const spokenCues = {
  studioSpeaking: false,
  studioQuietUntil: 0,
  studioSpeechSeq: 0,
  studioMilestone: '',
};

const synth = () => (typeof window.speechSynthesis === 'object' && window.speechSynthesis ? window.speechSynthesis : null);
const canSpeak = () => Boolean(synth()) && typeof window.SpeechSynthesisUtterance === 'function';

// Shows a line in the live voice status without speaking it.
export function showCueLine(text) {
  const line = $('liveVoiceStatus');
  if (line) line.textContent = text;
}

export function studioSay(text) {
  showCueLine(text);
  if (!studioPrefs.speak || !canSpeak()) return;
  const seq = ++spokenCues.studioSpeechSeq;
  const s = synth();
  s.cancel();
  const u = new window.SpeechSynthesisUtterance(text);
  u.lang = 'en-US';
  u.rate = prefNumber('rate');
  u.volume = prefNumber('volume');
  const voice = s.getVoices().find((v) => v.voiceURI === studioPrefs.voice);
  if (voice) u.voice = voice;
  spokenCues.studioSpeaking = true;
  let timer = 0;
  const finish = () => {
    clearTimeout(timer);
    if (seq !== spokenCues.studioSpeechSeq) return;
    spokenCues.studioSpeaking = false;
    spokenCues.studioQuietUntil = Date.now() + 500;
  };
  u.addEventListener('end', finish);
  u.addEventListener('error', finish);
  timer = setTimeout(finish, safetyMs(text));
  s.speak(u);
}

// Switching the voice coach off silences it at once and lets commands be heard.
export function silenceSpokenCues() {
  spokenCues.studioSpeechSeq += 1;
  synth()?.cancel();
  spokenCues.studioSpeaking = false;
  spokenCues.studioQuietUntil = 0;
}

export function studioLoadVoices() {
  const s = synth();
  if (!s) return;
  const select = $('coachVoice');
  select.replaceChildren(new Option('System default', ''));
  for (const v of s.getVoices()) select.append(new Option(`${v.name} · ${v.lang}`, v.voiceURI));
  // A voice chosen earlier that this system does not offer (now): the
  // browser's default speaks, so the select says "System default" rather
  // than nothing. The choice itself is kept for when the voice comes back.
  const offered = [...select.options].some((o) => o.value === studioPrefs.voice);
  select.value = offered ? studioPrefs.voice : '';
}

export function initSpokenCues() {
  studioLoadVoices();
  synth()?.addEventListener?.('voiceschanged', studioLoadVoices);
  $('coachPreview').addEventListener('click', () => {
    if (studioPrefs.speak) studioSay(TEST_LINE);
    else $('coachPreview').title = 'Enable the voice coach first';
  });
  on('prefs-changed', ({ field, value }) => {
    if (field !== 'speak') return;
    if (value) $('coachPreview').title = ''; // the hint no longer holds
    else silenceSpokenCues();
  });

  on('session-opened', ({ announce }) => {
    const session = getSession();
    if (!announce || !session) return;
    studioSay(sessionStartedLine(session.config?.preset, currentEntry().item));
  });
  on('exercise-started', ({ entry }) => studioSay(exerciseStartedLine(entry.item)));
  on('exercise-advanced', ({ status, entry }) => {
    if (studioPrefs.speak && getSession() && entry) studioSay(movedOnLine(status, entry.item));
  });
  // No record: another window took the session over, nothing was saved here.
  on('session-ended', ({ record }) => record && studioSay(SESSION_SAVED));
  on('rest-started', ({ seconds, byVoice }) => {
    if (byVoice && getSession()) studioSay(restLine(seconds * 1000));
  });
  // Milestones follow counted repetitions; a count set outright ("set reps
  // to 10") makes none.
  on('count-changed', ({ key, before, count, target, set }) => {
    const session = getSession();
    if (set || !studioPrefs.speak || !studioPrefs.milestones || !session) return;
    if (`${session.id}:${session.index}` !== key) return; // an automatic finish moved on
    const entry = currentEntry();
    if (!entry || entry.item.secs !== 0) return;
    const result = milestones({ key, before, count, target, last: spokenCues.studioMilestone });
    spokenCues.studioMilestone = result.last;
    for (const line of result.lines) studioSay(line);
  });

  // Every 200 ms the line shows the voice commands' status again, so a cue
  // stays only until that repaint and never outlives the exercise it was about.
  setInterval(() => setText('liveVoiceStatus', voiceStatusText()), 200);

  // A running rest that ran out is announced; a paused or reset one is not.
  let wasRunning = false;
  setInterval(() => {
    const running = restRunning(rest);
    if (wasRunning && !running && rest.restRemaining === 0 && getSession()) studioSay(REST_COMPLETE);
    wasRunning = running;
  }, 500);
}

