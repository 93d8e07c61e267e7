import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CSV_HEADER, csvText } from './csv.js';

const record = (records) => ({ started: Date.UTC(2025, 2, 9, 23, 30, 5, 7), total: 65499, active: 30500, rest: 34999, records });

test('CSV text: header, quoting, two-decimal seconds, CR LF and no trailing break', () => {
  const text = csvText([
    record([
      { stage: 'Main circuit', round: 2, name: 'Squats', target: '25 reps', ms: 65432, status: 'Finished', reps: 25, completionSource: 'camera' },
      { stage: 'Warm-up', round: 1, name: 'Say "hi", twice', target: '5 reps', ms: 0, status: 'Skipped' },
    ]),
    record([]),
  ]);
  const rows = text.split('\r\n');
  assert.equal(rows.length, 4);
  assert.equal(text.endsWith('\r\n'), false);
  assert.equal(text.includes('\n', 0) && !/[^\r]\n/.test(text), true, 'only CR LF breaks');
  assert.equal(rows[0], CSV_HEADER.map((h) => `"${h}"`).join(','));
  assert.equal(rows[1], '"2025-03-09T23:30:05.007Z","65","31","35","Main circuit","2","Squats","25 reps","65.43","Finished","25","camera"');
  assert.equal(rows[2], '"2025-03-09T23:30:05.007Z","65","31","35","Warm-up","1","Say ""hi"", twice","5 reps","0.00","Skipped","","manual"');
  assert.equal(rows[3], '"2025-03-09T23:30:05.007Z","65","31","35","","","","","","No sets recorded"');
  assert.equal(rows[3].split('","').length, 10);
});

test('CSV of no records is the header alone', () => {
  assert.equal(csvText([]), CSV_HEADER.map((h) => `"${h}"`).join(','));
});
