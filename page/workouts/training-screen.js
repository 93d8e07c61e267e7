// The training screen: the stage steps, the exercise and its demonstration,
// the queue, the clocks, the counter panel, the rest timer and the buttons
// and switches that call the session engine (session.js). It draws what the
// engine tells it through hooks and writes no session state of its own.
import { on } from '../shell/hooks.js';
import { setScreenOpener } from '../shell/navigation.js';
import { reportSave } from '../shell/save-notice.js';
import { isScreenVisible, screen } from '../shell/screens.js';
import { onSingleClick } from '../shell/single-click.js';
import { $, button, el, progressBar, setDecoratedText } from '../shell/util.js';
import { setText } from '../sensing/set-text.js';
import { stages } from './catalogue.js';
import { counterView } from './coach-count.js';
import { dropDemo, makeDemo } from './demo.js';
import { openHome } from './home.js';
import { config, isTimed, setTimerOption } from './plans.js';
import { showPreview } from './preview.js';
import { autoSettings, currentEntry, getSession, rest, restLength, setAutoSetting, setRestLength, startSession } from './session.js';
import { refusal, runAction } from './session-actions.js';
import { activeTime, clockView, controlsView, countdownText, progress, queueGroups, restRunning, stageLabel, stageSteps, upNext } from './session-state.js';
import { initTakeoverNotice } from './takeover-notice.js';
import { renderLivePlanTime } from './wellness.js';
import './session.css';

let queueStage = 0; // the stage listed in the queue
let demo = null; // the large demonstration and the exercise it shows
let demoKey = null;

const TIMER_SWITCHES = [
  ['continuous', ['continuous', 'liveContinuous']],
  ['autoNext', ['autoNext', 'liveAutoNext']],
];

// The session screen's status line, for the engine and the parts that report there.
export function setSessionStatus(text) {
  $('sessionStatus').textContent = text;
}

function refreshCoach() {
  const session = getSession();
  const view = counterView(currentEntry()?.item, session ? activeTime(session, Date.now()) : 0);
  // Written only when changed: the counter is a live region, and the
  // refresh runs four times a second.
  setText('repCount', view.repCount);
  setText('repLabel', view.repLabel);
  $('coachHint').textContent = view.coachHint;
  // While the exercise waits or is paused the buttons keep the focus but
  // say why they do nothing.
  const refused = view.buttonsDisabled ? null : refusal('addRep');
  for (const id of ['repPlus', 'repMinus']) {
    $(id).disabled = view.buttonsDisabled;
    $(id).setAttribute('aria-disabled', String(Boolean(refused)));
    $(id).title = refused ?? '';
  }
}

// A button's action; the status line says why when it is refused.
const act = (id, arg) => () => {
  const reason = runAction(id, 'manual', arg);
  if (reason) setSessionStatus(reason);
};

// The redraws replace the stage steps, the queue and the demonstration with
// its tools, and hide or disable buttons, also when the session moves on by
// itself (camera, voice, timers): a control holding the keyboard focus would
// drop it to the page. The focus stays at the same place in the new drawing:
// the same step or tool, the same queue entry while the queue lists the same
// stage, else the current entry; a hidden or disabled button passes it to
// the exercise's main action.
const REDRAWN = ['stageSteps', 'queue', 'liveDemo', 'liveTools'];
const controlsIn = (box) => [...box.querySelectorAll('button, [tabindex]')];
const canTakeFocus = (node) => node?.isConnected && !node.disabled && node.getClientRects().length > 0;
const mainAction = () => ['startExercise', 'pauseExercise', 'finishExercise'].map($).find(canTakeFocus);

function keepingFocus(redraw) {
  return (...args) => {
    const was = document.activeElement;
    const onScreen = $('session').contains(was);
    const listed = queueStage;
    const box = REDRAWN.map($).find((b) => b !== was && b.contains(was));
    const at = box ? controlsIn(box).indexOf(was) : -1;
    redraw(...args);
    if (!onScreen || (document.activeElement === was && canTakeFocus(was))) return;
    let next = box && !(box.id === 'queue' && queueStage !== listed) ? controlsIn(box)[at] : null;
    if (!canTakeFocus(next) && box?.id === 'queue') next = box.querySelector('.queueitem.now') ?? box.querySelector('.queueitem');
    if (!canTakeFocus(next)) next = mainAction();
    next?.focus();
  };
}

function renderSteps() {
  const host = $('stageSteps');
  host.replaceChildren();
  const at = currentEntry().si;
  for (const step of stageSteps(getSession())) {
    const stepButton = button(
      null,
      keepingFocus(() => {
        queueStage = step.si;
        renderSteps();
        renderQueue();
      }),
      'stagestep',
    );
    stepButton.classList.toggle('current', step.si === at);
    stepButton.classList.toggle('done', step.pct === 100);
    stepButton.classList.toggle('selected', step.si === queueStage);
    stepButton.append(
      el('span', `0${step.si + 1} ${step.name}${step.si === at ? ' · NOW' : ''}`, 'stepname'),
      el('strong', `${step.pct}%`),
      el('small', `${step.done}/${step.total} completed`),
      progressBar(step.pct),
    );
    host.append(stepButton);
  }
}

function renderQueue() {
  const session = getSession();
  const list = $('queue');
  $('queuePhase').textContent = stages[queueStage].name;
  list.replaceChildren();
  let now = null;
  for (const group of queueGroups(session, queueStage)) {
    list.append(el('p', group.heading, 'queuegroup'));
    for (const entry of group.entries) {
      const item = button(null, () => showPreview(session.plan[entry.pos].item), `queueitem ${entry.cls}`.trim());
      item.append(el('span', `${entry.mark}${entry.name}`), el('small', entry.target));
      list.append(item);
      if (entry.cls === 'now') now = item;
    }
  }
  if (now) list.scrollTop += now.getBoundingClientRect().top - list.getBoundingClientRect().top - 45;
}

