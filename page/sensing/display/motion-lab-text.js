// The Motion Lab's texts, without the DOM: the metrics line, the running and
// fallback lines, and the copied metrics.
import { KEY_JOINTS } from './avatar-paint.js';

const ms = (v) => (Number.isFinite(v) ? `${Math.round(v)} ms` : '—');
const whole = (v) => Math.round(Number.isFinite(v) ? v : 0);

// Key joints of raw landmarks that are seen: visibility at least 0.35
// (missing counts as 0) and inside the frame.
export function keyJointsSeen(raw) {
  if (!Array.isArray(raw)) return 0;
  return KEY_JOINTS.filter((i) => {
    const p = raw[i];
    return p && Number.isFinite(p.x) && Number.isFinite(p.y) && (Number.isFinite(p.visibility) ? p.visibility : 0) >= 0.35 && p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
  }).length;
}

// m: the tracker's metrics record; raw: its fresh raw landmarks or null;
// rates: {pose, avatar} frames per second (0 while the camera is off).
export function labLines(m, raw, rates) {
  const backend = m.backend ?? 'Camera off';
  const delegate = m.delegate ?? '—';
  const model = m.model ?? '—';
  const metrics = `${backend} · ${model} · ${delegate} | ${whole(rates.pose)} inference FPS · ${whole(rates.avatar)} avatar FPS | Inference ${ms(m.inference)} · frame delivery ${ms(m.delivery)} | ${keyJointsSeen(raw)}/12 key joints visible · ${whole(m.misses)}/${whole(m.frames)} frames without a pose`;
  return {
    metrics,
    fallback: m.reason ? `Fallback diagnostics: ${m.reason}` : '',
    running: `Running: ${backend} · ${delegate}`,
    warning: String(backend).includes('compatibility'),
  };
}

export function labCopyText(m, rates) {
  return JSON.stringify(
    {
      backend: m.backend ?? 'Camera off',
      delegate: m.delegate ?? '—',
      model: m.model ?? '—',
      inferenceMs: Number.isFinite(m.inference) ? m.inference : null,
      deliveryMs: Number.isFinite(m.delivery) ? m.delivery : null,
      poseFps: whole(rates.pose),
      avatarFps: whole(rates.avatar),
      frames: whole(m.frames),
      missingPoseFrames: whole(m.misses),
      reason: m.reason ?? '',
    },
    null,
    2,
  );
}
