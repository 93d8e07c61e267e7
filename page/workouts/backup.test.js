import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { BACKUP_LIMIT, backupText, buildBackup, checkBackup, sessionProblem, studioKeys } from './backup.js';
import { configFrom, presetConfig } from './plans.js';
import { createSession, exerciseResult, finishedRecord } from './session-state.js';

const file = (data, format = 'lumaret-studio-backup-v1') => JSON.stringify({ format, created: '2025-01-01T00:00:00.000Z', data });
const history = JSON.stringify([{ id: 'a', started: 1, records: [] }]);

describe('backup keys and file', () => {
  test('five fixed keys first, then the prefix words; never the session or pose engine', () => {
    const stored = [
      'lumaret-rep-sensitivity',
      'lumaret-studio-active-v2',
      'kinovent-pose-backend',
      'lumaret-studio-history-v2',
      'other',
      'lumaret-poseAuto',
      'lumaret-studio-v1-prefs',
      'lumaret-avatar-kinovent-wellness-v1',
      'lumaret-voice-mode',
      'lumaret-studio-config-v3',
      'lumaret-studioish',
    ];
    assert.deepEqual(studioKeys(stored), [
      'lumaret-studio-history-v2',
      'lumaret-studio-config-v3',
      'lumaret-studio-v1-prefs',
      'lumaret-rep-sensitivity',
      'lumaret-poseAuto',
      'lumaret-avatar-kinovent-wellness-v1',
      'lumaret-voice-mode',
    ]);
  });

  test('the file holds the stored texts unparsed, two-space indented', () => {
    const b = buildBackup([['lumaret-studio-history-v2', history], ['lumaret-mirror-v21', null]], Date.UTC(2025, 0, 2));
    assert.deepEqual(b, { format: 'lumaret-studio-backup-v1', created: '2025-01-02T00:00:00.000Z', data: { 'lumaret-studio-history-v2': history } });
    assert.match(backupText(b), /^\{\n {2}"format"/);
    assert.deepEqual(checkBackup(backupText(b), 100), { entries: [], history: JSON.parse(history) });
  });
});

describe('restore refusals', () => {
  const H = 'lumaret-studio-history-v2';
  const withHistory = (list) => file({ [H]: JSON.stringify(list) });
  const result = (extra) => ({ index: 0, stage: 'Warm-up', round: 1, name: 'Squats', target: '10 reps', ms: 1000, status: 'Finished', reps: 3, completionSource: 'camera', heartRate: null, ...extra });
  const good = (extra = {}, results = [result()]) => ({ id: 'g', started: 1, ended: 2, rounds: 3, config: { preset: 'easy' }, total: 10, active: 5, rest: 5, planned: 42, phasePlanned: [5, 24, 8, 5], planSummary: [{ si: 0, r: 0, name: 'Squats', target: '10 reps' }], heartRate: null, records: results, ...extra });

  test('each check, in order, named in words', () => {
    const cases = [
      ['too large', file({}), BACKUP_LIMIT + 1, 'Backup too large (more than 20 MiB)'],
      ['cut short', file({ [H]: history }).slice(0, 40), 10, 'This file is not a complete backup: it is cut short or damaged (not valid JSON).'],
      ['older, without a format', JSON.stringify({ data: {} }), 10, 'This backup is from an older version of the studio (it names no format) and cannot be restored here.'],
      ['unknown format', file({}, 'other'), 10, 'This backup has an unknown format ("other"), perhaps from a newer version of the studio.'],
      ['data not an object', JSON.stringify({ format: 'lumaret-studio-backup-v1', data: [] }), 10, 'This backup holds no data.'],
      ['a list', '[]', 10, 'This file is not a studio backup.'],
      ['unfinished session key', file({ 'lumaret-studio-active-v2': 'null' }), 10, 'Invalid setting: "lumaret-studio-active-v2" is not kept in a backup'],
      ['foreign key', file({ 'kinovent-pose-backend': '"tasks"' }), 10, 'Invalid setting: "kinovent-pose-backend" is not kept in a backup'],
      ['value not text', file({ 'lumaret-poseAuto': true }), 10, 'Invalid setting: lumaret-poseAuto is not stored text'],
      ['value not JSON', file({ 'lumaret-poseAuto': 'yes' }), 10, 'Invalid setting: lumaret-poseAuto is damaged (not valid JSON)'],
      ['markup in history', withHistory([{ started: 1, records: [], name: '<img src=x>' }]), 10, 'History contains unsupported markup'],
      ['history not JSON', file({ [H]: '[{"started":1' }), 10, 'The workout history in this backup is damaged (not valid JSON).'],
      ['history not a list', file({ [H]: '{}' }), 10, 'The workout history in this backup is not a list of sessions.'],
      // The first failure wins: an invalid setting before a bad history.
      ['first failure wins', file({ 'lumaret-studio-active-v2': 'null', [H]: '[null]' }), 10, 'Invalid setting: "lumaret-studio-active-v2" is not kept in a backup'],
    ];
    for (const [name, text, size, message] of cases) {
      const checked = checkBackup(text, size);
      assert.equal(checked.entries, undefined, name);
      assert.equal(checked.error, message, name);
    }
  });

  test('every field of every session is checked against what the page writes', () => {
    const cases = [
      [null, 'Session 2: is not a session record'],
      [{ started: 1 }, 'Session 2: the exercise results are not a list'],
      [{ started: '1', records: [] }, 'Session 2: the start time is not a time'],
      [good({ id: {} }), 'Session 2: the id is neither text nor a number'],
      [good({ total: 'long' }), 'Session 2: the total time is not a number of milliseconds'],
      [good({ active: -1 }), 'Session 2: the active time is not a number of milliseconds'],
      [good({ rounds: 'x' }), 'Session 2: the number of main rounds is not a whole number'],
      [good({ planned: 1.5 }), 'Session 2: the number of planned exercises is not a whole number'],
      [good({ config: { preset: 7 } }), 'Session 2: the plan is not a plan record with its name as text'],
      [good({ phasePlanned: [5, 'x'] }), 'Session 2: the planned exercises per stage are not whole numbers'],
      [good({ planSummary: [{ si: 0, r: 0, name: 42, target: '' }] }), 'Session 2: the plan list is not a list of exercises with their names and targets as text'],
      [good({ heartRate: { average: 'high' } }), 'Session 2: the heart-rate summary is not numbers'],
      [good({ difficulty: 'brutal' }), 'Session 2: the difficulty is not one of easy, moderate or hard'],
      [good({}, [result(), 'x']), 'Session 2: result 2 is not a record'],
      [good({}, [result({ name: 42 })]), 'Session 2: the exercise name is not text (result 1)'],
      [good({}, [result({ ms: 'x' })]), 'Session 2: the active time is not a number of milliseconds (result 1)'],
      [good({}, [result({ reps: 'many' })]), 'Session 2: the repetitions are not a whole number (result 1)'],
      [good({}, [result({ status: 'Done' })]), 'Session 2: the status is not Finished, Skipped or Partial (result 1)'],
      [good({}, [result({ round: 0 })]), 'Session 2: the round is not a whole number from 1 (result 1)'],
      [good({}, [result({ completionSource: 'magic' })]), 'Session 2: the completion source is not manual, camera, voice or timer (result 1)'],
      [good({}, [result({ heartRate: 5 })]), 'Session 2: the heart-rate summary is not numbers (result 1)'],
    ];
    for (const [bad, message] of cases) assert.equal(checkBackup(withHistory([good(), bad]), 10).error, message, message);
    // What older versions wrote, without the fields they did not know.
    const older = { started: 5, total: 10, active: 5, rest: 5, rounds: 3, planned: 42, records: [{ name: 'Plank', ms: 0, status: 'Skipped' }] };
    const checked = checkBackup(file({ [H]: JSON.stringify([good(), older]), 'lumaret-poseAuto': 'true' }), 10);
    assert.equal(checked.error, undefined);
    assert.deepEqual(checked.entries, [['lumaret-poseAuto', 'true']]);
    assert.deepEqual(checked.history, [good(), older]);
  });

  test('a record as the session engine writes it passes, rated or not', () => {
    const s = createSession(presetConfig('standard', configFrom({})), 1_700_000_000_000);
    s.records.push(exerciseResult(s, { status: 'Finished', ms: 12345, reps: 12, source: 'camera' }));
    s.index = 1;
    s.records.push(exerciseResult(s, { status: 'Skipped', ms: 0, reps: 0 }));
    s.hrSamples = [{ t: 1_700_000_001_000, bpm: 120, index: 0 }];
    const record = JSON.parse(JSON.stringify(finishedRecord(s, 1_700_000_100_000)));
    assert.equal(sessionProblem(record), null);
    assert.equal(sessionProblem({ ...record, difficulty: 'hard' }), null);
  });
});
