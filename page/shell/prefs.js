// The studio preferences record: defaults overlaid by the stored fields.
// Stored fields win; fields this page does not know survive and are written
// back with the record. After a control changes, `rate`, `volume` and
// `maxHR` hold text such as "1.2": read them with prefNumber().
import { emit } from './hooks.js';
import { KEYS, onOtherWindowChange, readRecord, write } from './storage.js';
import { $, isRecord, replaceFields } from './util.js';

export const PREF_DEFAULTS = Object.freeze({
  speak: false,
  voice: '',
  rate: 1,
  volume: 0.8,
  milestones: true,
  recordHR: true,
  maxHR: '',
  discordId: '',
});

// Control id and kind for each field. A control that is not in the document
// (its section not installed) is simply not bound.
export const PREF_CONTROLS = Object.freeze({
  speak: { id: 'coachSpeak', kind: 'checkbox' },
  voice: { id: 'coachVoice', kind: 'value' },
  rate: { id: 'coachRate', kind: 'value' },
  volume: { id: 'coachVolume', kind: 'value' },
  milestones: { id: 'coachMilestones', kind: 'checkbox' },
  recordHR: { id: 'recordHR', kind: 'checkbox' },
  maxHR: { id: 'hrMax', kind: 'value' },
  discordId: { id: 'discordId', kind: 'value' },
});

const isNumeric = (v) =>
  (typeof v === 'number' && Number.isFinite(v)) || (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v)));

// Which stored values a known field accepts: those of its default's kind,
// numbers also as text, and for maxHR also '' (not set). Anything else falls
// back to the default (and is overwritten on the next save).
function accepts(field, v) {
  if (field === 'maxHR') return v === '' || isNumeric(v);
  return typeof PREF_DEFAULTS[field] === 'number' ? isNumeric(v) : typeof v === typeof PREF_DEFAULTS[field];
}

// Pure: the record made from a stored object.
export function prefsFrom(stored) {
  const record = { ...PREF_DEFAULTS };
  if (!isRecord(stored)) return record;
  for (const [field, value] of Object.entries(stored)) {
    if (Object.hasOwn(PREF_DEFAULTS, field) && !accepts(field, value)) continue;
    record[field] = value;
  }
  return record;
}

// The live record. It is one object for the whole visit, so every importer
// sees the current values.
export const studioPrefs = prefsFrom(null);

export function loadPrefs() {
  return replaceFields(studioPrefs, prefsFrom(readRecord(KEYS.prefs)));
}

export function studioSave() {
  return write(KEYS.prefs, studioPrefs);
}

// A numeric preference as a number, whatever form it is stored in; the
// default when it is empty or not a number.
export function prefNumber(field) {
  const v = studioPrefs[field];
  if (v === '' || v === null || v === undefined) return typeof PREF_DEFAULTS[field] === 'number' ? PREF_DEFAULTS[field] : NaN;
  const n = Number(v);
  return Number.isFinite(n) ? n : PREF_DEFAULTS[field];
}

// Sets one field, saves the whole record and tells the listeners. Used by
// the controls and by code that changes a preference (voice, Discord).
export function setPref(field, value) {
  studioPrefs[field] = value;
  const saved = studioSave();
  const control = PREF_CONTROLS[field] && $(PREF_CONTROLS[field].id);
  if (control) showValue(control, PREF_CONTROLS[field].kind, value);
  emit('prefs-changed', { field, value, saved });
  return saved;
}

function showValue(control, kind, value) {
  if (kind === 'checkbox') control.checked = Boolean(value);
  else control.value = value === undefined || value === null ? '' : String(value);
}

// Gives every present control its field's value and keeps the record in
// step with the controls from then on.
export function bindPrefs() {
  for (const [field, { id, kind }] of Object.entries(PREF_CONTROLS)) {
    const control = $(id);
    if (!control) continue;
    showValue(control, kind, studioPrefs[field]);
    control.addEventListener('change', () => setPref(field, kind === 'checkbox' ? control.checked : String(control.value)));
  }
  // Another studio window saved the record: take it over, so the next save
  // here keeps what was changed there.
  onOtherWindowChange([KEYS.prefs], () => {
    const before = { ...studioPrefs };
    loadPrefs();
    for (const [field, { id, kind }] of Object.entries(PREF_CONTROLS)) {
      const control = $(id);
      if (control) showValue(control, kind, studioPrefs[field]);
      if (studioPrefs[field] !== before[field]) emit('prefs-changed', { field, value: studioPrefs[field], saved: true });
    }
  });
}
