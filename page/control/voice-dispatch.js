// What a final transcript does: the quiet window, fragments and alternatives
// (speech-steps.js), then the command of the table (voice-commands.js) run
// with what this module attaches to each row: its scope and its run. A row
// that names a session action runs it through the action table
// (workouts/session-actions.js), as the training screen's buttons do.
import { closeCommandGuide, isCommandGuideOpen, openCommandGuide } from './command-guide.js';
import { studioNavigate } from '../shell/navigation.js';
import { setPref } from '../shell/prefs.js';
import { isScreenVisible, screen } from '../shell/screens.js';
import { studioSetStream } from '../shell/stream.js';
import { camera } from '../sensing/camera/camera-state.js';
import { stopCameraIfOn, toggleCamera } from '../sensing/camera/camera-switch.js';
import { setCoachExpanded, updateHomeDevices } from '../sensing/devices/device-controls.js';
import { freshBpm } from '../sensing/devices/heart-rate.js';
import { clearLearn, saveLearn, startLearn } from '../sensing/counting/learn.js';
import { lockCameraPrivacy } from '../sensing/display/privacy.js';
import { showCueLine, silenceSpokenCues, spokenCues, studioSay as say } from '../workouts/spoken-cues.js';
import { coach } from '../workouts/coach-count.js';
import { applyPreset, isTimed, planNames } from '../workouts/plans.js';
import * as engine from '../workouts/session.js';
import { refusal, runAction } from '../workouts/session-actions.js';
import { restRunning } from '../workouts/session-state.js';
import { OPEN_ELSEWHERE } from '../workouts/takeover-notice.js';
import { setTrainingDisplay } from './host-bridge.js';
import { FRAGMENT_MS, finalSpeechStep, repeatGuard, resolvePhrase } from './speech-steps.js';
import { COMMANDS } from './voice-commands.js';
import { askToConfirm, clearPending, confirmPending } from './voice-confirm.js';
import { speechParts, voiceIntent, voiceSettings } from './voice-grammar.js';
import { logSpeech } from './voice-log.js';
import { setVoiceStatus } from './voice-recognizer.js';

let speechFragment = null; // {text, at}

const sessionExists = () => engine.getSession() !== null;
const sessionWaits = () => sessionExists() || engine.sessionStored();
const sessionShown = () => sessionExists() && isScreenVisible('session');
const accepted = (intent) => setVoiceStatus(`Command accepted: ${intent.label}`);
const closeGuide = () => isCommandGuideOpen() && closeCommandGuide();

// The answer to a phrase said to the studio (after the wake word) that is
// no command.
export const NOT_A_COMMAND = 'Sorry, that is not a command. Say “show commands”.';

// A status that is also said (and shown in the live voice line).
function answer(text) {
  setVoiceStatus(text);
  say(text);
}

function screenSize(intent) {
  if (intent.cmd === 'normalScreen') setCoachExpanded(false);
  setTrainingDisplay(intent.cmd !== 'normalScreen', intent.cmd === 'bigScreen', true);
  accepted(intent);
}

function openWorkout() {
  if (!sessionWaits()) {
    setVoiceStatus('No unfinished session. Say Vent, start new session.');
    return;
  }
  closeGuide();
  const opened = sessionShown() || engine.startSession(false);
  if (!opened) {
    setVoiceStatus(engine.sessionElsewhere() ? OPEN_ELSEWHERE : 'No valid unfinished session. Use the Start new session button to begin.');
    return;
  }
  // Another window is being asked first: the session or the notice follows.
  if (opened === 'asking') return;
  setVoiceStatus('Existing session opened · exercise timer unchanged.');
}

// The spoken answers.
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
  // secs is the whole hold: both sides of a "/ side" stretch, as the counter shows.
  if (entry && isTimed(entry.item)) {
    return `${Math.ceil(Math.max(0, entry.item.secs * 1000 - engine.sessionActiveTime()) / 1000)} seconds remaining.`;
  }
  return 'No timed target is running.';
}

// What each command does, by scope. "studio": runs anywhere, then the
// status line shows the text the run returns, else the label. "anywhere":
// runs anywhere and sets its own status. "session": needs the session
// screen; the status reads "Command accepted: " + label, and a waiting
// confirmation is dropped unless the command keeps it. A `confirmed` row
// with a session first waits for the confirmation (voice-confirm.js).
const STUDIO_ACTIONS = {
  studioCamOn: () => {
    lockCameraPrivacy();
    if (!camera.enabled && !camera.loading) toggleCamera();
    updateHomeDevices();
  },
  studioCamOff: () => {
    stopCameraIfOn();
    updateHomeDevices();
  },
  studioPlan: ({ n }) => {
    if (sessionWaits()) return 'Finish or save the current session before selecting another plan.';
    applyPreset(n);
    say(`${planNames[n] ?? 'Custom'} selected.`);
    return undefined;
  },
  studioNav: ({ n }) => {
    studioNavigate(n);
  },
  studioNext: () => {
    say(nextText());
  },
  studioReps: () => {
    say(repsText());
  },
  studioTime: () => {
    say(timeText());
  },
  studioHeart: () => {
    const bpm = freshBpm();
    say(bpm ? `Current heart rate ${bpm} beats per minute.` : 'No recent heart rate reading.');
  },
  studioSpeakOn: () => {
    setPref('speak', true);
    say('Voice coach enabled.');
  },
  studioSpeakOff: () => {
    setPref('speak', false);
    silenceSpokenCues();
    showCueLine('Voice coach off · voice commands remain active');
  },
  studioStreamOn: () => (studioSetStream(true) ? undefined : 'Start a session first.'),
  studioStreamOff: () => {
    studioSetStream(false);
  },
};

