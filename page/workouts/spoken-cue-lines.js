// What the spoken cues say, and when a repetition milestone is due. No DOM:
// spoken-cues.js speaks these texts.
import { planNames } from './plans.js';

export const sessionStartedLine = (preset, item) =>
  `${planNames[preset] && preset !== 'rest' && preset !== 'empty' ? planNames[preset] : 'Training'} session started. First exercise: ${item.name}, ${item.target}. Say start exercise when ready.`;
export const exerciseStartedLine = (item) => `Exercise started. ${item.name}.`;
export const movedOnLine = (status, next) =>
  `${status === 'Finished' ? 'Exercise complete. ' : 'Exercise skipped. '}Next: ${next.name}, ${next.target}.`;
export const SESSION_SAVED = 'Session saved. Well done.';
export const restLine = (ms) => `Rest for ${Math.round(ms / 1000)} seconds.`;
export const REST_COMPLETE = 'Rest complete. Start exercise when ready.';
export const halfwayLine = (target, count) => `Halfway. ${Math.max(0, target - count)} reps remaining.`;
export const TARGET_REACHED = 'Target reached.';
export const TEST_LINE = 'Kinovent. Ready for your workout.';

// How long an utterance may hold the speaking state when its end event
// never comes.
export const safetyMs = (text) => Math.min(30000, 3000 + 130 * String(text).length);

// The milestones one count change crosses. last is the milestone announced
// most recently (key + ":half" or key + ":end"); returns the texts to say in
// order and the new last milestone.
export function milestones({ key, before, count, target, last }) {
  const half = Math.ceil(target / 2);
  const lines = [];
  if (before < half && count >= half && last !== `${key}:half`) {
    last = `${key}:half`;
    lines.push(halfwayLine(target, count));
  }
  if (before < target && count >= target && last !== `${key}:end`) {
    last = `${key}:end`;
    lines.push(TARGET_REACHED);
  }
  return { lines, last };
}
