// Heart-rate figures without the DOM: the measurement parser, the sampling
// rule for the open session, the summary kept in the history, freshness,
// the share of the personal maximum and its training zone.

export const FRESH_MS = 7000; // a reading older than this is not shown
export const SAMPLE_EVERY_MS = 2000; // at most one session sample per 2 s
export const MAX_SAMPLES = 30000;

const valid = (bpm) => Number.isFinite(bpm) && bpm > 0 && bpm < 260;

// Beats per minute from a Heart Rate Measurement value (a byte view), or
// null. Flag bit 0 picks a 16-bit little-endian value over a single byte; a
// value too short for its format, 0 and anything from 260 on give null.
// The other flags and the fields after the value are not needed here.
export function studioParseHR(value) {
  if (!value || typeof value.getUint8 !== 'function' || !(value.byteLength >= 2)) return null;
  const wide = (value.getUint8(0) & 1) === 1;
  if (wide && value.byteLength < 3) return null;
  const bpm = wide ? value.getUint16(1, true) : value.getUint8(1);
  return valid(bpm) ? bpm : null;
}

// Average (rounded), maximum, minimum and count of the valid readings of a
// list of samples; null when there are none.
export function studioHrSummary(samples) {
  const values = (Array.isArray(samples) ? samples : []).map((s) => Number(s?.bpm)).filter(valid);
  if (!values.length) return null;
  return {
    average: Math.round(values.reduce((a, b) => a + b, 0) / values.length),
    max: Math.max(...values),
    min: Math.min(...values),
    samples: values.length,
  };
}

export const isFresh = (bpm, at, now) => bpm > 0 && now - at < FRESH_MS;

// Adds a sample to the session's list when the last one is at least 2 s
// old, dropping the oldest beyond the limit. True when one was added.
export function addSample(list, sample) {
  const last = list[list.length - 1];
  if (last && sample.time - Number(last.time) < SAMPLE_EVERY_MS) return false;
  list.push(sample);
  while (list.length > MAX_SAMPLES) list.shift();
  return true;
}

// The personal maximum as a number, or null unless it is from 80 to 240.
export function personalMax(maxHR) {
  if (maxHR === '' || maxHR === null || maxHR === undefined || typeof maxHR === 'boolean') return null;
  const n = Number(maxHR);
  return Number.isFinite(n) && n >= 80 && n <= 240 ? n : null;
}

// Percent of the personal maximum, or null without a usable maximum.
export function hrRatio(bpm, maxHR) {
  const max = personalMax(maxHR);
  return max === null || !(bpm > 0) ? null : Math.round((bpm / max) * 100);
}

export function hrZone(ratio) {
  if (ratio < 50) return 'below zone 1';
  if (ratio < 60) return 'zone 1';
  if (ratio < 70) return 'zone 2';
  if (ratio < 80) return 'zone 3';
  if (ratio < 90) return 'zone 4';
  return 'zone 5';
}

// The live panel's information line.
//   fresh: a fresh reading is shown; connected: the GATT server is connected;
//   summary: the open session's summary, or null.
export function liveHrInfo({ fresh, bpm, name, maxHR, connected, summary }) {
  if (!fresh) return connected ? 'Connected · waiting for reading' : 'Heart rate monitor disconnected';
  let text = name || 'Bluetooth monitor';
  const ratio = hrRatio(bpm, maxHR);
  if (ratio !== null) text += ` · ${ratio}% of personal max · ${hrZone(ratio)}`;
  if (summary) text += ` · avg ${summary.average} / peak ${summary.max}`;
  return text;
}
