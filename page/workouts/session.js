// The session engine: opening and resuming a session, the exercise states
// (waiting, running, paused), finishing and skipping, the repetition count,
// the rest timer, automatic progression, the heart-rate samples and the end
// of a session. It is the only writer of the open session; voice, camera,
// keys and the training screen (training-screen.js) call its functions, and
// it tells them what changed through hooks. The record logic lives in
// session-state.js; which window may run the session is session-owner.js's
// business. It touches no DOM: what the screen does about a step (show the
// training screen, leave streaming mode, the takeover notice, the saved
// report and its alerts) the screens do on the hook the engine emits at
// that point.
import { emit, on } from '../shell/hooks.js';
import { isScreenVisible } from '../shell/screens.js';
import { KEYS, read, write } from '../shell/storage.js';
import { addSample } from '../sensing/devices/heart-rate-data.js';
import { bindCount, coach, setCountSource, setCoachCount } from './coach-count.js';
import { addRecord } from './history-store.js';
import { config, isTimed } from './plans.js';
import {
  activeTime,
  createSession,
  current,
  elapsed,
  exerciseResult,
  exerciseState,
  finishedRecord,
  newRest,
  resetRest,
  restRunning,
  restTime,
  resumeSession,
  stageName,
  startRest,
  stopRest as pauseRestTimer,
  storedCopy,
  targetReached,
  tickRest,
} from './session-state.js';
import { askOwner, claimedElsewhere, claimSession, initOwnerPresence, keepClaim, onClaimChange, ownerUnasked, releaseSession, takenOver } from './session-owner.js';

let session = null; // the open session, or null
export const rest = newRest();
let restSeconds = 60; // the rest length chosen on the training screen or asked for by voice
const auto = { poseAuto: false, timedAuto: false };
const AUTO_KEYS = { poseAuto: KEYS.poseAuto, timedAuto: KEYS.timedAuto };

export const getSession = () => session;
export const currentEntry = () => current(session);
export const sessionElapsed = () => (session ? elapsed(session, Date.now()) : 0);
export const sessionActiveTime = () => (session ? activeTime(session, Date.now()) : 0);
export const sessionRestTime = () => (session ? restTime(session, Date.now()) : 0);
export const isRunning = () => Boolean(session?.activeSince);
// Automatic finishing: by the camera at the target (poseAuto), by the timer
// for timed exercises (timedAuto). Changed with setAutoSetting.
export const autoSettings = auto;
export const restLength = () => restSeconds;
export { stageName };

// An unfinished session is stored (even one that cannot be resumed).
export const sessionStored = () => read(KEYS.active, null) !== null;

// The training screen's status line says what the engine just did.
const status = (text) => emit('session-status', { text });
const restChanged = () => emit('rest-changed', { running: restRunning(rest), seconds: restSeconds });

// Writes the stored copy; the periodic save (stamp) is also this window's
// sign of life to the others (session-owner.js). Once another window has
// taken the session over, nothing is written: the operation under way ends
// on the copy in memory, then the session closes here.
export function persist(stamp = false) {
  if (!session) return false;
  const now = Date.now();
  if (!keepClaim(now)) {
    const lost = session;
    queueMicrotask(() => session === lost && leaveSession());
    return false;
  }
  if (stamp) session.lastSaved = now;
  return write(KEYS.active, storedCopy(session));
}

// Another studio window holds the session, so none can be opened here.
export const sessionElsewhere = () => session === null && claimedElsewhere();

// Opens the session: resumes a valid stored one, else creates one unless
// allowCreate is false. True when a session is open afterwards. While
// another studio window runs the session, it stays there: this window
// offers to take it over instead. When that window has not been asked
// lately whether it still lives, it is asked first, and the opening
// follows its answer (or its silence): 'asking' is returned then.
export function startSession(allowCreate) {
  const opening = session === null;
  // Read afresh: other windows may have changed or ended it since.
  const saved = opening ? read(KEYS.active, null) : null;
  if (opening && claimedElsewhere()) {
    if (ownerUnasked()) {
      askOwner().then(() => session === null && startSession(allowCreate));
      return 'asking';
    }
    emit('session-elsewhere', { takenOver: false });
    return false;
  }
  const before = session !== null || saved !== null;
  let created = false;
  if (!session && saved !== null) session = resumeSession(saved);
  if (!session) {
    if (!allowCreate) return false;
    session = createSession(config, Date.now());
    created = true;
    // A rest left paused in an earlier session does not carry over.
    resetRestTimer();
  }
  if (opening) claimSession();
  emit('session-opening', {});
  bindExercise();
  persist();
  emit('session-opened', { created, announce: created && !before });
  tick();
  if (!session.activeSince) status('Session clock running · say Vent, start exercise when ready.');
  return true;
}

