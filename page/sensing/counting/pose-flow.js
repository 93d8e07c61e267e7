// The camera coach's per-result flow: what happens with each pose result
// while the camera is on. It is the one module that knows both the camera
// and the counting: it connects itself to the camera (connectPoseFlow), has
// the canvases over a revealed camera cleared and painted
// (display/revealed-pose.js), hands the landmarks to the tracker metrics,
// runs the counting step (counting.js) for the current exercise, writes the
// status lines, adds camera repetitions to the session, and emits
// `pose-result` for the displays. Also here: the rep sensitivity and
// tracking quality settings, the counting test and the diagnostics copy.
import { emit, on } from '../../shell/hooks.js';
import { isScreenVisible } from '../../shell/screens.js';
import { KEYS, read, write } from '../../shell/storage.js';
import { $ } from '../../shell/util.js';
import { coach, coachKinds } from '../../workouts/coach-count.js';
import { addRep, autoSettings, currentEntry, getSession, isRunning, pauseExercise, stopRest } from '../../workouts/session.js';
import { onSingleClick } from '../../shell/single-click.js';
import { resetAvatarDisplay } from '../display/avatar-display.js';
import { clearRevealedPose, drawRevealedPose } from '../display/revealed-pose.js';
import { connectPoseFlow } from '../camera/camera.js';
import { camera, cameraStatus, cameraStatusText } from '../camera/camera-state.js';
import { countStep, countTestLine, counting, endCountTest, hasPose, repTest, restartFps, restartRepGap, startCountTest } from './counting.js';
import { SENSITIVITIES } from './rep-state.js';
import { dropLearnedCycles, personalizedPose, resetCounting } from './learn.js';
import { captureRawPose } from '../camera/pose-tracker.js';

const QUALITIES = ['balanced', 'fast', 'accurate'];

// A stored setting outside its values gives the default.
const oneOf = (values, value, def) => (values.includes(value) ? value : def);

// The two settings as stored: read at start-up, then as each change of their
// control stores them.
const settings = { sensitivity: 'normal', quality: 'accurate' };

/** The rep sensitivity in force. */
export const sensitivity = () => settings.sensitivity;
/** The tracking quality chosen (the camera loop applies it at its next frame). */
export const trackingQuality = () => settings.quality;

const currentKind = () => {
  const entry = currentEntry();
  return entry ? coachKinds[entry.item.name] ?? null : null;
};

/** The counting test's button and line. */
export function paintCountTest() {
  const line = $('countTestStatus');
  line.hidden = !repTest.active;
  line.textContent = repTest.active ? countTestLine(repTest) : '';
  $('countTest').textContent = repTest.active ? 'Stop counting test' : 'Test rep counting';
}

/** Ends the counting test and repaints it (exercise change or start, camera stop, leaving the session screen, learning). */
export function stopCountTest() {
  endCountTest(counting);
  paintCountTest();
}

/**
 * One pose result of a camera whose video is width × height, at `now` (the
 * page clock). The camera loop calls it only for its current start.
 */
export function handlePose(result, width, height, now) {
  const landmarks = result?.poseLandmarks ?? null;
  const world = result?.poseWorldLandmarks ?? null;
  const revealed = clearRevealedPose(width, height);
  captureRawPose(landmarks, width, height, now);
  const entry = currentEntry();
  const out = countStep(counting, landmarks, now, {
    width,
    height,
    kind: currentKind(),
    sessionShown: Boolean(getSession()) && isScreenVisible('session'),
    running: isRunning(),
    sensitivity: sensitivity(),
    poseAuto: autoSettings.poseAuto,
    target: entry?.item.value,
    personalized: personalizedPose,
    world: Array.isArray(world) ? world : null,
  });
  if (out.status !== null) cameraStatus(out.status);
  if (out.detail !== null) $('trackingDetail').textContent = out.detail;
  // Stop early when a repetition finished the exercise (automatic finish).
  const id = coach.index;
  for (let i = 0; i < out.reps && coach.index === id; i++) addRep(1, 'camera');
  if (out.testReps) paintCountTest();
  if (!out.pose) dropLearnedCycles(now);
  const pose = hasPose(landmarks);
  if (revealed && pose) drawRevealedPose(landmarks, width, height);
  const poseWorld = pose && Array.isArray(world) ? world : null;
  emit('pose-result', { result, landmarks: pose ? landmarks : null, world: poseWorld, width, height, at: now, fps: counting.motion.fps });
}

