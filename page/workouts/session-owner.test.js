import assert from 'node:assert/strict';
import { test } from 'node:test';
import { KEYS, useStorage } from '../shell/storage.js';
import { claimHolder, claimSession, releaseSession, STALE_MS, takenOver, windowId } from './session-owner.js';

test('who holds the session, by the stored claim', () => {
  const now = 1_000_000;
  const cases = [
    ['no claim', null, 'free'],
    ['claim of this window', { window: 'me', at: now - 10 * STALE_MS }, 'here'],
    ['fresh claim of another window', { window: 'other', at: now - STALE_MS + 1 }, 'elsewhere'],
    ['claim renewed "later" by another window (clocks differ)', { window: 'other', at: now + 5000 }, 'elsewhere'],
    ['stale claim: the other window is gone', { window: 'other', at: now - STALE_MS }, 'free'],
    ['unreadable claim', { window: 7, at: now }, 'free'],
    ['claim without a time', { window: 'other' }, 'free'],
  ];
  for (const [what, claim, holder] of cases) assert.equal(claimHolder(claim, 'me', now), holder, what);
});

test('a claim is renewed by its window, given up on leaving, and never released over another window', () => {
  const data = new Map();
  useStorage({ getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, String(v)) });
  try {
    assert.ok(claimSession(5));
    assert.deepEqual(JSON.parse(data.get(KEYS.owner)), { window: windowId, at: 5 });
    assert.equal(takenOver(), false);
    releaseSession();
    assert.equal(data.get(KEYS.owner), 'null');
    data.set(KEYS.owner, JSON.stringify({ window: 'other', at: 6 }));
    assert.equal(takenOver(), true);
    releaseSession();
    assert.deepEqual(JSON.parse(data.get(KEYS.owner)), { window: 'other', at: 6 });
  } finally {
    useStorage(null);
  }
});
