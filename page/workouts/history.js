// The history screen: the report of the selected session, the saved
// sessions a page at a time with delete and undo, the CSV export, and what
// is said about the storage (workouts kept pending, the storage nearly
// full). Every text taken from a record is set as text, never as markup.
import { setScreenOpener } from '../shell/navigation.js';
import { button, dateFmt, el, holder, labelled, $, percent, progressBar, fmt } from '../shell/util.js';
import { CSV_NAME, csvText } from './csv.js';
import { emit, on } from '../shell/hooks.js';
import { isScreenVisible, screen } from '../shell/screens.js';
import { onSingleClick } from '../shell/single-click.js';
import {
  allRecords,
  deleteRecord,
  followOtherWindows,
  history,
  historyRecord,
  loadHistory,
  pendingCount,
  putBack,
  rateSession,
  storageNearlyFull,
} from './history-store.js';
import { openHistoryDb } from './history-db.js';
import { heartRate, phases, selectionAfterDelete, summary } from './report.js';
import './history.css';

let reportId = null;
let historyUndo = null; // { record, at, selected }
let noticeTimer = 0;
// The list draws this many rows; "Show more sessions" adds a page.
const PAGE_ROWS = 50;
let shownRows = PAGE_ROWS;
// The report drawn last; a newer draw wins over one still reading its record.
let reportDraw = 0;

export const studioEl = el;
export function studioRow(host, label, value) {
  const row = labelled('studio-row', label, value);
  host.append(row);
  return row;
}

export function selectReport(id) {
  reportId = id;
}

const selected = () => history.find((r) => r.id === reportId) ?? history[0] ?? null;

// Downloads a text file; the object URL is released a second later.
export function download(text, type, name) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = el('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export function exportCSV(records) {
  download(csvText(records), 'text/csv;charset=utf-8', CSV_NAME);
}

const figure = (label, value) => labelled('figure', label, value);

function summaryPanel(r) {
  const s = summary(r);
  const heading = el('h2', dateFmt(r.started));
  heading.id = 'reportTitle';
  heading.tabIndex = -1; // takes the focus when a session has just been saved (focusReport)
  const title = holder('div', null, el('p', `Session report · ${s.preset}`, 'eyebrow'), heading);
  const exportOne = button('Export CSV', () => exportCSV([r]));
  exportOne.id = 'exportOne';
  return holder(
    'div',
    'panel reportsummary',
    holder('div', 'reporthead', title, exportOne),
    holder('p', 'completion', el('span', `Whole workout completed · ${s.done}/${s.planned}`), el('strong', `${s.pct}%`, 'bigpct')),
    progressBar(s.pct),
    holder(
      'div',
      'figures',
      figure('Total elapsed', s.total),
      figure('Active exercise', s.active),
      figure('Rest / transitions', s.rest),
      figure('Average completed set', s.averageSet),
    ),
    el('p', s.line, 'hint'),
  );
}

function heartPanel(r) {
  const hr = heartRate(r);
  const panel = holder('div', 'panel heartpanel', el('h3', 'Heart rate & perceived difficulty'));
  if (hr.rows) for (const [label, value] of hr.rows) studioRow(panel, label, value);
  else panel.append(el('p', 'No heart-rate readings saved.', 'hint'));
  const select = document.createElement('select');
  select.id = 'difficulty';
  for (const [value, text] of [['', 'Not rated'], ['easy', 'Easy'], ['moderate', 'Moderate'], ['hard', 'Hard']]) {
    select.append(new Option(text, value));
  }
  select.value = ['easy', 'moderate', 'hard'].includes(r.difficulty) ? r.difficulty : '';
  select.addEventListener('change', () => {
    // A failed write keeps the rating for this visit only, and says so.
    rateSession(r.id, select.value).then((saved) => {
      if (saved === false) notice('Could not save the rating: browser storage is unavailable.', historyUndo !== null);
    });
  });
  panel.append(holder('label', 'field', 'How difficult was this session?', select));
  if (hr.perExercise.length) {
    const block = holder('details', 'hrblock', el('summary', 'Heart rate per exercise'));
    for (const x of hr.perExercise) studioRow(block, x.name, x.text);
    panel.append(block);
  }
  return panel;
}