function clickCountTest() {
  if (repTest.active) {
    stopCountTest();
    resetCounting();
    return;
  }
  if (!getSession() || !currentKind()) {
    window.alert('Select an exercise with automatic repetition counting.');
    return;
  }
  if (!camera.enabled) {
    window.alert('Enable the camera first and wait for the AI model to load.');
    return;
  }
  pauseExercise();
  stopRest();
  startCountTest(counting);
  paintCountTest();
  emit('count-test-started');
}

/** The eight-line report of "Copy diagnostics". */
export function diagnosticsReport() {
  const entry = currentEntry();
  return [
    'Kinovent Desktop',
    `Exercise: ${entry ? entry.item.name : 'None'}`,
    `Timer: ${isRunning() ? 'running' : 'paused'}`,
    `Camera: ${cameraStatusText()}`,
    `Tracking: ${$('trackingDetail').textContent}`,
    `Sensitivity: ${sensitivity()}`,
    `Test: ${repTest.active ? repTest.count : 'off'}`,
    `Workout reps: ${coach.count}`,
  ].join('\n');
}

async function copyDiagnostics() {
  const text = diagnosticsReport();
  try {
    await navigator.clipboard.writeText(text);
    const button = $('copyTracking');
    button.textContent = 'Copied!';
    setTimeout(() => (button.textContent = 'Copy diagnostics'), 1500);
  } catch {
    window.prompt('Copy this diagnostic report:', text);
  }
}

function bindSetting(id, field, values, def, keys, onChange) {
  const select = $(id);
  settings[field] = oneOf(values, read(keys[0], def), def);
  select.value = settings[field];
  select.addEventListener('change', () => {
    settings[field] = oneOf(values, select.value, def);
    for (const key of keys) write(key, select.value);
    onChange();
  });
}

export function initPoseFlow() {
  // The camera hands its results here, and its starts and stops: every start
  // counts from a clean state and measures its frame rate afresh.
  connectPoseFlow({
    result: handlePose,
    started: () => {
      resetCounting();
      restartFps(counting.motion);
    },
    stopping: () => {
      stopCountTest();
      resetCounting();
    },
    qualityApplied: () => resetCounting(),
    quality: trackingQuality,
  });
  bindSetting('repSensitivity', 'sensitivity', SENSITIVITIES, 'normal', [KEYS.repSensitivity], () => resetCounting());
  // Every quality change is also written under the tracking key; the camera
  // loop gives it to the tracker at its next frame.
  bindSetting('trackingQuality', 'quality', QUALITIES, 'accurate', [KEYS.avatarQuality, KEYS.trackingQuality], () => resetAvatarDisplay());
  // A toggle: the second click of a double click would stop the test it started.
  onSingleClick($('countTest'), clickCountTest);
  $('copyTracking').addEventListener('click', copyDiagnostics);
  // Every start, pause or change of exercise counts from a clean phase; the
  // counting test ends with an exercise change or start and off the session screen.
  on('exercise-changed', () => {
    stopCountTest();
    restartRepGap(counting);
    resetCounting();
  });
  on('exercise-started', () => {
    stopCountTest();
    resetCounting();
  });
  on('exercise-paused', () => resetCounting());
  on('learning-started', () => stopCountTest());
  on('screen-change', ({ name }) => {
    if (name === 'session') return;
    stopCountTest();
    resetCounting();
  });
  paintCountTest();
}