function updateControls() {
  const session = getSession();
  if (!session) return;
  const view = controlsView(session);
  $('startExercise').hidden = view.startHidden;
  $('startExercise').textContent = view.startText;
  $('finishExercise').disabled = view.finishDisabled;
  setDecoratedText($('finishExercise'), view.finishText);
  $('pauseExercise').hidden = !view.pauseShown;
  $('previousExercise').disabled = view.previousDisabled;
  $('timerNote').textContent = view.timerNote;
}

// The whole screen for the current exercise (a session opened, an exercise
// finished or skipped).
function renderSession() {
  const session = getSession();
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
  setSessionStatus('');
  updateControls();
  paintClocks();
  refreshCoach();
  renderLivePlanTime(session.config);
}

// The session closed: the demonstration goes, the counter shows no exercise.
function closeScreen() {
  if (demo) dropDemo(demo);
  demo = null;
  demoKey = null;
  refreshCoach();
}

function paintClocks() {
  const session = getSession();
  if (session && currentEntry()) {
    const view = clockView(session, config.continuous, Date.now());
    for (const id of ['timerLabel', 'exerciseClock', 'secondaryTimerLabel', 'secondaryClock', 'sessionClock', 'restClock']) {
      $(id).textContent = view[id];
    }
  }
  $('countdown').textContent = countdownText(rest);
}

// The rest timer's button and length; a length asked for by voice joins the list.
function paintRest() {
  $('restStart').textContent = restRunning(rest) ? 'Pause rest' : 'Start rest';
  const select = $('restLength');
  const value = String(restLength());
  if (![...select.options].some((o) => o.value === value)) select.append(new Option(`${value} sec`, value));
  select.value = value;
  paintClocks();
}

function bindTimerSwitch(field, ids) {
  for (const id of ids) {
    const box = $(id);
    box.checked = Boolean(config[field]);
    box.addEventListener('change', () => setTimerOption(field, box.checked));
  }
}

function bindAutoSetting(field) {
  const box = $(field);
  box.checked = autoSettings[field];
  box.addEventListener('change', () => reportSave(setAutoSetting(field, box.checked)));
}

export function initTrainingScreen() {
  // Home's start buttons and navigation to Training open the session; with
  // none to open, Training falls back to home.
  for (const id of ['startTop', 'startSession']) $(id).addEventListener('click', () => startSession(true));
  setScreenOpener('session', () => {
    if (!startSession(false)) openHome();
  });
  // Pause takes Start's place, and Start Pause's.
  onSingleClick($('startExercise'), act('startExercise'));
  onSingleClick($('pauseExercise'), act('pauseExercise'));
  // With automatic next, the second click of a double click would finish
  // the exercise the first one started (or end the workout).
  onSingleClick($('finishExercise'), act('finishExercise'));
  $('skipExercise').addEventListener('click', () => {
    if (getSession() && window.confirm('Skip this exercise? Its elapsed time will still be recorded.')) act('skipExercise')();
  });
  $('previousExercise').addEventListener('click', () => {
    const session = getSession();
    if (session && session.index > 0) showPreview(session.plan[session.index - 1].item);
  });
  $('endSession').addEventListener('click', () => {
    if (getSession() && window.confirm('End the workout and save your completed exercises and any partial exercise?')) act('endWorkout')();
  });
  $('repPlus').addEventListener('click', act('addRep'));
  $('repMinus').addEventListener('click', act('removeRep'));
  onSingleClick($('restStart'), act('toggleRest'));
  $('restReset').addEventListener('click', act('resetRest'));
  $('restLength').addEventListener('change', () => setRestLength(Number($('restLength').value)));
  for (const [field, ids] of TIMER_SWITCHES) bindTimerSwitch(field, ids);
  bindAutoSetting('poseAuto');
  bindAutoSetting('timedAuto');

  // The session engine opens a session here: this screen comes into view.
  on('session-opening', () => screen('session'));
  initTakeoverNotice();
  // An opened session puts the keyboard on its main action (Start exercise).
  on('session-opened', () => {
    renderSession();
    mainAction()?.focus();
  });
  on('exercise-advanced', keepingFocus(renderSession));
  on('session-status', ({ text }) => setSessionStatus(text));
  on('exercise-started', keepingFocus(() => {
    updateControls();
    refreshCoach();
  }));
  on('exercise-paused', keepingFocus(() => {
    updateControls();
    refreshCoach();
  }));
  on('count-changed', refreshCoach);
  on('count-test-started', refreshCoach);
  on('rest-changed', paintRest);
  on('session-ended', closeScreen);
  // The live configuration may be replaced (presets, restore of a day's plan)
  // or a timer switch changed.
  on('config-changed', () => {
    for (const [field, ids] of TIMER_SWITCHES) {
      for (const id of ids) $(id).checked = Boolean(config[field]);
    }
    paintClocks();
  });

  setInterval(paintClocks, 100);
  setInterval(() => {
    const session = getSession();
    if (session) renderLivePlanTime(session.config);
  }, 1000);
  // The hooks above redraw the counter whenever the count, the exercise or
  // its state changes; only a timed exercise's counter is a clock to repaint.
  setInterval(() => {
    const item = getSession() && isScreenVisible('session') ? currentEntry()?.item : null;
    if (item && isTimed(item)) refreshCoach();
  }, 250);
  paintRest();
}