// Binds the count to the current exercise and tells the other parts when
// the exercise changed.
function bindExercise() {
  const id = session ? `${session.id}:${session.index}` : null;
  if (bindCount(id, session?.coachCount)) emit('exercise-changed', { index: session?.index ?? null, entry: currentEntry() });
}

// The engine's clock step: a rest that ran out, a timed target reached.
function tick() {
  const now = Date.now();
  if (tickRest(rest, now)) {
    restChanged();
    if (session) status('Rest complete — resume or start when ready.');
  }
  if (session && !restRunning(rest) && targetReached(session, now)) status('Target reached — finish when ready.');
}

export function stopRest() {
  if (pauseRestTimer(rest, Date.now())) restChanged();
}

// The status line's note when the stored copy could not be written.
const NOT_KEPT = 'not saved: browser storage is unavailable.';

const restLengthMs = () => restSeconds * 1000;

export function startExercise() {
  if (!session || session.activeSince) return;
  stopRest();
  session.activeSince = Date.now();
  status('Exercise in progress');
  persist();
  emit('exercise-started', { index: session.index, entry: currentEntry() });
}

export function pauseExercise() {
  if (!session?.activeSince) return false;
  session.acc = activeTime(session, Date.now());
  session.activeSince = 0;
  persist();
  emit('exercise-paused', { index: session.index });
  return true;
}

// The pause button and voice: pause and say so.
export function pauseWithStatus() {
  if (pauseExercise()) status('Paused — active timer stopped');
}

// Records the current exercise as "Finished" or "Skipped" and moves on.
// thenRest: a rest follows at once, so automatic next does not start the
// next exercise (the rest would pause it with a few ms on its clock).
export function advance(resultStatus, { thenRest = false } = {}) {
  if (!session) return;
  if (resultStatus === 'Finished' && exerciseState(session) === 'waiting') return;
  const now = Date.now();
  const from = session.index;
  session.records.push(exerciseResult(session, { status: resultStatus, ms: activeTime(session, now), reps: coach.count, source: coach.source }));
  session.coachCount = 0;
  session.index += 1;
  session.acc = 0;
  session.activeSince = 0;
  stopRest();
  if (session.index >= session.plan.length) {
    saveSession();
    return;
  }
  if (config.autoNext && resultStatus === 'Finished' && !thenRest) session.activeSince = now;
  const kept = persist();
  bindExercise();
  emit('exercise-advanced', { status: resultStatus, from, index: session.index, entry: currentEntry() });
  if (!kept) status(`${resultStatus === 'Finished' ? 'Exercise finished' : 'Exercise skipped'} · ${NOT_KEPT}`);
  else if (resultStatus === 'Finished') status(session.activeSince ? 'Exercise saved · next timer running.' : 'Exercise saved. Rest or start next when ready.');
  else status('Exercise skipped.');
}

// The finish button.
export function finishExercise() {
  setCountSource('manual');
  advance('Finished');
}

// Finishing on behalf of the camera, the voice or the timer needs the
// training screen in view and an exercise that has run. thenRest (voice
// "finish and rest"): a rest of the chosen length follows while the session
// goes on.
export function finishHandsFree(source, { thenRest = false } = {}) {
  if (!session || !isScreenVisible('session') || exerciseState(session) === 'waiting') return;
  setCountSource(source);
  advance('Finished', { thenRest });
  if (thenRest && session) beginRest(null);
}

// Skipping: the result records who skipped ("manual" for the button), not
// who counted the last repetition.
export function skipExercise(source) {
  if (!session) return;
  setCountSource(source);
  advance('Skipped');
}

export function addRep(delta = 1, source = 'manual') {
  const entry = currentEntry();
  if (!entry || isTimed(entry.item) || !session.activeSince) return;
  const key = `${session.id}:${session.index}`;
  const before = coach.count;
  const count = setCoachCount(Math.max(0, before + delta), source);
  session.coachCount = count;
  persist();
  // An automatic finish moves on to the next exercise and its count; the
  // hook still tells of this exercise's.
  if (delta > 0 && source === 'camera' && auto.poseAuto && count >= entry.item.value) finishHandsFree('camera');
  emit('count-changed', { key, index: Number(key.split(':').pop()), before, count, delta, source, target: entry.item.value });
}

// Sets the count of a repetition exercise to n (voice: "set reps to 10").
export function setCount(n, source) {
  const entry = currentEntry();
  if (!entry || isTimed(entry.item) || !Number.isFinite(n)) return;
  const key = `${session.id}:${session.index}`;
  const before = coach.count;
  session.coachCount = setCoachCount(n, source);
  persist();
  emit('count-changed', { key, index: session.index, before, count: n, delta: n - before, source, target: entry.item.value, set: true });
}