function phasePanel(p) {
  const names = holder('div', null, el('p', p.eyebrow, 'eyebrow'), el('h3', p.name));
  const panel = holder(
    'div',
    'panel phasereport',
    holder('div', 'phasereporthead', names, el('strong', `${p.pct}%`, 'bigpct')),
    progressBar(p.pct),
    holder('div', 'phaserows', labelled('studio-row', 'Active time', p.active), labelled('studio-row', 'Completed', p.completed)),
  );
  for (const b of p.blocks) {
    const block = el('details', null, 'roundblock');
    block.open = b.open;
    block.append(el('summary', b.title));
    const cards = el('div', null, 'cards');
    for (const c of b.cards) {
      const card = el('div', null, 'excard');
      card.append(el('strong', c.name), el('span', c.target, 'hint'), el('span', c.time, 'cardtime'));
      if (c.reps) card.append(el('span', c.reps));
      if (c.via) card.append(el('span', c.via, 'hint'));
      card.append(el('span', c.status, c.finished ? 'cardstatus finished' : 'cardstatus'));
      cards.append(card);
    }
    block.append(cards);
    panel.append(block);
  }
  return panel;
}

async function renderReport() {
  const draw = ++reportDraw;
  const host = $('report');
  const shown = selected();
  const r = shown && (await historyRecord(shown.id));
  if (draw !== reportDraw) return;
  host.replaceChildren();
  if (!r) {
    host.append(holder('div', 'panel', el('h2', 'No sessions yet'), el('p', 'Complete or end a guided workout to see its analysis here.', 'hint')));
    return;
  }
  reportId = r.id;
  host.append(summaryPanel(r), heartPanel(r));
  const setAll = (open) => host.querySelectorAll('details.roundblock').forEach((d) => (d.open = open));
  const expand = button('Expand all', () => setAll(true));
  expand.id = 'expandReports';
  const collapse = button('Collapse all', () => setAll(false));
  collapse.id = 'collapseReports';
  host.append(holder('div', 'phasetools', el('h2', 'Phase analysis'), expand, collapse));
  for (const p of phases(r)) host.append(phasePanel(p));
  host.append(
    el(
      'p',
      'Completion percentages count finished sets, not skipped or partial sets. Times include manually and automatically finished exercises. Rep estimates are optional and may be inaccurate; form is not certified.',
      'hint',
    ),
  );
}

// What the history screen says about the storage: workouts the database
// has not taken yet, or a storage past 80 % of its quota.
async function renderStorageLine() {
  const line = $('historyStorage');
  const waiting = pendingCount();
  const share = waiting ? null : await storageNearlyFull();
  if (waiting) {
    const what = waiting === 1 ? 'One finished workout waits' : `${waiting} finished workouts wait`;
    line.textContent = `Browser storage is full. ${what} to be saved and will be as soon as there is room. Export all CSV or a backup (Settings) now, then delete old sessions to make room.`;
  } else if (share !== null) {
    line.textContent = `Browser storage is ${Math.round(share * 100)}% full. Export a backup (Settings), then delete old sessions to make room before it is full.`;
  }
  line.hidden = !waiting && share === null;
}

// The rows of the saved sessions, a page at a time: years of history would
// be thousands of rows.
export function renderHistoryList() {
  const list = $('historyList');
  list.replaceChildren();
  $('moreHistory').hidden = history.length <= shownRows;
  if (!history.length) {
    list.append(el('p', 'No saved workouts.', 'hint'));
    return;
  }
  for (const r of history.slice(0, shownRows)) {
    const info = holder('div', null, el('strong', dateFmt(r.started)), el('span', `${percent(r.finished, Number(r.planned) || 0)}% complete · ${fmt(r.total)} total`, 'hint'));
    const view = button('View report', async () => {
      reportId = r.id;
      await showHistory(true);
      bringReportIntoView();
    });
    // The list keeps its place on screen, so the next row's "Delete" moves
    // under the pointer: the second click of a double click must not land on it.
    const del = button('Delete', null, 'danger');
    onSingleClick(del, async () => {
      // The row is gone and the notice stands at the end of the page: Undo
      // takes the focus, so the keyboard reaches it before the notice hides.
      if (await deleteHistory(r.id)) $('undoHistory').focus();
    });
    const row = holder('div', 'historyrow', info, holder('div', 'rowactions', view, del));
    row.dataset.id = String(r.id);
    list.append(row);
  }
}

// The report stands above the list, often far out of view: show it, with
// the focus on its heading so the keyboard goes on from there.
function bringReportIntoView() {
  const heading = $('report').querySelector('h2');
  heading.tabIndex = -1;
  heading.focus({ preventScroll: true });
  $('report').scrollIntoView({ block: 'start', behavior: 'instant' });
}

export async function showHistory(stay = false) {
  if (!stay) {
    screen('history');
    shownRows = PAGE_ROWS;
  }
  renderHistoryList();
  renderStorageLine();
  await renderReport();
}

// The keyboard continues from the report's heading (the button that ended
// the session has gone with its screen).
export function focusReport() {
  $('reportTitle')?.focus();
}

