// The session engine and the training screen: opening and resuming a
// session, the exercise states (waiting, running, paused), finishing and
// skipping, repetition counting, the rest timer, the clocks, automatic
// progression and the end of a session. The record logic lives in
// session-state.js; this module owns the live session and the DOM. Which
// window may run the session is session-owner.js's business.
import { emit, on } from '../shell/hooks.js';
import { studioNavigate } from '../shell/navigation.js';
import { isScreenVisible, screen } from '../shell/screens.js';
import { reportSave } from '../shell/save-notice.js';
import { connectSession } from '../shell/session-link.js';
import { onSingleClick } from '../shell/single-click.js';
import { KEYS, onOtherWindowChange, read, write } from '../shell/storage.js';
import { isStreaming, studioSetStream } from '../shell/stream.js';
import { $, el } from '../shell/util.js';
import { stages } from './catalogue.js';
import { bindCount, coach, counterView } from './coach-count.js';
import { dropDemo, makeDemo } from './demo.js';
import { addRecord } from './history-store.js';
import { selectReport, showHistory } from './history.js';
import { config, isTimed, saveConfig } from './plans.js';
import { showPreview } from './preview.js';
import {
  activeTime,
  clockView,
  controlsView,
  countdownText,
  createSession,
  current,
  elapsed,
  exerciseResult,
  exerciseState,
  finishedRecord,
  newRest,
  progress,
  queueGroups,
  resetRest,
  restRunning,
  restTime,
  resumeSession,
  stageLabel,
  stageName,
  stageSteps,
  startRest,
  stopRest as pauseRestTimer,
  storedCopy,
  targetReached,
  tickRest,
  upNext,
} from './session-state.js';
import { claimedElsewhere, claimSession, keepClaim, onClaimChange, releaseSession, takenOver } from './session-owner.js';
import { closeTakeoverNotice, initTakeoverNotice, OPEN_ELSEWHERE, showTakeoverNotice, TAKEN_OVER } from './takeover-notice.js';
import { renderLivePlanTime } from './wellness.js';
import './session.css';

let session = null; // the open session, or null
let saved = null; // the stored copy waiting to be resumed, read at load
let queueStage = 0; // the stage listed in the queue
let demo = null; // the large demonstration and the exercise it shows
let demoKey = null;
export const rest = newRest();
const auto = { poseAuto: false, timedAuto: false };

export const getSession = () => session;
export const currentEntry = () => current(session);
export const sessionElapsed = () => (session ? elapsed(session, Date.now()) : 0);
export const sessionActiveTime = () => (session ? activeTime(session, Date.now()) : 0);
export const sessionRestTime = () => (session ? restTime(session, Date.now()) : 0);
export const isRunning = () => Boolean(session?.activeSince);
export const autoSettings = auto;
export { stageName };

// An unfinished session is stored (even one that cannot be resumed).
export const sessionStored = () => read(KEYS.active, null) !== null;
const waitingToResume = () => saved !== null && resumeSession(saved) !== null;

