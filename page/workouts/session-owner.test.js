import assert from 'node:assert/strict';
import { test } from 'node:test';
import { KEYS, useStorage } from '../shell/storage.js';
import { claimHolder, claimSession, keepClaim, releaseSession, STALE_MS, takenOver, windowId } from './session-owner.js';

test('who holds the session, by the stored claim', () => {
  const now = 1_000_000;
  const cases = [
    ['no claim', null, 'free'],
    ['claim of this window', { window: 'me', at: now - 10 * STALE_MS }, 'here'],
    ['fresh claim of another window', { window: 'other', at: now - STALE_MS + 1 }, 'elsewhere'],
    ['claim renewed "later" by another window (clocks differ)', { window: 'other', at: now + 5000 }, 'elsewhere'],
    ['stale claim: the other window is gone', { window: 'other', at: now - STALE_MS }, 'free'],
    ['old claim whose window saved lately', { window: 'other', at: now - 10 * STALE_MS }, 'elsewhere', now - 1000],
    ['old claim, last save as old', { window: 'other', at: now - 10 * STALE_MS }, 'free', now - STALE_MS],
    ['old claim, unreadable save time', { window: 'other', at: now - 10 * STALE_MS }, 'free', 'soon'],
    ['unreadable claim', { window: 7, at: now }, 'free'],
    ['claim without a time', { window: 'other' }, 'free'],
    // What the claim's window answered when asked.
    ['fresh claim, its window silent: crashed', { window: 'other', at: now }, 'free', now, 'gone'],
    ['old claim, its window answered in sight', { window: 'other', at: now - 10 * STALE_MS }, 'elsewhere', now - 10 * STALE_MS, 'visible'],
    ['fresh claim, its window answered while hidden', { window: 'other', at: now - 10 * STALE_MS }, 'elsewhere', now - 1000, 'hidden'],
    ['stale claim, its window answered while hidden', { window: 'other', at: now - STALE_MS }, 'free', now - STALE_MS, 'hidden'],
    ['own claim, whatever was heard', { window: 'me', at: now }, 'here', now, 'gone'],
  ];
  for (const [what, claim, holder, lastSaved, presence] of cases) assert.equal(claimHolder(claim, 'me', now, lastSaved, presence), holder, what);
});

test('a window keeps its claim, writes it again when it has gone, and never writes over another window\'s', () => {
  const data = new Map();
  useStorage({ getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, String(v)) });
  const claim = () => JSON.parse(data.get(KEYS.owner));
  try {
    assert.ok(claimSession(5));
    assert.deepEqual(claim(), { window: windowId, at: 5 });
    assert.equal(keepClaim(9), true);
    assert.deepEqual(claim(), { window: windowId, at: 5 }, 'kept as it is');
    releaseSession();
    assert.equal(claim(), null);
    assert.equal(keepClaim(9), true);
    assert.deepEqual(claim(), { window: windowId, at: 9 }, 'written again');
    data.set(KEYS.owner, JSON.stringify({ window: 'other', at: 6 }));
    assert.equal(takenOver(), true);
    assert.equal(keepClaim(10), false);
    releaseSession();
    assert.deepEqual(claim(), { window: 'other', at: 6 });
  } finally {
    useStorage(null);
  }
});
