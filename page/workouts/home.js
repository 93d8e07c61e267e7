// The home screen: plan cards, phase tabs with the exercise list and the
// session setup panel with totals and start buttons.
import { on } from '../shell/hooks.js';
import { setScreenOpener } from '../shell/navigation.js';
import { screen } from '../shell/screens.js';
import { sessionOpen } from '../shell/session-link.js';
import { KEYS, onOtherWindowChange, read } from '../shell/storage.js';
import { $, button, el, holder, labelled } from '../shell/util.js';
import { stages } from './catalogue.js';
import { makeDemo, pruneDemos } from './demo.js';
import { applyPreset, config, configuredItem, followStoredConfig, isTimed, perSide, planTotals, presetNotes, setRepeats, setTarget, targetLimit } from './plans.js';
import { showPreview } from './preview.js';
import { resumeSession } from './session-state.js';
import { renderPlanTimes } from './wellness.js';
import './home.css';

// The phase shown on the home screen; independent of the session's phase.
let phase = 0;

function unitText(item) {
  if (perSide(item)) return 'seconds / side';
  if (isTimed(item)) return 'seconds';
  return item.target.includes('total') ? 'total reps' : 'reps';
}

function phaseTabs() {
  const tabs = $('planTabs');
  tabs.replaceChildren();
  stages.forEach((stage, si) => {
    const tab = button(null, () => showPhase(si), si === phase ? 'phasetab active' : 'phasetab');
    tab.setAttribute('role', 'tab');
    tab.setAttribute('aria-selected', String(si === phase));
    tab.append(el('span', `0${si + 1}`, 'eyebrow'), el('strong', stage.name), el('small', `${stage.items.length} exercises`));
    tabs.append(tab);
  });
  $('prevPhase').disabled = phase === 0;
  $('nextPhase').disabled = phase === stages.length - 1;
}

function exerciseRow(si, ei) {
  const item = configuredItem(si, ei);
  const figure = el('div', null, 'demo small');
  const input = document.createElement('input');
  input.type = 'number';
  input.min = '1';
  input.max = String(targetLimit(item));
  input.step = '1';
  input.value = String(item.value);
  input.disabled = config.preset !== 'custom';
  input.setAttribute('aria-label', `${item.name} target`);
  input.addEventListener('change', () => {
    input.value = String(setTarget(si, ei, input.value));
  });
  const row = holder(
    'div',
    'exrow',
    figure,
    holder('div', 'exinfo', el('h3', item.name), el('p', item.desc, 'desc')),
    holder('label', 'target', input, el('span', `${unitText(item)} per set`)),
    button('View', () => showPreview(configuredItem(si, ei))),
  );
  return { row, figure, item };
}

export function renderPlan() {
  const list = $('exerciseList');
  list.replaceChildren();
  pruneDemos();
  phaseTabs();

  const stage = stages[phase];
  const head = holder('div', 'phasehead', el('p', `Phase 0${phase + 1} / 04`, 'eyebrow'), el('h2', stage.name, 'minor'), el('small', `${stage.items.length} exercises`));
  const panel = holder('div', 'panel phasepanel', head);
  list.append(panel);
  for (let ei = 0; ei < stage.items.length; ei++) {
    const { row, figure, item } = exerciseRow(phase, ei);
    panel.append(row);
    makeDemo(figure, item);
  }
  updatePlanTotal();
}

function showPhase(si) {
  const from = document.activeElement;
  const fromTab = from?.parentElement === $('planTabs');
  phase = Math.max(0, Math.min(stages.length - 1, si));
  renderPlan();
  // The tabs are drawn anew and a stepping button may just have been
  // disabled: keep the keyboard user on the phase controls.
  if (fromTab) $('planTabs').children[phase].focus();
  else if (from?.disabled) (from === $('nextPhase') ? $('prevPhase') : $('nextPhase')).focus();
}

export function syncPlanInputs() {
  $('customRounds').hidden = config.preset !== 'custom';
  $('preset').value = config.preset;
  $('rounds').value = String(config.rounds);
  $('finisherSets').value = String(config.finishers === 1 ? 1 : 2);
}

const figure = (label, value) => labelled('figure', label, value);

// An unfinished session is stored that can be resumed.
const sessionWaiting = () => resumeSession(read(KEYS.active, null)) !== null;

// Their texts; what they do is the training screen's (training-screen.js).
function startButtons() {
  const text = sessionOpen() || sessionWaiting() ? 'Resume guided session' : 'Start new session';
  for (const id of ['startTop', 'startSession']) $(id).textContent = text;
}

export function updatePlanTotal() {
  $('customRounds').hidden = config.preset !== 'custom';
  for (const card of document.querySelectorAll('#planCards .plancard')) {
    card.classList.toggle('chosen', card.dataset.plan === config.preset);
    card.setAttribute('aria-pressed', String(card.dataset.plan === config.preset));
  }
  const totals = planTotals();
  $('planTotal').replaceChildren(
    figure('Main circuit', `${totals.rounds} ×`),
    figure('Finisher', `${totals.finishers} ×`),
    figure('Total reps', String(totals.reps)),
    figure('Timed movements', `${totals.minutes} min`),
  );
  $('presetNote').textContent = presetNotes[config.preset] ?? '';
  startButtons();
  renderPlanTimes();
}

// Home, freshly totalled: navigation to Home, and to Training when no
// session can be opened.
export function openHome() {
  screen('plan');
  updatePlanTotal();
}

export function initHome() {
  setScreenOpener('plan', openHome);

  for (const card of document.querySelectorAll('#planCards .plancard')) {
    card.addEventListener('click', () => applyPreset(card.dataset.plan));
  }
  $('preset').addEventListener('change', () => applyPreset($('preset').value));
  $('rounds').addEventListener('change', () => setRepeats({ rounds: Number($('rounds').value) }));
  $('finisherSets').addEventListener('change', () => setRepeats({ finishers: Number($('finisherSets').value) }));
  $('prevPhase').addEventListener('click', () => showPhase(phase - 1));
  $('nextPhase').addEventListener('click', () => showPhase(phase + 1));

  on('config-changed', ({ reason }) => {
    if (reason === 'timer') return; // the timer switches are not part of the plan
    syncPlanInputs();
    // A target edit keeps the list (and the focus in it); only totals change.
    if (reason === 'target') updatePlanTotal();
    else renderPlan();
  });
  for (const hook of ['session-opened', 'session-ended']) on(hook, updatePlanTotal);
  onOtherWindowChange([KEYS.config], followStoredConfig);

  syncPlanInputs();
  renderPlan();
}
