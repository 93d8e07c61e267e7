// The learned-motion counter per pose result, without the DOM: teaching a
// pattern, counting with a stored one, and arm circles. The page glue
// (learn.js) hands in the exercise, the clock state and the sensitivity, and
// gets back whether the result was handled, the repetitions it saw (hits)
// plus the texts to show; the counting step (counting.js) decides where the
// repetitions go.
import {
  ARM_CIRCLES,
  armSettings,
  armStep,
  buildPattern,
  cycleStep,
  motionFeatures,
  newArmState,
  newCycle,
  usablePattern,
} from './learned-motion.js';

export const LEARN_LIMIT_MS = 45000;
export const LEARN_MAX_SAMPLES = 1800;
export const MSG = Object.freeze({
  cancelled: 'Calibration cancelled because exercise started.',
  timedOut: 'Calibration timed out. Try again.',
  noPattern: 'No clear repeated pattern found. Try again with 3 full reps and the same camera angle. Previous pattern unchanged.',
  removed: 'Personal pattern removed. Default tracking enabled.',
  sessionEnd: 'Calibration stopped at session end.',
  learning: 'Learning… perform 3 smooth repetitions, then press Save pattern or say Vent save calibration.',
  saved: (key) => `Pattern saved: ${key} · start exercise or test rep counting.`,
});

const two = (v) => v.toFixed(2);

export class MotionLearner {
  // patterns: the stored object from exercise name to pattern (kept as it
  // is, so entries this page cannot use survive the next write).
  constructor(patterns = {}) {
    this.learned = patterns;
    this.learn = { active: false, name: '', samples: [], started: 0 };
    this.learnedCycle = null;
    this.armCycle = null;
  }

  pattern(name) {
    return usablePattern(this.learned[name]);
  }

  // Every motion reset drops both counting cycles.
  dropCycles() {
    this.learnedCycle = null;
    this.armCycle = null;
  }

  // A result without a pose: cycles survive short gaps only.
  dropStale(now) {
    if (this.learnedCycle && now - this.learnedCycle.seen > 500) this.learnedCycle = null;
    if (this.armCycle && this.armCycle.state.prev !== null && now - this.armCycle.state.prev > 400) this.armCycle = null;
  }

  get learning() {
    return this.learn.active;
  }

  startLearning(name, now) {
    this.learn = { active: true, name, samples: [], started: now };
  }

  stopLearning() {
    this.learn = { active: false, name: '', samples: [], started: 0 };
  }

  // Builds and stores the pattern from what was taught; learning ends
  // either way. Returns the pattern, or null (the old one stays).
  saveLearning(kind) {
    if (!this.learn.active) return null;
    const { name, samples } = this.learn;
    this.stopLearning();
    const pattern = buildPattern(samples, kind);
    if (pattern) this.learned[name] = pattern;
    return pattern;
  }

  removePattern(name) {
    this.stopLearning();
    delete this.learned[name];
  }

  // One pose result of a counted exercise (not burpees). ctx: kind,
  // landmarks, width, height, now, active (counting armed), name (current
  // exercise), clockRunning, sensitivity, count() (the count shown so far).
  // Returns { handled, hits, status, diagnostics, message }: hits are the
  // repetitions this result completed; texts are undefined when unchanged;
  // message is set when learning stopped (null = the default line of the
  // controls).
  onResult(ctx) {
    const out = { handled: false, hits: 0, status: undefined, diagnostics: undefined, message: undefined };
    if (this.learn.active && ctx.clockRunning) {
      this.stopLearning();
      out.message = MSG.cancelled;
    } else if (this.learn.active && this.learn.name !== ctx.name) {
      this.stopLearning();
      out.message = null;
    }
    const stored = this.pattern(ctx.name);
    if (!this.learn.active && !stored && ctx.kind !== 'circle') return out;
    out.handled = true;
    const features = motionFeatures(ctx.kind, ctx.landmarks, ctx.width, ctx.height);

    if (this.learn.active) {
      const elapsed = ctx.now - this.learn.started;
      if (elapsed > LEARN_LIMIT_MS) {
        this.stopLearning();
        out.message = MSG.timedOut;
        return out;
      }
      if (Object.keys(features).length && this.learn.samples.length < LEARN_MAX_SAMPLES) this.learn.samples.push({ t: ctx.now, f: features });
      out.diagnostics = `Learning pattern · ${this.learn.samples.length} usable frames · ${Math.floor(elapsed / 1000)} sec`;
      out.status = 'Learning movement';
      return out;
    }
    if (ctx.kind === 'circle') return this.armCircle(ctx, features, stored, out);

    const v = features[stored.key];
    if (!Number.isFinite(v)) {
      out.diagnostics = `Personal pattern: required joint hidden · ${stored.key}`;
      out.status = 'Partial body tracking';
      if (this.learnedCycle && ctx.now - this.learnedCycle.seen > 500) this.learnedCycle = null;
      return out;
    }
    if (!ctx.active) {
      this.learnedCycle = null;
      out.diagnostics = 'Personal pattern ready · start exercise or test';
      return out;
    }
    let cycle = this.learnedCycle;
    if (!cycle || cycle.name !== ctx.name || ctx.now - cycle.seen > 500) cycle = this.learnedCycle = { name: ctx.name, seen: ctx.now, ...newCycle() };
    cycle.seen = ctx.now;
    if (cycleStep(cycle, v, stored.lo, stored.hi, ctx.now, 260)) out.hits += 1;
    out.status = 'Personalized counting';
    out.diagnostics = `${stored.key} ${two(v)} · thresholds ${two(stored.lo)} / ${two(stored.hi)} · ${cycle.crossed ? 'Return to start' : 'Waiting for opposite position'}`;
    return out;
  }

  armCircle(ctx, features, stored, out) {
    if (!ctx.active) {
      this.armCycle = null;
      out.diagnostics = 'Arm circles ready · start exercise or test';
      return out;
    }
    const taught = stored && stored.version === 2 ? stored : null;
    const key = taught?.key ?? this.armCycle?.key ?? ['L wrist height', 'R wrist height'].find((k) => Number.isFinite(features[k]));
    if (!key || !Number.isFinite(features[key])) {
      out.status = 'Partial arm tracking';
      out.diagnostics = 'Keep the same wrist, shoulder and hip visible. No reps counted during tracking loss.';
      if (this.armCycle && this.armCycle.state.prev !== null && ctx.now - this.armCycle.state.prev > 400) this.armCycle = null;
      return out;
    }
    if (!this.armCycle || this.armCycle.key !== key) this.armCycle = { key, state: newArmState() };
    const { minMs, span: fixedSpan } = armSettings(ctx.sensitivity);
    const span = taught ? Math.max(0.14, Number.isFinite(taught.span) ? taught.span : 0) : fixedSpan;
    if (armStep(this.armCycle.state, features[key], ctx.now, span, minMs)) out.hits += 1;
    out.status = 'Arm circle counting';
    out.diagnostics = `${key} · ${this.armCycle.state.phase} · minimum excursion ${two(span)} · ${ctx.count() + out.hits} reps`;
    return out;
  }
}

export { ARM_CIRCLES };
