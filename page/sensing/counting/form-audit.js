// The texts of the tracking audit and the form cues, without the DOM. The
// audit counts the key joints the camera sees and names the joint groups
// the exercise still needs; the form cue reports one measured angle or the
// exercise's technique cue. Cues only report measurements: they never judge
// safety.

export const AUDIT_GROUPS = Object.freeze([
  ['Shoulders', [11, 12]],
  ['Elbows', [13, 14]],
  ['Wrists', [15, 16]],
  ['Hips', [23, 24]],
  ['Knees', [25, 26]],
  ['Ankles', [27, 28]],
]);

// The joint groups a motion kind needs, and how many joints of each count
// as shown.
export function requiredGroups(kind) {
  if (kind === 'circle') return { groups: ['Shoulders', 'Wrists'], need: 1 };
  if (kind === 'push' || kind === 'pike') return { groups: ['Shoulders', 'Elbows', 'Wrists', 'Hips'], need: 1 };
  if (kind === 'jack') return { groups: ['Shoulders', 'Wrists', 'Ankles'], need: 2 };
  return { groups: ['Shoulders', 'Hips', 'Knees', 'Ankles'], need: 1 };
}

const inFrame = (p) => p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;

function seenForAudit(p) {
  if (!p || !Number.isFinite(p.x) || !Number.isFinite(p.y)) return false;
  const visibility = p.visibility ?? 1;
  return visibility >= 0.35 && inFrame(p);
}

// The audit line for one result (landmarks may be null: no pose).
export function auditText(landmarks, kind, fps, width, height) {
  const list = Array.isArray(landmarks) ? landmarks : [];
  const seen = {};
  let total = 0;
  for (const [group, joints] of AUDIT_GROUPS) {
    seen[group] = joints.filter((i) => seenForAudit(list[i])).length;
    total += seen[group];
  }
  if (total === 0) return 'No body detected';
  const { groups, need } = requiredGroups(kind);
  const missing = AUDIT_GROUPS.map(([g]) => g).filter((g) => groups.includes(g) && seen[g] < need);
  const rate = Math.round(Number.isFinite(fps) ? fps : 0);
  return `${total}/12 key joints · ${rate} AI FPS · ${width}×${height} · ${missing.length ? `Show ${missing.join(', ')}` : 'Required joint groups visible'}`;
}

export const AUDIT_STALLED = 'Tracking stalled · no AI frame for over 1 second';
export const AUDIT_CAMERA_OFF = 'Camera off';
export const FORM_START = 'Form cues: follow the exercise demonstration.';
export const FORM_NO_BODY = 'Form cues: show your body and follow the demonstration.';
export const FORM_HIDDEN = 'Form cues: key joints not clearly visible.';

const clearlyVisible = (p) =>
  Boolean(p) && Number.isFinite(p.x) && Number.isFinite(p.y) && (Number.isFinite(p.visibility) ? p.visibility : 0) > 0.65 && inFrame(p);

// Angle at b in whole degrees, measured in pixels of the frame.
function degrees(a, b, c, width, height) {
  const ux = (a.x - b.x) * width;
  const uy = (a.y - b.y) * height;
  const vx = (c.x - b.x) * width;
  const vy = (c.y - b.y) * height;
  const lengths = Math.hypot(ux, uy) * Math.hypot(vx, vy) || 1;
  const cos = Math.min(1, Math.max(-1, (ux * vx + uy * vy) / lengths));
  return Math.round((Math.acos(cos) * 180) / Math.PI);
}

const ALIGNMENT = new Set(['Plank', 'Regular push-ups', 'Diamond push-ups']);

// The form cue line. exercise: { name, cue } of the current exercise, or
// null without a session.
export function formCue({ exercise, cameraOn, landmarks, width, height }) {
  if (!exercise || !cameraOn || !Array.isArray(landmarks) || landmarks.length < 33) return FORM_NO_BODY;
  const sides = [[11, 23, 27, 25], [12, 24, 28, 26]];
  const side = sides.find((ids) => ids.every((i) => clearlyVisible(landmarks[i])));
  if (!side) return FORM_HIDDEN;
  const [shoulder, hip, ankle, knee] = side.map((i) => landmarks[i]);
  const name = String(exercise.name ?? '');
  if (/squat/i.test(name)) return `Estimated knee bend: ${degrees(hip, knee, ankle, width, height)}° · follow your comfortable range.`;
  if (ALIGNMENT.has(name)) {
    const deg = degrees(shoulder, hip, ankle, width, height);
    return `Estimated shoulder–hip–ankle angle: ${deg}°${deg < 150 ? ' · check body alignment' : ' · aim for a straight line'}`;
  }
  return `Technique: ${exercise.cue || 'follow the demonstration'}`;
}
