// Planned time ranges per plan and the optional body profile stored beside
// them. The ranges are the user's own planning figures: shown, never
// computed from the plan and never used by the clocks.
import { KEYS, onOtherWindowChange, readRecord, write } from '../shell/storage.js';
import { SAVE_FAILED } from '../shell/save-notice.js';
import { $, replaceFields } from '../shell/util.js';
import { PRESETS, config, profileFrom, rangeText, timeRange, validRange } from './plans.js';

export const wellnessProfile = profileFrom(null);

const loadProfile = () => replaceFields(wellnessProfile, profileFrom(readRecord(KEYS.wellness)));

const saveProfile = () => write(KEYS.wellness, wellnessProfile);

// The range of the current preset.
export const planTimeRange = () => timeRange(config.preset, wellnessProfile);

export function renderPlanTimes() {
  for (const plan of PRESETS) {
    const line = document.querySelector(`#planCards [data-time="${plan}"]`);
    if (line) line.textContent = rangeText(timeRange(plan, wellnessProfile));
  }
  const info = $('planTimeInfo');
  if (info) info.textContent = `Planned time: ${rangeText(planTimeRange())}`;
}

function fillRangeInputs() {
  const [min, max] = timeRange($('durationPlan').value, wellnessProfile);
  $('durationMin').value = String(min);
  $('durationMax').value = String(max);
}

function fillProfileInputs() {
  $('profileWeight').value = wellnessProfile.weight;
  $('profileHeight').value = wellnessProfile.height;
}

export function renderProfile() {
  fillProfileInputs();
  fillRangeInputs();
  renderPlanTimes();
}

// The training screen's line for the session's own plan: its preset's range
// (stored, else default), or the current preset's range when the session
// carries no preset. The session engine calls this every second.
export function renderLivePlanTime(sessionConfig) {
  const line = $('livePlanTime');
  if (!line) return;
  const preset = sessionConfig?.preset;
  const range = typeof preset === 'string' && preset ? timeRange(preset, wellnessProfile) : planTimeRange();
  line.textContent = `Planned session · ${rangeText(range)}`;
}

export function initWellness() {
  loadProfile();
  $('durationPlan').addEventListener('change', () => {
    $('durationStatus').textContent = '';
    fillRangeInputs();
  });
  $('durationForm').addEventListener('submit', (e) => {
    e.preventDefault();
    const range = [Number($('durationMin').value), Number($('durationMax').value)];
    const status = $('durationStatus');
    if (range[0] > range[1]) {
      status.textContent = 'Minimum must not exceed maximum.';
      return;
    }
    if (!validRange(range)) return; // the form's own validation stops this first
    loadProfile(); // another window may have saved other ranges or the profile
    wellnessProfile.durations[$('durationPlan').value] = range;
    const saved = saveProfile();
    renderPlanTimes();
    status.textContent = saved ? 'Time range saved.' : SAVE_FAILED;
  });
  $('profileForm').addEventListener('submit', (e) => {
    e.preventDefault();
    loadProfile();
    wellnessProfile.weight = $('profileWeight').value;
    wellnessProfile.height = $('profileHeight').value;
    const saved = saveProfile();
    // Only this form is refilled: a range typed beside it and not yet saved stays.
    fillProfileInputs();
    renderPlanTimes();
    $('profileStatus').textContent = saved ? 'Saved locally.' : SAVE_FAILED;
  });
  renderProfile();
  onOtherWindowChange([KEYS.wellness], () => {
    loadProfile();
    renderPlanTimes();
  });
}
