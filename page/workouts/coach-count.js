// The repetition count of the current exercise and what the coach panel
// shows for it. The session engine changes the count and its source through
// bindCount, setCoachCount and setCountSource, stores `count` as the
// session's `coachCount` and, when an exercise ends, as the result's `reps`
// and `completionSource`. The camera coach (sensing/counting/counting.js)
// keeps its up/down phase in the same record.
import { fmt } from '../shell/util.js';
import { isTimed } from './plans.js';

export const newCoach = () => ({
  index: null, // session id + ":" + plan position the count belongs to
  count: 0,
  source: 'manual', // "manual", "camera", "voice" or "timer"
});

// The page's one count record.
export const coach = newCoach();

// Exercises counted automatically by the camera, and their motion kind.
export const coachKinds = Object.freeze({
  'Jumping jacks': 'jack',
  'Bodyweight squats': 'squat',
  Squats: 'squat',
  'High knees': 'knees',
  Burpees: 'burpee',
  'Regular push-ups': 'push',
  'Diamond push-ups': 'push',
  'Pike push-ups': 'pike',
  'Arm circles': 'circle',
  'Mountain climbers': 'climb',
  'Reverse lunges': 'lunge',
  'Sit-ups': 'sit',
});

const HINTS = {
  circle: 'Face camera. Make controlled circles; calibrate your comfortable range if the counter misses reps.',
  jack: 'Face camera, arms and feet in frame.',
  knees: 'Use a slight side angle so knee lifts are visible.',
  burpee: 'Side view: keep shoulders, hips and legs visible throughout stand → floor → stand. Head is not required.',
};

// Binds the count to an exercise; a new exercise takes the count stored in
// the session (so a resumed session keeps its count). Returns true when the
// exercise changed.
export function bindCount(exerciseId, storedCount) {
  if (exerciseId === coach.index) return false;
  coach.index = exerciseId;
  coach.count = exerciseId === null ? 0 : Math.max(0, Math.round(Number(storedCount) || 0));
  coach.source = 'manual';
  return true;
}

// The count after a repetition or a correction, and who made it; returns
// the count.
export function setCoachCount(n, source) {
  coach.count = n;
  coach.source = source;
  return n;
}

// Who finished or skipped the exercise (its result's completionSource).
export function setCountSource(source) {
  coach.source = source;
}

// What the coach panel shows: item is the configured item (or undefined
// without a current exercise), activeMs its active time.
export function counterView(item, activeMs) {
  if (!item) return { repCount: '0 / 0', repLabel: 'Manual repetitions', buttonsDisabled: true, coachHint: '' };
  const kind = coachKinds[item.name];
  if (isTimed(item)) {
    return {
      repCount: `${fmt(activeMs)} / ${fmt(item.secs * 1000)}`,
      repLabel: 'Timed target',
      buttonsDisabled: true,
      coachHint: 'Timed exercise — use voice or finish button. Optional timed auto-finish uses the timer, not pose quality.',
    };
  }
  return {
    repCount: `${coach.count} / ${item.value}`,
    repLabel: kind ? 'Estimated repetitions' : 'Manual repetitions',
    buttonsDisabled: false,
    coachHint: kind
      ? (HINTS[kind] ?? 'Place camera to your side, whole body visible.')
      : 'This movement is not supported by automatic counting. Use + rep or voice to finish.',
  };
}