function status(text) {
  $('sessionStatus').textContent = text;
}
// The session screen's status line, for the parts that report there.
export const setSessionStatus = status;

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
// offers to take it over instead.
export function startSession(allowCreate) {
  const opening = session === null;
  if (opening) {
    // Read afresh: other windows may have changed or ended it since.
    saved = read(KEYS.active, null);
    if (claimedElsewhere()) {
      showTakeoverNotice(OPEN_ELSEWHERE);
      return false;
    }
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
  saved = null;
  screen('session');
  renderSession();
  if (!session.activeSince) status('Session clock running · say Vent, start exercise when ready.');
  persist();
  emit('session-opened', { created, announce: created && !before });
  return true;
}

// Binds the counter to the exercise on screen and tells the other parts
// when the exercise changed.
function coachReset() {
  const id = session ? `${session.id}:${session.index}` : null;
  if (bindCount(id, session?.coachCount)) emit('exercise-changed', { index: session?.index ?? null, entry: currentEntry() });
  refreshCoach();
}

export function refreshCoach() {
  const entry = currentEntry();
  const view = counterView(entry?.item, session ? activeTime(session, Date.now()) : 0);
  $('repCount').textContent = view.repCount;
  $('repLabel').textContent = view.repLabel;
  $('coachHint').textContent = view.coachHint;
  $('repPlus').disabled = view.buttonsDisabled;
  $('repMinus').disabled = view.buttonsDisabled;
}

function renderSteps() {
  const host = $('stageSteps');
  host.replaceChildren();
  const at = currentEntry().si;
  for (const step of stageSteps(session)) {
    const button = el('button', null, 'stagestep');
    button.type = 'button';
    button.classList.toggle('current', step.si === at);
    button.classList.toggle('done', step.pct === 100);
    button.classList.toggle('selected', step.si === queueStage);
    const bar = el('div', null, 'progress');
    const fill = el('span');
    fill.style.width = `${step.pct}%`;
    bar.append(fill);
    button.append(
      el('span', `0${step.si + 1} ${step.name}${step.si === at ? ' · NOW' : ''}`, 'stepname'),
      el('strong', `${step.pct}%`),
      el('small', `${step.done}/${step.total} completed`),
      bar,
    );
    button.addEventListener('click', () => {
      queueStage = step.si;
      renderSteps();
      renderQueue();
    });
    host.append(button);
  }
}

function renderQueue() {
  const list = $('queue');
  $('queuePhase').textContent = stages[queueStage].name;
  list.replaceChildren();
  let now = null;
  for (const group of queueGroups(session, queueStage)) {
    list.append(el('p', group.heading, 'queuegroup'));
    for (const entry of group.entries) {
      const button = el('button', null, `queueitem ${entry.cls}`.trim());
      button.type = 'button';
      button.append(el('span', `${entry.mark}${entry.name}`), el('small', entry.target));
      button.addEventListener('click', () => showPreview(session.plan[entry.pos].item));
      list.append(button);
      if (entry.cls === 'now') now = button;
    }
  }
  if (now) list.scrollTop += now.getBoundingClientRect().top - list.getBoundingClientRect().top - 45;
}

function updateControls() {
  if (!session) return;
  const view = controlsView(session);
  $('startExercise').hidden = view.startHidden;
  $('startExercise').textContent = view.startText;
  $('finishExercise').disabled = view.finishDisabled;
  $('finishExercise').textContent = view.finishText;
  $('pauseExercise').hidden = !view.pauseShown;
  $('previousExercise').disabled = view.previousDisabled;
  $('timerNote').textContent = view.timerNote;
}

export function renderSession() {
  if (!session) return;
  const x = currentEntry();
  queueStage = x.si;
  $('stageLabel').textContent = stageLabel(x, session);
  $('sessionTitle').textContent = x.item.name;
  $('exerciseName').textContent = x.item.name;
  $('sessionSub').textContent = `Exercise ${session.index + 1} of ${session.plan.length}`;
  $('exerciseTarget').textContent = x.item.target;
  $('exerciseInstruction').textContent = x.item.desc;
  $('exerciseCue').textContent = x.item.cue;
  const p = progress(session);
  $('progressText').textContent = p.text;
  $('progressPct').textContent = `${p.pct}%`;
  $('progressFill').style.width = `${p.pct}%`;
  const next = upNext(session);
  $('upNext').replaceChildren(el('span', 'UP NEXT', 'eyebrow'), ' ', el('strong', next.name), next.rest);
  renderSteps();
  renderQueue();
  const key = `${session.id}:${session.index}`;
  if (key !== demoKey) {
    if (demo) dropDemo(demo);
    $('liveTools').replaceChildren();
    demo = makeDemo($('liveDemo'), x.item, $('liveTools'));
    demoKey = key;
  }
  status('');
  updateControls();
  tickClock();
  coachReset();
  renderLivePlanTime(session.config);
}

export function tickClock() {
  const now = Date.now();
  if (session && currentEntry()) {
    const view = clockView(session, config.continuous, now);
    for (const id of ['timerLabel', 'exerciseClock', 'secondaryTimerLabel', 'secondaryClock', 'sessionClock', 'restClock']) {
      $(id).textContent = view[id];
    }
  }
  if (tickRest(rest, now)) {
    $('restStart').textContent = 'Start rest';
    if (session) status('Rest complete — resume or start when ready.');
  }
  $('countdown').textContent = countdownText(rest);
  if (session && !restRunning(rest) && targetReached(session, now)) status('Target reached — finish when ready.');
}

export function stopRest() {
  if (pauseRestTimer(rest, Date.now())) $('restStart').textContent = 'Start rest';
}

// The status line's note when the stored copy could not be written.
const NOT_KEPT = 'not saved: browser storage is unavailable.';

const restLengthMs = () => Number($('restLength').value) * 1000;

export function startExercise() {
  if (!session || session.activeSince) return;
  stopRest();
  session.activeSince = Date.now();
  status('Exercise in progress');
  updateControls();
  persist();
  emit('exercise-started', { index: session.index, entry: currentEntry() });
}

export function pauseExercise() {
  if (!session?.activeSince) return false;
  session.acc = activeTime(session, Date.now());
  session.activeSince = 0;
  persist();
  updateControls();
  emit('exercise-paused', { index: session.index });
  return true;
}

// The pause button and voice: pause and say so.
export function pauseWithStatus() {
  if (pauseExercise()) status('Paused — active timer stopped');
}

// Records the current exercise as "Finished" or "Skipped" and moves on.
export function advance(resultStatus) {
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
  if (config.autoNext && resultStatus === 'Finished') session.activeSince = now;
  const kept = persist();
  renderSession();
  if (!kept) status(`${resultStatus === 'Finished' ? 'Exercise finished' : 'Exercise skipped'} · ${NOT_KEPT}`);
  else if (resultStatus === 'Finished') status(config.autoNext ? 'Exercise saved · next timer running.' : 'Exercise saved. Rest or start next when ready.');
  else status('Exercise skipped.');
  emit('exercise-advanced', { status: resultStatus, from, index: session.index, entry: currentEntry() });
}

// Finishing on behalf of the camera, the voice or the timer needs the
// training screen in view and an exercise that has run.
export function finishHandsFree(source) {
  if (!session || !isScreenVisible('session') || exerciseState(session) === 'waiting') return;
  coach.source = source;
  advance('Finished');
}

// Skipping on behalf of the voice.
export function skipExercise(source) {
  if (!session) return;
  coach.source = source;
  advance('Skipped');
}

export function addRep(delta = 1, source = 'manual') {
  const entry = currentEntry();
  if (!entry || isTimed(entry.item) || !session.activeSince) return;
  const key = `${session.id}:${session.index}`;
  const before = coach.count;
  coach.count = Math.max(0, before + delta);
  session.coachCount = coach.count;
  coach.source = source;
  persist();
  refreshCoach();
  if (delta > 0 && source === 'camera' && auto.poseAuto && coach.count >= entry.item.value) finishHandsFree('camera');
  emit('count-changed', { key, index: Number(key.split(':').pop()), before, count: coach.count, delta, source, target: entry.item.value });
}

// Sets the count of a repetition exercise to n (voice: "set reps to 10").
export function setCount(n, source) {
  const entry = currentEntry();
  if (!entry || isTimed(entry.item) || !Number.isFinite(n)) return;
  const key = `${session.id}:${session.index}`;
  const before = coach.count;
  coach.count = n;
  session.coachCount = n;
  coach.source = source;
  persist();
  refreshCoach();
  emit('count-changed', { key, index: session.index, before, count: n, delta: n - before, source, target: entry.item.value });
}

// The rest button: pauses a running rest, else pauses the exercise and starts one.
export function toggleRest() {
  if (restRunning(rest)) {
    stopRest();
    return;
  }
  pauseExercise();
  startRest(rest, Date.now(), restLengthMs());
  $('restStart').textContent = 'Pause rest';
  if (session) status('Resting — exercise timer paused');
  updateControls();
  tickClock();
}

export function resetRestTimer() {
  resetRest(rest, restLengthMs());
  $('restStart').textContent = 'Start rest';
  tickClock();
}

// A rest of n seconds (or of the selected length when n is null), asked
// for by voice.
export function beginRest(n = null) {
  if (!session) return;
  pauseExercise();
  if (n !== null && n !== undefined) {
    const value = String(n);
    const select = $('restLength');
    if (![...select.options].some((o) => o.value === value)) select.append(new Option(`${value} sec`, value));
    select.value = value;
  }
  resetRest(rest, restLengthMs());
  toggleRest();
  emit('rest-started', { seconds: restLengthMs() / 1000, byVoice: true });
}

// Closes the open session in this window: the rest, the demonstration and
// the counter go with it. Stored data is the caller's business.
function closeSession() {
  session = null;
  stopRest();
  if (demo) dropDemo(demo);
  demo = null;
  demoKey = null;
  coachReset();
}

// Another window took the session over: it closes here without writing
// anything, and this window says so and offers to take it back.
function leaveSession() {
  if (!session) return;
  const shown = isScreenVisible('session');
  if (isStreaming()) studioSetStream(false);
  closeSession();
  saved = read(KEYS.active, null);
  emit('session-ended', { record: null, saved: false });
  if (shown) studioNavigate('plan');
  showTakeoverNotice(TAKEN_OVER);
}

function takeOverSession() {
  if (session) return;
  claimSession();
  startSession(true);
}

// Ends the session and stores its record in the history.
export function saveSession() {
  if (!session) return;
  if (takenOver()) {
    leaveSession();
    return;
  }
  if (isStreaming()) studioSetStream(false);
  pauseExercise();
  const now = Date.now();
  if (session.acc > 0) {
    session.records.push(exerciseResult(session, { status: 'Partial', ms: session.acc, reps: coach.count, source: 'manual' }));
    session.acc = 0;
  }
  const record = finishedRecord(session, now);
  // "duplicate": another window saved this session first; its record stays.
  const outcome = addRecord(record);
  write(KEYS.active, null);
  releaseSession();
  closeSession();
  saved = null;
  emit('session-ended', { record, saved: outcome !== 'failed' });
  selectReport(record.id);
  showHistory();
  if (outcome === 'failed') window.alert('Browser storage unavailable. Export the CSV now to keep this session.');
  if (outcome === 'duplicate') window.alert('This session was already saved in another studio window. Its saved record is shown.');
}

function bindTimerSetting(field, ids) {
  for (const id of ids) {
    const box = $(id);
    box.checked = Boolean(config[field]);
    box.addEventListener('change', () => {
      config[field] = box.checked;
      for (const other of ids) $(other).checked = box.checked;
      reportSave(saveConfig());
      tickClock();
    });
  }
}

function bindAutoSetting(field, key) {
  const box = $(field);
  auto[field] = read(key, false) === true;
  box.checked = auto[field];
  box.addEventListener('change', () => {
    auto[field] = box.checked;
    reportSave(write(key, box.checked));
  });
}

export function initSession() {
  saved = read(KEYS.active, null);
  // Pause takes Start's place, and Start Pause's.
  onSingleClick($('startExercise'), startExercise);
  onSingleClick($('pauseExercise'), pauseWithStatus);
  $('finishExercise').addEventListener('click', () => {
    coach.source = 'manual';
    advance('Finished');
  });
  $('skipExercise').addEventListener('click', () => {
    if (session && window.confirm('Skip this exercise? Its elapsed time will still be recorded.')) advance('Skipped');
  });
  $('previousExercise').addEventListener('click', () => {
    if (session && session.index > 0) showPreview(session.plan[session.index - 1].item);
  });
  $('endSession').addEventListener('click', () => {
    if (session && window.confirm('End the workout and save your completed exercises and any partial exercise?')) saveSession();
  });
  $('repPlus').addEventListener('click', () => addRep(1));
  $('repMinus').addEventListener('click', () => addRep(-1));
  onSingleClick($('restStart'), toggleRest);
  $('restReset').addEventListener('click', resetRestTimer);
  $('restLength').addEventListener('change', resetRestTimer);
  bindTimerSetting('continuous', ['continuous', 'liveContinuous']);
  bindTimerSetting('autoNext', ['autoNext', 'liveAutoNext']);
  bindAutoSetting('poseAuto', KEYS.poseAuto);
  bindAutoSetting('timedAuto', KEYS.timedAuto);
  // The live configuration may be replaced (presets, restore of a day's plan).
  on('config-changed', () => {
    for (const [field, ids] of [['continuous', ['continuous', 'liveContinuous']], ['autoNext', ['autoNext', 'liveAutoNext']]]) {
      for (const id of ids) $(id).checked = Boolean(config[field]);
    }
  });
  on('navigate', ({ page }) => {
    if (page !== 'session' && session) pauseExercise();
  });

  setInterval(tickClock, 100);
  setInterval(() => {
    if (!session) return;
    persist(true);
    renderLivePlanTime(session.config);
  }, 1000);
  setInterval(() => {
    if (!session || !isScreenVisible('session')) return;
    refreshCoach();
    const entry = currentEntry();
    if (auto.timedAuto && entry && isTimed(entry.item) && session.activeSince && activeTime(session, Date.now()) >= entry.item.secs * 1000) {
      finishHandsFree('timer');
    }
  }, 250);
  // A window that goes away gives its claim up, so the session can be
  // resumed at once in another window or after a reload.
  window.addEventListener('pagehide', () => {
    if (!session) return;
    persist(true);
    releaseSession();
  });
  window.addEventListener('pageshow', (e) => {
    if (e.persisted) persist();
  });
  onClaimChange(() => {
    if (session && !keepClaim()) leaveSession();
  });
  onOtherWindowChange([KEYS.active], () => {
    if (session) return;
    saved = read(KEYS.active, null);
    // The other window ended the session: there is nothing left to take over.
    if (saved === null) closeTakeoverNotice();
  });
  initTakeoverNotice(takeOverSession);

  connectSession({ isOpen: () => session !== null, isWaiting: waitingToResume, start: startSession });
  tickClock();
}
