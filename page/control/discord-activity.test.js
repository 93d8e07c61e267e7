import assert from 'node:assert/strict';
import { test } from 'node:test';
import { stages } from '../workouts/catalogue.js';
import { presenceActivity, validAppId } from './discord-activity.js';

const entry = (si, i) => ({ si, r: 0, item: stages[si].items[i] });

test('application ids: 16 to 22 digits and nothing else', () => {
  for (const id of ['1234567890123456', '1234567890123456789012']) assert.equal(validAppId(id), true, id);
  for (const id of ['123456789012345', '12345678901234567890123', '12345678 90123456', '1234567890123456\n', '+1234567890123456', '']) {
    assert.equal(validAppId(id), false, JSON.stringify(id));
  }
});

test('the activity of a session: exercise and stage, finished entries, start in whole seconds', () => {
  const plan = Array.from({ length: 12 }, (_, i) => entry(i < 5 ? 0 : 1, i % 5));
  const records = ['Finished', 'Skipped', 'Finished', 'Partial', 'Finished'].map((status) => ({ status }));
  const session = { plan, records, index: 5, started: 1760000000999 };
  assert.deepEqual(presenceActivity(session), {
    details: `${stages[1].items[0].name} · ${stages[1].name}`,
    state: '3/12 sets · 25% complete',
    timestamps: { start: 1760000000 },
  });
});

test('no session, no current entry or an empty plan give no activity', () => {
  assert.equal(presenceActivity(null), null);
  assert.equal(presenceActivity({ plan: [entry(0, 0)], records: [{ status: 'Finished' }], index: 1, started: 0 }), null);
  assert.equal(presenceActivity({ plan: [], records: [], index: 0, started: 0 }), null);
});
