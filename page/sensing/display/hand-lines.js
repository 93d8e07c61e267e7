// The hands drawn at the avatar's wrists, without the DOM: a detected hand
// (21 points) moved onto the nearest pose wrist while the hand data is
// recent, else short lines from the wrist to the pose's own finger points.

export const handEdges = Object.freeze([
  [0, 1], [1, 2], [2, 3], [3, 4], [0, 5], [5, 6], [6, 7], [7, 8], [5, 9], [9, 10], [10, 11],
  [11, 12], [9, 13], [13, 14], [14, 15], [15, 16], [13, 17], [0, 17], [17, 18], [18, 19], [19, 20],
]);

// Wrist, pinky, index and thumb of the left arm, then the right.
const ARMS = [[15, 17, 19, 21], [16, 18, 20, 22]];
const HAND_FRESH_MS = 240;

const visible = (p) => Boolean(p) && Number.isFinite(p.x) && Number.isFinite(p.y) && (Number.isFinite(p.visibility) ? p.visibility : 1) > 0.24;

// Line segments [x1, y1, x2, y2] in pixels. points: the 33 display points;
// hands: the last detected hands (each 21 points, normalised), taken at
// handTime.
export function handSegments(points, hands, handTime, time, width, height) {
  const out = [];
  if (!Array.isArray(points)) return out;
  const size = Math.min(width, height);
  const recent = Array.isArray(hands) && time - handTime < HAND_FRESH_MS ? hands.filter((h) => Array.isArray(h) && h.length === 21 && h.every((p) => p && Number.isFinite(p.x) && Number.isFinite(p.y))) : [];
  const taken = new Set();
  for (const [w, ...fingers] of ARMS) {
    const wrist = points[w];
    if (!visible(wrist)) continue;
    const wx = wrist.x * width;
    const wy = wrist.y * height;
    let best = -1;
    let bestDistance = Infinity;
    recent.forEach((hand, i) => {
      if (taken.has(i)) return;
      const d = Math.hypot(hand[0].x * width - wx, hand[0].y * height - wy);
      if (d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    });
    if (best >= 0 && bestDistance < 0.075 * size) {
      taken.add(best);
      const hand = recent[best];
      const dx = wx - hand[0].x * width;
      const dy = wy - hand[0].y * height;
      for (const [a, b] of handEdges) out.push([hand[a].x * width + dx, hand[a].y * height + dy, hand[b].x * width + dx, hand[b].y * height + dy]);
      continue;
    }
    for (const f of fingers) {
      const p = points[f];
      if (!visible(p)) continue;
      const fx = p.x * width;
      const fy = p.y * height;
      if (Math.hypot(fx - wx, fy - wy) <= 0.19 * size) out.push([wx, wy, fx, fy]);
    }
  }
  return out;
}
