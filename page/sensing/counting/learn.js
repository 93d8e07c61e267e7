// Learned motions in the page: the stored patterns, the teaching controls
// (calibrate, save, reset) and the per-result step the camera coach offers
// every counted result to before its own detectors. The counting itself is
// MotionLearner's (motion-learner.js); the repetitions it sees go back to the
// counting step (counting.js), which decides where they go. As the one module
// that holds both the counting records and the learner, it also owns the
// page's counting reset (resetCounting).
import { emit, on } from '../../shell/hooks.js';
import { SAVE_FAILED } from '../../shell/save-notice.js';
import { KEYS, onOtherWindowChange, read, write } from '../../shell/storage.js';
import { onSingleClick } from '../../shell/single-click.js';
import { $, passFocus } from '../../shell/util.js';
import { coachKinds } from '../../workouts/coach-count.js';
import { currentEntry, getSession, isRunning, pauseExercise, stopRest } from '../../workouts/session.js';
import { cameraOn } from '../camera/camera-link.js';
import { setText } from '../set-text.js';
import { counting, resetMotion, shownCount } from './counting.js';
import { LEARN_KINDS, withoutOldArmPattern } from './learned-motion.js';
import { MotionLearner, MSG } from './motion-learner.js';

const UNSUPPORTED = 'Enable camera and choose a supported exercise (arm circles, jacks, squats, lunges, push-ups or sit-ups).';

// The stored patterns as an object from exercise name to pattern; anything
// else counts as none. Arm-circle patterns from before version 2 are
// removed once here.
function loadPatterns() {
  const stored = read(KEYS.motionPatterns, {});
  const patterns = stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
  const cleaned = withoutOldArmPattern(patterns);
  if (cleaned) {
    write(KEYS.motionPatterns, cleaned);
    return cleaned;
  }
  return patterns;
}

export let learner = new MotionLearner({});

const currentItem = () => (getSession() ? currentEntry()?.item ?? null : null);
// Stores this window's pattern for one exercise (or its removal). Another
// studio window may have saved or removed patterns since this one read them,
// so only that entry changes in what is stored now, and this window takes up
// the rest. Returns whether the browser stored it.
function storePattern(name) {
  const patterns = { ...loadPatterns() };
  const own = learner.learned[name];
  if (own) patterns[name] = own;
  else delete patterns[name];
  learner.learned = patterns;
  return write(KEYS.motionPatterns, patterns);
}

// Repaints the learning controls. message: the status text, or none for the
// line that fits the current exercise.
export function learnUI(message) {
  // "Calibrate movement" and "Save pattern" take each other's place; the
  // keyboard focus moves over to the one shown.
  const calibrate = $('learnMotion');
  const save = $('saveMotion');
  const [shown, gone] = learner.learning ? [save, calibrate] : [calibrate, save];
  if (shown) shown.hidden = false;
  passFocus(gone, shown);
  if (gone) gone.hidden = true;
  if (message) {
    setText('learnStatus', message);
    return;
  }
  const name = currentItem()?.name;
  const pattern = name ? learner.pattern(name) : null;
  setText('learnStatus', pattern ? `Personal pattern active: ${pattern.key} · use the same camera angle.` : 'Teach the camera: perform three complete reps, then save.');
}

/**
 * The learned motions' turn at a counted result (countStep's `personalized`).
 * @returns {null|{hits:number, status:string|undefined, detail:string|undefined}}
 *   null when they leave the result to the detectors; else the repetitions
 *   seen and the texts to show (undefined: none of their own)
 */
export function personalizedPose(kind, landmarks, width, height, now, active) {
  const item = currentItem();
  const out = learner.onResult({
    kind,
    landmarks,
    width,
    height,
    now,
    active,
    name: item?.name ?? '',
    clockRunning: isRunning(),
    sensitivity: read(KEYS.repSensitivity, 'normal'),
    count: () => shownCount(counting),
  });
  if (out.message !== undefined) learnUI(out.message);
  return out.handled ? { hits: out.hits, status: out.status, detail: out.diagnostics } : null;
}

// A result without a pose: the cycles survive only short gaps.
export const dropLearnedCycles = (now) => learner.dropStale(now);
const resetLearnedCycles = () => learner.dropCycles();

/** Clears all counting state: the detectors' records and the learned motions' cycles. */
export function resetCounting() {
  resetMotion(counting);
  resetLearnedCycles();
}

export function startLearn() {
  const item = currentItem();
  const kind = item ? coachKinds[item.name] : null;
  if (!item || !LEARN_KINDS.includes(kind) || !cameraOn()) {
    learnUI(UNSUPPORTED);
    return false;
  }
  pauseExercise();
  stopRest();
  // The counting test ends (its owner repaints it).
  emit('learning-started', { name: item.name });
  resetCounting();
  learner.startLearning(item.name, performance.now());
  learnUI(MSG.learning);
  return true;
}

export function saveLearn() {
  if (!learner.learning) return false;
  const { name } = learner.learn;
  const pattern = learner.saveLearning(coachKinds[name]);
  if (!pattern) {
    learnUI(MSG.noPattern);
    return false;
  }
  const kept = storePattern(name);
  resetCounting();
  learnUI(kept ? MSG.saved(pattern.key) : SAVE_FAILED);
  return kept;
}

export function clearLearn() {
  const name = currentItem()?.name;
  learner.stopLearning();
  let kept = true;
  if (name) {
    learner.removePattern(name);
    kept = storePattern(name);
  }
  resetCounting();
  learnUI(kept ? MSG.removed : SAVE_FAILED);
}

function stopLearningWith(message) {
  if (!learner.learning) return;
  learner.stopLearning();
  learnUI(message);
}

export function initLearn() {
  learner = new MotionLearner(loadPatterns());
  // The two replace each other in place: the second click of a double
  // click on "Calibrate movement" would save at once.
  onSingleClick($('learnMotion'), () => startLearn());
  onSingleClick($('saveMotion'), () => saveLearn());
  $('clearMotion')?.addEventListener('click', clearLearn);
  on('exercise-changed', () => {
    learner.stopLearning();
    resetLearnedCycles();
    learnUI();
  });
  on('exercise-started', () => stopLearningWith(MSG.cancelled));
  on('session-ended', () => stopLearningWith(MSG.sessionEnd));
  // A pattern saved or removed in another window, or a backup restored there.
  onOtherWindowChange([KEYS.motionPatterns], () => {
    learner.learned = loadPatterns();
    if (!learner.learning) learnUI();
  });
  const calibrate = $('learnMotion');
  if (calibrate) calibrate.hidden = false;
}