// Redraws while keeping the saved-sessions list where it was on screen.
async function redrawInPlace(withReport) {
  const scrollY = window.scrollY;
  const edge = $('historyList').getBoundingClientRect().top;
  renderStorageLine();
  if (withReport) await renderReport();
  renderHistoryList();
  if (edge < window.innerHeight) {
    const moved = $('historyList').getBoundingClientRect().top - edge;
    window.scrollTo({ top: Math.max(0, window.scrollY + moved), behavior: 'instant' });
  } else {
    window.scrollTo({ top: Math.max(0, scrollY), behavior: 'instant' });
  }
}

function hideNotice() {
  clearTimeout(noticeTimer);
  const box = $('historyNotice');
  // Focus in the notice (Undo after a deletion) goes back to the list, to the
  // row that took the deleted one's place, rather than to the page's start.
  const hadFocus = box.contains(document.activeElement);
  const rows = $('historyList').querySelectorAll('.historyrow');
  const row = rows[Math.min(historyUndo?.at ?? 0, rows.length - 1)];
  box.hidden = true;
  historyUndo = null;
  if (hadFocus) (row?.querySelector('button') ?? $('exportAll')).focus();
}

function notice(text, withUndo) {
  $('historyNoticeText').textContent = text;
  $('undoHistory').hidden = !withUndo;
  $('historyNotice').hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(hideNotice, 15000);
}

// Returns whether the record was deleted.
export async function deleteHistory(id) {
  const at = history.findIndex((r) => r.id === id);
  if (at < 0) return false;
  const wasSelected = selected()?.id === id;
  const record = await deleteRecord(id);
  if (record === false) {
    notice('Could not delete: browser storage is unavailable.', historyUndo !== null);
    return false;
  }
  if (record === null) return false;
  historyUndo = { record, at, selected: wasSelected };
  if (wasSelected) reportId = selectionAfterDelete(history, at);
  await redrawInPlace(wasSelected);
  notice('Saved workout deleted.', true);
  return true;
}

// Returns the id of the record put back, else null. It goes back to its
// place by start time, which is where it stood.
export async function undoHistory() {
  if (!historyUndo) return null;
  const { record, selected: wasSelected } = historyUndo;
  const put = await putBack(record);
  if (put === 'exists') {
    hideNotice();
    return null;
  }
  if (!put) {
    notice('Could not restore: browser storage is unavailable.', true);
    return null;
  }
  if (wasSelected) reportId = record.id;
  historyUndo = null;
  await redrawInPlace(wasSelected);
  notice('Workout restored.', false);
  return record.id;
}

// What the window says after "End & save" when the record is not (only)
// in the history, by the engine's outcome.
const SAVE_ALERTS = {
  pending: 'Browser storage is full. This workout is kept and will be saved as soon as there is room. Export the CSV now, then delete old sessions to make room.',
  failed:
    'Browser storage is full. This workout is kept in this window and saved as soon as there is room; after a reload it is offered as an unfinished session. Export the CSV now, then delete old sessions to make room.',
  duplicate: 'This session was already saved in another studio window. Its saved record is shown.',
};

// A session ended and its record went to the history: its report opens.
async function showSavedSession({ record, outcome }) {
  selectReport(record.id);
  await showHistory();
  focusReport();
  if (SAVE_ALERTS[outcome]) window.alert(SAVE_ALERTS[outcome]);
}

export function initHistory() {
  setScreenOpener('history', () => showHistory());
  $('exportAll').addEventListener('click', async () => exportCSV(await allRecords()));
  $('moreHistory').addEventListener('click', () => {
    // The focus goes on to the first of the new rows.
    const first = shownRows;
    shownRows += PAGE_ROWS;
    renderHistoryList();
    $('historyList').children[first]?.querySelector('button')?.focus();
  });
  $('undoHistory').addEventListener('click', async () => {
    // Undo hides itself: the focus goes back to the restored row's "Delete".
    const id = await undoHistory();
    if (id === null) return;
    const row = [...$('historyList').children].find((x) => x.dataset.id === String(id));
    row?.querySelector('.danger').focus();
  });
  $('dismissHistoryNotice').addEventListener('click', hideNotice);
  renderReport();
  renderHistoryList();
  // The page is usable before the history is read; what shows it redraws
  // when it is there (data-history="ready" on the root element then).
  loadHistory(openHistoryDb).then(() => {
    document.documentElement.dataset.history = 'ready';
    if (isScreenVisible('history')) redrawInPlace(true);
    emit('history-changed', {});
  });
  // Another studio window changed the history: the list was read again.
  followOtherWindows(() => {
    if (isScreenVisible('history')) redrawInPlace(true);
    emit('history-changed', {});
  });
  on('session-saved', showSavedSession);
  // Workouts kept pending were written at last.
  on('history-saved', () => {
    if (isScreenVisible('history')) redrawInPlace(false);
  });
}
