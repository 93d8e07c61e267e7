// The skeleton drawn over the real camera image once the user has revealed
// it: every detected bone and the main joints, in the canvas's pixel space.
// Made as a list of plain operations (Node tests read it) and painted with
// the avatar's painter.
import { avatarEdges, KEY_JOINTS } from './avatar-paint.js';

// The avatar's bones and the lines from the nose to the shoulders.
export const edges = Object.freeze([...avatarEdges, [0, 11], [0, 12]]);
const BONE = '#d5f85a';
const JOINT = '#f5ffdd';
const MIN_VISIBILITY = 0.35;

export function skeletonDrawList(landmarks, width, height) {
  if (!Array.isArray(landmarks)) return [];
  // A point without a visibility counts as fully visible.
  const at = (i) => {
    const p = landmarks[i];
    if (!p || !Number.isFinite(p.x) || !Number.isFinite(p.y)) return null;
    const visibility = Number.isFinite(p.visibility) ? p.visibility : 1;
    return visibility >= MIN_VISIBILITY ? { x: p.x * width, y: p.y * height } : null;
  };
  const ops = [];
  const lineWidth = Math.max(2, width / 240);
  for (const [a, b] of edges) {
    const from = at(a);
    const to = at(b);
    if (from && to) ops.push({ op: 'line', color: BONE, width: lineWidth, from, to });
  }
  const r = Math.max(3, width / 150);
  for (const i of KEY_JOINTS) {
    const p = at(i);
    if (p) ops.push({ op: 'dot', color: JOINT, x: p.x, y: p.y, r });
  }
  return ops;
}
