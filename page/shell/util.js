// Small helpers every part of the page shares. Only `$` and `el` touch the
// DOM, and only when called, so Node can import this module for tests.

export const $ = (id) => document.getElementById(id);

export const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

export const mix = (a, b, t) => a + (b - a) * t;

const two = (n) => String(n).padStart(2, '0');

// Clock text of a duration: "mm:ss", or "hh:mm:ss" from one hour on (hours
// padded to at least two digits). Negative and invalid durations read 00:00.
export function fmt(ms) {
  const total = Math.max(0, Math.floor(Number(ms) / 1000)) || 0;
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return (h ? `${two(h)}:` : '') + `${two(m)}:${two(s)}`;
}

// A plain record: an object that is not a list.
export const isRecord = (v) => Boolean(v) && typeof v === 'object' && !Array.isArray(v);

// A finite number as it is; anything else (text, NaN, missing) as 0.
export const finiteOr0 = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// Gives a live record (one object every importer holds) exactly the fields
// of next.
export function replaceFields(record, next) {
  for (const field of Object.keys(record)) delete record[field];
  return Object.assign(record, next);
}

export const dateFmt = (ms) => new Date(ms).toLocaleString();

export const percent = (a, b) => (b ? Math.round((a / b) * 100) : 0);

// Makes an element whose text is set as text, never parsed as markup.
export function el(tag, text, cls) {
  const node = document.createElement(tag);
  if (text !== undefined && text !== null) node.textContent = String(text);
  if (cls) node.className = cls;
  return node;
}

// A control's text with its decorative mark ("◉ Avatar on", "Next →"): the
// text is shown as given, and screen readers skip the mark (aria-hidden).
const DECORATED = /^([◉⚙✓←]) (.+)$|^(.+) ([→×])$/u;
export function setDecoratedText(node, text) {
  if (!node || node.textContent === text) return;
  const parts = DECORATED.exec(text);
  if (!parts) {
    node.textContent = text;
    return;
  }
  const mark = el('span', parts[1] ?? parts[4]);
  mark.setAttribute('aria-hidden', 'true');
  node.replaceChildren(...(parts[1] ? [mark, ` ${parts[2]}`] : [`${parts[3]} `, mark]));
}

// A button that never submits a form; onClick, when given, runs on a click.
export function button(text, onClick, cls) {
  const node = el('button', text, cls);
  node.type = 'button';
  if (onClick) node.addEventListener('click', onClick);
  return node;
}

// An element of class cls holding the given nodes and texts.
export function holder(tag, cls, ...children) {
  const node = el(tag, null, cls);
  node.append(...children);
  return node;
}

// A label over its value, as the screens' figures and rows show them.
export const labelled = (cls, label, value) => holder('div', cls, el('span', label), el('strong', value));

// Call before disabling or hiding a control: one that has the keyboard focus
// would drop it to the page, so the focus goes on to `next`.
export function passFocus(from, next) {
  if (from && document.activeElement === from) next?.focus();
}

// A progress bar filled to pct percent.
export function progressBar(pct) {
  const fill = el('span');
  fill.style.width = `${pct}%`;
  return holder('div', 'progress', fill);
}
