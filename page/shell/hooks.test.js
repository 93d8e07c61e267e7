import assert from 'node:assert/strict';
import { test } from 'node:test';
import { emit, on } from './hooks.js';

test('hooks call listeners in order, survive a failing one, and can be removed', () => {
  const calls = [];
  const errors = console.error;
  console.error = () => {};
  try {
    const offA = on('screen-change', (d) => calls.push(`a:${d.name}`));
    const offB = on('screen-change', () => {
      throw new Error('boom');
    });
    const offC = on('screen-change', (d) => calls.push(`c:${d.name}`));
    emit('screen-change', { name: 'plan' });
    offA();
    emit('screen-change', { name: 'history' });
    offB();
    offC();
  } finally {
    console.error = errors;
  }
  assert.deepEqual(calls, ['a:plan', 'c:plan', 'c:history']);
});

test('unknown hook names fail at once', () => {
  assert.throws(() => on('screen-chnage', () => {}), /unknown hook/);
  assert.throws(() => emit('nope'), /unknown hook/);
});
