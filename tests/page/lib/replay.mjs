// Replays a recorded landmark sequence through the studio page's real
// per-result flow: a session on the named exercise, the exercise running,
// each result handed to the flow at its own time, exactly as the camera
// loop hands over the tracker's results (the recording takes the engine's
// place). Used by scripts/replay-landmarks, the synthetic counting suite
// and the benchmark.
//
// Sequence format (one JSON file each):
//   {"exercise": "Squats", "sensitivity": "normal", "width": 640, "height": 480,
//    "frames": [{"t": ms, "landmarks": [33 × {x, y, z, visibility}] or null,
//                "worldLandmarks": [33 × {x, y, z, visibility}] (optional: the engine's metric 3-D points)}, ...]}

const SENSITIVITIES = ['normal', 'high', 'strict'];

/** The problem with a parsed sequence, or null when it can be replayed. */
export function sequenceProblem(seq) {
  if (!seq || typeof seq !== 'object' || Array.isArray(seq)) return 'not a JSON object';
  if (typeof seq.exercise !== 'string' || !seq.exercise) return '"exercise" must be an exercise name';
  if (seq.sensitivity !== undefined && !SENSITIVITIES.includes(seq.sensitivity)) return `"sensitivity" must be one of ${SENSITIVITIES.join(', ')}`;
  for (const field of ['width', 'height']) {
    if (seq[field] !== undefined && !(Number.isFinite(seq[field]) && seq[field] > 0)) return `"${field}" must be a positive number`;
  }
  if (!Array.isArray(seq.frames)) return '"frames" must be a list';
  const bad = seq.frames.findIndex((f) => !f || typeof f !== 'object' || !Number.isFinite(f.t));
  if (bad >= 0) return `frame ${bad} has no numeric "t"`;
  const badWorld = seq.frames.findIndex((f) => f.worldLandmarks != null && !Array.isArray(f.worldLandmarks));
  if (badWorld >= 0) return `frame ${badWorld}: "worldLandmarks" must be a list`;
  return null;
}

// Runs in the page.
async function replayHere({ seq, timings }) {
  const studio = window.kinoventStudio;
  const engine = studio.session;
  // A new session for every replay, so one page can replay many sequences.
  if (engine.getSession()) engine.saveSession();
  engine.startSession(true);
  for (let guard = 0; engine.currentEntry() && engine.currentEntry().item.name !== seq.exercise && guard < 500; guard++) engine.advance('Skipped');
  if (engine.currentEntry()?.item.name !== seq.exercise) return { error: `exercise not in the plan: ${seq.exercise}` };
  const select = document.getElementById('repSensitivity');
  select.value = seq.sensitivity ?? 'normal';
  select.dispatchEvent(new Event('change'));
  engine.startExercise();
  const { handlePose, counting } = studio.camera;
  const width = seq.width ?? 640;
  const height = seq.height ?? 480;
  // Result times keep going forward from one replay to the next in a page,
  // as the camera's do.
  const base = (window.replayEnd ?? 0) + 1000;
  window.replayEnd = base + (seq.frames.at(-1)?.t ?? 0);
  const spent = [];
  for (const frame of seq.frames) {
    const result = { poseLandmarks: frame.landmarks ?? null, poseWorldLandmarks: frame.worldLandmarks ?? null };
    const started = timings ? performance.now() : 0;
    handlePose(result, width, height, base + frame.t);
    if (timings) spent.push(performance.now() - started);
  }
  return { reps: counting.coach.count, exercise: engine.currentEntry()?.item.name ?? null, spent };
}

/**
 * Replays one sequence in a studio page, in a session of its own.
 * @param {import('playwright-core').Page} page a studio page
 * @returns {Promise<{reps:number, spent:number[]}>} repetitions counted (and per-result times in ms with timings)
 */
export async function replayInPage(page, seq, { timings = false } = {}) {
  const out = await page.evaluate(replayHere, { seq, timings });
  if (out.error) throw new Error(out.error);
  return out;
}
