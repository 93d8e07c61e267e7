// The person's own range of motion for the up/down kinds. The fixed
// thresholds of rep-state.js assume a side view and a textbook depth; seen
// from the front, or by a person who moves less far, the measure swings
// through a narrower band and never crosses them. This record follows the
// measure (lightly smoothed), keeps the extremes of each half-cycle and
// derives thresholds from them: a descent of a good part of the last range,
// and a return most of the way back, each at least a minimum amplitude, so
// that noise never counts. The state given is "down" or "up" by the looser
// of these and the fixed thresholds. Pure and DOM-free; the counting step
// owns the record (motion.range).

// The smallest swing that can count, per kind at "normal" (shoulder widths
// of the feet's spread for jacks, degrees of the knee or elbow, share of the
// vertical for sit-ups), and per sensitivity a
// factor on it and the share of the range a descent and a return must cover.
const AMPLITUDE = Object.freeze({ jack: 0.4, squat: 22, lunge: 22, push: 28, pike: 28, sit: 0.3 });
// Once a full cycle has counted, the smallest swing follows the person's own
// range instead: this share of it, never less than half the fixed amplitude
// nor than JITTER_SWING times the measure's jitter from one result to the
// next. A squat filmed from the front swings the knee in the picture 20° to
// 30°, and people who tire move less far; noisy tracking, which may
// complete a cycle, keeps its own swings out.
const OWN_AMPLITUDE = Object.freeze({ jack: 0.5, squat: 0.5, lunge: 0.5 });
const JITTER_SWING = 4;
const BY_SENSITIVITY = Object.freeze({
  normal: Object.freeze({ amplitude: 1, descent: 0.5, rise: 0.6 }),
  high: Object.freeze({ amplitude: 0.75, descent: 0.4, rise: 0.5 }),
  strict: Object.freeze({ amplitude: 1.4, descent: 0.7, rise: 0.8 }),
});
// Sit-ups keep their thresholds at every sensitivity.
const settingsFor = (kind, sensitivity) => (kind === 'sit' ? BY_SENSITIVITY.normal : BY_SENSITIVITY[sensitivity] ?? BY_SENSITIVITY.normal);

// The measure is the median of the values of the last SMOOTH_MS: one
// outlying result never moves it, and at low result rates it is the value.
const SMOOTH_MS = 120;

/** A fresh range record: no phase, nothing learned. */
export const newRange = () => ({
  phase: '', // '', "up" or "down": the half-cycle the measure is in
  peak: -Infinity, // highest measure since the phase began (or since the start)
  trough: Infinity, // lowest measure since the phase began (or since the start)
  top: null, // the peak the current descent started from
  bottom: null, // the trough the current rise started from
  span: 0, // top − bottom of the last full cycle
  jitter: 0, // the measure's mean change from one result to the next (followed slowly)
  last: null, // the last measure, unsmoothed
  recent: [], // [time, value] of the last SMOOTH_MS
  side: null, // the side measured ("L" or "R"), kept while it stays about as visible as the other
});

/** Forgets the phase after a pause or a long loss; the person's range stays. */
export function restartRange(r) {
  Object.assign(r, newRange(), { span: r.span, jitter: r.jitter });
}

function smoothed(r, value, now) {
  r.recent.push([now, value]);
  while (r.recent.length > 1 && now - r.recent[0][0] > SMOOTH_MS) r.recent.shift();
  const values = r.recent.map((e) => e[1]).sort((a, b) => a - b);
  const mid = values.length >> 1;
  return values.length % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The smallest swing that counts: the fixed amplitude, or for the kinds of
// OWN_AMPLITUDE a share of the person's last full cycle when that is
// smaller, within the bounds said there.
function amplitudeFor(r, kind) {
  const fixed = AMPLITUDE[kind];
  const share = OWN_AMPLITUDE[kind];
  if (!share || !(r.span > 0)) return fixed;
  return Math.min(fixed, Math.max(fixed / 2, share * r.span, JITTER_SWING * r.jitter));
}

/**
 * One result's state from the measure of `measureState` (rep-state.js).
 * @param {object} r the range record, changed in place
 * @param {string} kind one of the range kinds
 * @param {{value:number, down:number, up:number, canDown:boolean, canUp:boolean, canRange?:boolean}} m the measure, fixed
 *   thresholds, conditions (`canRange` false: only the fixed threshold says "down")
 * @param {number} now ms
 * @param {string} [sensitivity]
 * @returns {''|'up'|'down'}
 */
export function rangeState(r, kind, m, now, sensitivity = 'normal') {
  const s = settingsFor(kind, sensitivity);
  if (r.last !== null) r.jitter += 0.05 * (Math.abs(m.value - r.last) - r.jitter);
  r.last = m.value;
  const amplitude = amplitudeFor(r, kind) * s.amplitude;
  const v = smoothed(r, m.value, now);
  if (r.phase !== 'down') r.peak = Math.max(r.peak, v);
  if (r.phase !== 'up') r.trough = Math.min(r.trough, v);
  const levels = rangeLevels(r, m, amplitude, s, kind);
  if (m.canDown && v < (m.canRange === false ? m.down : levels.down)) {
    if (r.phase !== 'down') {
      r.top = r.peak;
      r.trough = v;
      r.phase = 'down';
    }
    return 'down';
  }
  if (m.canUp && v > levels.up) {
    if (r.phase !== 'up') {
      if (r.phase === 'down') {
        r.bottom = r.trough;
        r.span = r.top - r.trough;
      }
      r.peak = v;
      r.phase = 'up';
    }
    return 'up';
  }
  return '';
}

/**
 * The thresholds in force: "down" below `down`, "up" above `up`. Down: the
 * fixed threshold, or a descent from the peak of at least the amplitude and
 * the given share of the last cycle's range, whichever comes first. Up: the
 * fixed threshold once the measure rose half the amplitude from its lowest,
 * or most of the way back to where the descent started, whichever comes first.
 */
export function rangeLevels(r, m, amplitude, s, kind) {
  const from = r.phase === 'down' ? r.top : r.peak;
  let down = Math.max(m.down, from - Math.max(amplitude, s.descent * r.span));
  // Back up by the person's own range near the fixed "down" threshold, the
  // measure must still fall half the amplitude before it is down again.
  if (r.phase === 'up') down = Math.min(down, r.peak - amplitude / 2);
  // Counting starts at rest, wherever the fixed threshold lies: until the
  // first full cycle, near the highest measure so far is up, and for
  // sit-ups, which rest lying, near the lowest so far is down.
  if (kind === 'sit' && r.bottom === null && r.phase !== 'up') down = Math.max(down, r.trough + amplitude / 2);
  if (r.phase === '' || (r.phase === 'up' && r.bottom === null)) {
    return { down, up: kind === 'sit' ? m.up : Math.min(m.up, r.peak - amplitude / 2) };
  }
  const low = r.phase === 'up' ? r.bottom : r.trough;
  const high = r.phase === 'up' ? low + r.span : r.top;
  const up = Math.min(Math.max(m.up, low + amplitude / 2), low + Math.max(amplitude, s.rise * (high - low)));
  return { down, up };
}
