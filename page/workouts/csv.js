// The CSV text of history records: every field quoted with inner quotes
// doubled, fields joined by commas, rows by CR LF, no line break after the
// last row. No DOM: history.js offers the text as a download.
import { recordResults } from './history-store.js';

export const CSV_NAME = 'lumaret-workout-history.csv';

export const CSV_HEADER = Object.freeze([
  'Session date',
  'Session total seconds',
  'Session active seconds',
  'Session rest/transition seconds',
  'Stage',
  'Round/set',
  'Exercise',
  'Target',
  'Active seconds',
  'Status',
  'Tracked reps',
  'Completion source',
]);

const quote = (v) => `"${String(v ?? '').replace(/"/g, '""')}"`;
const secs = (ms) => Math.round((Number(ms) || 0) / 1000);

function isoDate(ms) {
  const d = new Date(ms);
  return Number.isNaN(d.getTime()) ? '' : d.toISOString();
}

export function csvRows(records) {
  const rows = [CSV_HEADER];
  for (const r of records) {
    const head = [isoDate(r.started), secs(r.total), secs(r.active), secs(r.rest)];
    const results = recordResults(r);
    if (!results.length) {
      rows.push([...head, '', '', '', '', '', 'No sets recorded']);
      continue;
    }
    for (const x of results) {
      rows.push([
        ...head,
        x.stage,
        x.round,
        x.name,
        x.target,
        ((Number(x.ms) || 0) / 1000).toFixed(2),
        x.status,
        x.reps ?? '',
        x.completionSource ?? 'manual',
      ]);
    }
  }
  return rows;
}

export const csvText = (records) => csvRows(records).map((row) => row.map(quote).join(',')).join('\r\n');
