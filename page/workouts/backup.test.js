import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { BACKUP_LIMIT, backupText, buildBackup, checkBackup, studioKeys } from './backup.js';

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
    assert.deepEqual(checkBackup(backupText(b), 100), { entries: [['lumaret-studio-history-v2', history]] });
  });
});

describe('restore refusals', () => {
  test('each check, in order', () => {
    const cases = [
      ['too large', file({}), BACKUP_LIMIT + 1, 'Backup too large'],
      ['not JSON', '{oops', 10, /JSON/],
      ['wrong format', file({}, 'other'), 10, 'Invalid backup format'],
      ['data not an object', JSON.stringify({ format: 'lumaret-studio-backup-v1', data: [] }), 10, 'Invalid backup format'],
      ['a list', '[]', 10, 'Invalid backup format'],
      ['unfinished session key', file({ 'lumaret-studio-active-v2': 'null' }), 10, 'Invalid setting'],
      ['foreign key', file({ 'kinovent-pose-backend': '"tasks"' }), 10, 'Invalid setting'],
      ['value not text', file({ 'lumaret-poseAuto': true }), 10, 'Invalid setting'],
      ['value not JSON', file({ 'lumaret-poseAuto': 'yes' }), 10, /JSON/],
      ['markup in history', file({ 'lumaret-studio-history-v2': JSON.stringify([{ started: 1, records: [], name: '<img src=x>' }]) }), 10, 'History contains unsupported markup'],
      ['history not a list', file({ 'lumaret-studio-history-v2': '{}' }), 10, 'Invalid workout history'],
      ['history null entry', file({ 'lumaret-studio-history-v2': '[null]' }), 10, 'Invalid workout history'],
      ['history without records', file({ 'lumaret-studio-history-v2': '[{"started":1}]' }), 10, 'Invalid workout history'],
      ['history text start', file({ 'lumaret-studio-history-v2': '[{"started":"1","records":[]}]' }), 10, 'Invalid workout history'],
      // The first failure wins: an invalid setting before a bad history.
      ['first failure wins', file({ 'lumaret-studio-active-v2': 'null', 'lumaret-studio-history-v2': '[null]' }), 10, 'Invalid setting'],
    ];
    for (const [name, text, size, message] of cases) {
      const result = checkBackup(text, size);
      assert.equal(result.entries, undefined, name);
      if (message instanceof RegExp) assert.match(result.error, message, name);
      else assert.equal(result.error, message, name);
    }
  });
});