// A heart-rate reading taken now, kept in the open session by the sampling
// rule (heart-rate-data.js) with the exercise it belongs to.
export function addHeartRateSample(bpm, now) {
  if (!session) return false;
  if (!Array.isArray(session.hrSamples)) session.hrSamples = [];
  return addSample(session.hrSamples, { time: now, bpm, index: session.index, active: isRunning() });
}

// The rest button: pauses a running rest, else pauses the exercise and starts one.
export function toggleRest() {
  if (restRunning(rest)) {
    stopRest();
    return;
  }
  pauseExercise();
  startRest(rest, Date.now(), restLengthMs());
  restChanged();
  if (session) status('Resting — exercise timer paused');
  tick();
}

export function resetRestTimer() {
  resetRest(rest, restLengthMs());
  restChanged();
  tick();
}

// A new rest length (the training screen's choice): the rest starts afresh.
export function setRestLength(seconds) {
  restSeconds = seconds;
  resetRestTimer();
}

// A rest of n seconds (or of the chosen length when n is null), asked for
// by voice.
export function beginRest(n = null) {
  if (!session) return;
  pauseExercise();
  if (n !== null && n !== undefined) restSeconds = Number(n);
  resetRest(rest, restLengthMs());
  toggleRest();
  emit('rest-started', { seconds: restLengthMs() / 1000, byVoice: true });
}

// An automatic finishing setting, stored; false when the write failed.
export function setAutoSetting(field, on) {
  auto[field] = on;
  return write(AUTO_KEYS[field], on);
}

// Closes the open session in this window: the rest and the counter go with
// it. Stored data is the caller's business.
function closeSession() {
  session = null;
  stopRest();
  bindExercise();
}

// Another window took the session over: it closes here without writing
// anything, and this window says so and offers to take it back.
function leaveSession() {
  if (!session) return;
  const shown = isScreenVisible('session');
  emit('session-closing', {});
  closeSession();
  emit('session-ended', { record: null });
  emit('session-elsewhere', { takenOver: true, shown });
}

// "Take over here": claims the session for this window and opens it.
export function takeOverSession() {
  if (session) return;
  claimSession();
  startSession(true);
}

// Ends the session and stores its record in the history; session-saved
// tells how that went ('saved', 'pending', 'failed', 'duplicate').
export async function saveSession() {
  if (!session) return;
  if (takenOver()) {
    leaveSession();
    return;
  }
  emit('session-closing', {});
  pauseExercise();
  const now = Date.now();
  if (session.acc > 0) {
    session.records.push(exerciseResult(session, { status: 'Partial', ms: session.acc, reps: coach.count, source: 'manual' }));
    session.acc = 0;
  }
  const record = finishedRecord(session, now);
  const copy = storedCopy(session);
  write(KEYS.active, null);
  releaseSession();
  closeSession();
  emit('session-ended', { record });
  // "duplicate": another window saved this session first; its record stays.
  const outcome = await addRecord(record);
  // Kept in this window only: the stored copy goes back, so a reload still
  // offers the session (its write just freed the room it takes).
  if (outcome === 'failed') write(KEYS.active, copy);
  emit('session-saved', { record, outcome });
}

// The window is going away: it gives its claim up, so the session can be
// resumed at once in another window or after a reload.
export function windowLeaving() {
  if (!session) return;
  persist(true);
  releaseSession();
}

// The window came back from the back/forward cache with the session open.
export const windowReturned = () => persist();

// hidden: whether this window is hidden now (the owner's answer to the
// other windows' question says so).
export function initSession({ hidden }) {
  for (const field of Object.keys(auto)) auto[field] = read(AUTO_KEYS[field], false) === true;
  on('navigate', ({ page }) => {
    if (page !== 'session' && session) pauseExercise();
  });

  setInterval(tick, 100);
  setInterval(() => {
    if (session) persist(true);
  }, 1000);
  setInterval(() => {
    if (auto.timedAuto && session && isScreenVisible('session') && targetReached(session, Date.now())) finishHandsFree('timer');
  }, 250);
  onClaimChange(() => {
    if (session && !keepClaim()) leaveSession();
  });
  // A record kept only in this window reached the history: the stored copy
  // it was ended from is done with.
  on('history-saved', ({ ids }) => {
    if (!session && ids.includes(read(KEYS.active, null)?.id)) write(KEYS.active, null);
  });
  initOwnerPresence({ holds: () => session !== null, hidden });
  tick();
}