const ANYWHERE_ACTIONS = {
  help: (intent) => {
    openCommandGuide();
    accepted(intent);
  },
  hideHelp: () => {
    closeGuide();
    setVoiceStatus('Command guide closed');
  },
  bigScreen: screenSize,
  normalScreen: screenSize,
  largePage: (intent) => {
    if (sessionShown()) screenSize(intent);
    else setVoiceStatus('Start a workout before enlarging the exercise layout.');
  },
  startWorkout: () => {
    if (sessionWaits()) {
      setVoiceStatus('An unfinished session already exists. Say Vent, resume workout or end workout first.');
      return;
    }
    closeGuide();
    engine.startSession(true);
    setVoiceStatus('Session started · exercise waiting. Say Vent, start exercise.');
  },
  resumeWorkout: openWorkout,
  openWorkout,
  cancel: () => {
    clearPending();
    setVoiceStatus('Ending cancelled');
  },
  confirm: () => {
    if (!confirmPending()) setVoiceStatus('No workout ending is awaiting confirmation.');
  },
  // ambiguousEnd never runs: voiceCommand answers it first.
  ambiguousEnd: () => {},
};

// The session commands without a session action of their own; the others
// run the action their row names.
const SESSION_RUNS = {
  learn: () => startLearn(),
  saveLearn: () => saveLearn(),
  clearLearn: () => clearLearn(),
  expand: () => setCoachExpanded(true),
  collapse: () => setCoachExpanded(false),
};
for (const [cmd, row] of Object.entries(COMMANDS)) {
  if (row.action) SESSION_RUNS[cmd] = ({ n }) => runAction(row.action, 'voice', n);
}

// Session commands that leave a waiting end-of-workout confirmation alone.
const KEEPS_CONFIRMATION = new Set(['learn', 'saveLearn', 'clearLearn']);

const ACTIONS = {};
for (const [scope, runs] of Object.entries({ studio: STUDIO_ACTIONS, anywhere: ANYWHERE_ACTIONS, session: SESSION_RUNS })) {
  for (const [cmd, run] of Object.entries(runs)) ACTIONS[cmd] = { scope, run };
}

// The table's rows with what they do.
const DISPATCH = Object.freeze(
  Object.fromEntries(
    Object.entries(COMMANDS).map(([cmd, row]) => {
      if (!ACTIONS[cmd]) throw new Error(`voice command ${cmd} does nothing`);
      return [cmd, { ...row, ...ACTIONS[cmd] }];
    }),
  ),
);

function run(intent) {
  const command = DISPATCH[intent.cmd];
  if (command.scope === 'studio') {
    setVoiceStatus(command.run(intent) ?? intent.label);
    return;
  }
  if (command.scope === 'anywhere') {
    command.run(intent);
    return;
  }
  if (command.confirmed && sessionExists()) {
    closeGuide();
    if (!isScreenVisible('session')) screen('session');
    askToConfirm(() => command.run(intent));
    return;
  }
  if (!sessionShown()) {
    setVoiceStatus(`Recognized: ${intent.label} (say Vent, start new session first)`);
    return;
  }
  if (!KEEPS_CONFIRMATION.has(intent.cmd)) clearPending();
  // Refused as the buttons refuse it, with the same reason, said.
  const reason = command.action ? refusal(command.action) : null;
  if (reason) {
    answer(reason);
    return;
  }
  accepted(intent);
  command.run(intent);
}

// Runs one phrase, or its agreeing alternatives, as a command.
export function voiceCommand(raw, alternatives = []) {
  const text = String(raw ?? '');
  const found = resolvePhrase(text, alternatives, voiceSettings());
  if (found.negated) {
    logSpeech(text, 'Not a command · no action');
    return;
  }
  if (!found.intent) {
    logSpeech(text, 'No matching command');
    if (speechParts(text).wake) answer(NOT_A_COMMAND);
    else setVoiceStatus('Heard speech · no command matched');
    return;
  }
  const intent = found.intent;
  logSpeech(text, found.outcome);
  if (DISPATCH[intent.cmd].ambiguous) {
    setVoiceStatus('Ambiguous speech · say “Vent, end session” or “Vent, end exercise”. No action taken.');
    return;
  }
  if (repeatGuard(lastHeard, intent, Date.now())) return;
  run(intent);
}

// The last command run and when, for the repeat guard (speech-steps.js).
const lastHeard = { lastVoiceKey: '', lastCommand: 0 };

const cueAudible = (now) => spokenCues.studioSpeaking || spokenCues.studioQuietUntil > now;

// One final result of the recognizer.
export function receiveFinalSpeech(raw, alternatives, now) {
  const settings = voiceSettings();
  if (cueAudible(now)) {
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

export const dropFragment = () => {
  speechFragment = null;
};
