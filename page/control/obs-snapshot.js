// The record the stream publisher sends to the bridge for the overlay: joint
// geometry of the body (the head as one point, no face points) and a few
// workout texts. No DOM here; stream-publisher.js gathers the inputs.
import { current, stageName } from '../workouts/session-state.js';

export const POSE_FRESH_MS = 500; // an older smoothed pose is no pose
export const HEAD_MIN_VISIBILITY = 0.24;
export const DEFAULT_ASPECT = 16 / 9;
const NEXT_ITEMS = 4;

const finite = (n) => typeof n === 'number' && Number.isFinite(n);
const round4 = (n) => Math.round(n * 1e4) / 1e4;

// One display point as a joint {x, y, v}, or null when it is missing or its
// position is not a finite number. A point without visibility counts as seen.
export function toJoint(point) {
  if (!point || !finite(point.x) || !finite(point.y)) return null;
  const seen = point.visibility ?? 1;
  const v = finite(seen) ? Math.min(1, Math.max(0, seen)) : 0;
  return { x: round4(point.x), y: round4(point.y), v };
}

// The head: between the ears when both are seen well, else the nose.
export function headJoint(points) {
  const left = toJoint(points[7]);
  const right = toJoint(points[8]);
  if (left && right && left.v > HEAD_MIN_VISIBILITY && right.v > HEAD_MIN_VISIBILITY) {
    return { x: round4((left.x + right.x) / 2), y: round4((left.y + right.y) / 2), v: Math.min(left.v, right.v) };
  }
  const nose = toJoint(points[0]);
  return nose && nose.v > HEAD_MIN_VISIBILITY ? nose : null;
}

// 33 joints: body points 11 to 32, the head at 0, the rest of the face null.
export function jointsFrom(points) {
  if (!Array.isArray(points)) return null;
  const joints = new Array(33).fill(null);
  for (let i = 11; i < 33; i++) joints[i] = toJoint(points[i]);
  joints[0] = headJoint(points);
  return joints;
}

// The workout texts of a session: stage, exercise, the counter's text and
// up to four following plan entries.
export function workoutTexts(session, repsText) {
  const entry = current(session);
  if (!session || !entry) return { phase: '', exercise: '', reps: '', next: [] };
  const next = session.plan
    .slice(session.index + 1, session.index + 1 + NEXT_ITEMS)
    .map((e) => ({ name: e.item.name, target: e.item.target }));
  return { phase: stageName(entry, session), exercise: entry.item.name, reps: String(repsText ?? ''), next };
}

// The snapshot. Inputs: camera (the camera is on), poseAge (ms since
// the smoother's last update, or null), points (the smoother's sample for
// now), mirror, width/height (the camera video's size), bpm (already
// checked for freshness), session and repsText.
export function snapshotFrom({ camera, poseAge, points, mirror, width, height, bpm, session, repsText }) {
  const posed = Boolean(camera) && finite(poseAge) && poseAge >= 0 && poseAge < POSE_FRESH_MS;
  const aspect = finite(width) && finite(height) && width > 0 && height > 0 ? width / height : DEFAULT_ASPECT;
  return {
    camera: Boolean(camera),
    mirror: Boolean(mirror),
    aspect,
    joints: posed ? jointsFrom(points) : null,
    bpm: finite(bpm) && bpm > 0 ? Math.round(bpm) : 0, // the bridge takes whole numbers only
    ...workoutTexts(session, repsText),
  };
}

// What the page sends when sharing stops: nothing to show.
export const finalSnapshot = () => ({
  camera: false,
  mirror: false,
  aspect: DEFAULT_ASPECT,
  joints: null,
  bpm: 0,
  phase: '',
  exercise: '',
  reps: '',
  next: [],
});
