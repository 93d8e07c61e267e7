// The private avatar: a stick figure painted from the landmarks in the
// canvas's own pixel space (same place and scale as the camera image would
// have), in a fixed palette. No face landmark is drawn; the ears or the nose
// only place a featureless head circle. The drawing is first made as a list
// of plain operations (Node tests read it), then painted.

export const AVATAR_BACKGROUND = '#111617';
export const AVATAR_BONE = '#b5c4c0';
export const AVATAR_JOINT = '#d5f85a';
export const AVATAR_WAITING = '#a2abad';
export const WAITING_TEXT = 'Waiting for body tracking…';
// The waiting text's least size on screen, in CSS pixels.
export const WAITING_TEXT_PX = 15;

// The body's bones, joined by lines in both the avatar and the skeleton
// over the camera image.
export const avatarEdges = Object.freeze([
  [11, 12], [11, 13], [13, 15], [12, 14], [14, 16], [11, 23], [12, 24], [23, 24],
  [23, 25], [25, 27], [24, 26], [26, 28], [27, 31], [28, 32],
]);
// Shoulders, elbows, wrists, hips, knees and ankles.
export const KEY_JOINTS = Object.freeze([11, 12, 13, 14, 15, 16, 23, 24, 25, 26, 27, 28]);
// The avatar's dots: the key joints and the feet.
export const avatarJoints = Object.freeze([...KEY_JOINTS, 31, 32]);

const mid = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

// The operations that paint the avatar of these landmarks (or the waiting
// picture) over a width x height canvas. pixelsPerCss: canvas pixels per CSS
// pixel where the canvas is shown scaled, so that the waiting text stays
// readable in a small panel.
export function avatarDrawList(landmarks, width, height, { pixelsPerCss = 1 } = {}) {
  const ops = [{ op: 'fill', color: AVATAR_BACKGROUND, x: 0, y: 0, w: width, h: height }];
  const list = Array.isArray(landmarks) ? landmarks : null;
  const at = (i) => {
    const p = list?.[i];
    if (!p || !Number.isFinite(p.x) || !Number.isFinite(p.y)) return null;
    const visibility = p.visibility ?? 1;
    return visibility > 0.24 ? { x: p.x * width, y: p.y * height } : null;
  };
  const unit = Math.max(2, Math.min(width, height) / 160);
  const [ls, rs] = [at(11), at(12)];
  if (!ls && !rs) {
    const scale = Number.isFinite(pixelsPerCss) && pixelsPerCss > 0 ? pixelsPerCss : 1;
    const size = Math.max(WAITING_TEXT_PX * scale, 0.035 * height);
    ops.push({ op: 'text', text: WAITING_TEXT, color: AVATAR_WAITING, x: width / 2, y: height / 2, size, maxWidth: 0.92 * width });
    return ops;
  }
  const lineWidth = 1.3 * unit;
  for (const [a, b] of avatarEdges) {
    const pa = at(a);
    const pb = at(b);
    if (pa && pb) ops.push({ op: 'line', color: AVATAR_BONE, width: lineWidth, from: pa, to: pb });
  }
  const shoulders = ls && rs ? mid(ls, rs) : ls || rs;
  const [lh, rh] = [at(23), at(24)];
  const hips = lh && rh ? mid(lh, rh) : null;
  const torso = hips ? Math.hypot(shoulders.x - hips.x, shoulders.y - hips.y) : 0.23 * height;
  const radius = Math.min(0.085 * height, Math.max(0.018 * height, 0.23 * torso));
  const [le, re, nose] = [at(7), at(8), at(0)];
  let head = null;
  if (le && re) head = mid(le, re);
  else if (nose) head = nose;
  else if (hips) head = { x: shoulders.x + 0.4 * (shoulders.x - hips.x), y: shoulders.y + 0.4 * (shoulders.y - hips.y) };
  if (head) {
    // The neck stops at the head circle, never past the shoulders.
    const dx = shoulders.x - head.x;
    const dy = shoulders.y - head.y;
    const d = Math.hypot(dx, dy);
    const k = d > 0 ? Math.min(1, radius / d) : 0;
    ops.push({ op: 'line', color: AVATAR_BONE, width: lineWidth, from: shoulders, to: { x: head.x + dx * k, y: head.y + dy * k } });
    ops.push({ op: 'head', fill: AVATAR_BACKGROUND, stroke: AVATAR_JOINT, width: lineWidth, x: head.x, y: head.y, r: radius });
  }
  for (const i of avatarJoints) {
    const p = at(i);
    if (p) ops.push({ op: 'dot', color: AVATAR_JOINT, x: p.x, y: p.y, r: 1.35 * unit });
  }
  return ops;
}

// mirrored: the canvas is flipped by style, so text is flipped back to stay
// readable (the figure itself stays as the camera would show it).
export function paintOps(context, ops, { mirrored = false } = {}) {
  for (const o of ops) {
    if (o.op === 'fill') {
      context.fillStyle = o.color;
      context.fillRect(o.x, o.y, o.w, o.h);
    } else if (o.op === 'text') {
      context.fillStyle = o.color;
      context.font = `${Math.round(o.size)}px system-ui, sans-serif`;
      context.textAlign = 'center';
      context.textBaseline = 'middle';
      if (mirrored) {
        context.save();
        context.translate(o.x, o.y);
        context.scale(-1, 1);
        context.fillText(o.text, 0, 0, o.maxWidth);
        context.restore();
      } else {
        context.fillText(o.text, o.x, o.y, o.maxWidth);
      }
    } else if (o.op === 'line') {
      context.strokeStyle = o.color;
      context.lineWidth = o.width;
      context.lineCap = 'round';
      context.lineJoin = 'round';
      context.beginPath();
      context.moveTo(o.from.x, o.from.y);
      context.lineTo(o.to.x, o.to.y);
      context.stroke();
    } else if (o.op === 'head') {
      context.beginPath();
      context.arc(o.x, o.y, o.r, 0, Math.PI * 2);
      context.fillStyle = o.fill;
      context.fill();
      context.strokeStyle = o.stroke;
      context.lineWidth = o.width;
      context.stroke();
    } else if (o.op === 'dot') {
      context.fillStyle = o.color;
      context.beginPath();
      context.arc(o.x, o.y, o.r, 0, Math.PI * 2);
      context.fill();
    }
  }
}

// Canvas pixels per CSS pixel of a canvas shown in the page (drawn to fit its
// box, as object-fit: contain does); 1 for a canvas that is not laid out.
function pixelsPerCss(canvas, width, height) {
  const w = canvas?.clientWidth;
  const h = canvas?.clientHeight;
  return w > 0 && h > 0 ? Math.max(width / w, height / h) : 1;
}

export function drawPrivateAvatar(context, landmarks, width, height, options) {
  if (!context || !(width > 0) || !(height > 0)) return;
  paintOps(context, avatarDrawList(landmarks, width, height, { pixelsPerCss: pixelsPerCss(context.canvas, width, height) }), options);
}
