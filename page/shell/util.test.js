import assert from 'node:assert/strict';
import { test } from 'node:test';
import { clamp, fmt, mix, percent } from './util.js';

test('fmt gives clock text, hours only from one hour on', () => {
  const cases = [
    [-5000, '00:00'],
    [0, '00:00'],
    [999, '00:00'],
    [59999, '00:59'],
    [61000, '01:01'],
    [3599999, '59:59'],
    [3600000, '01:00:00'],
    [360000000, '100:00:00'],
    [NaN, '00:00'],
    ['abc', '00:00'],
  ];
  for (const [ms, text] of cases) assert.equal(fmt(ms), text, `fmt(${ms})`);
});

test('percent rounds to the nearest integer and is 0 for a zero total', () => {
  assert.equal(percent(1, 3), 33);
  assert.equal(percent(2, 3), 67);
  assert.equal(percent(5, 0), 0);
  assert.equal(percent(3, 3), 100);
});

test('clamp and mix', () => {
  assert.equal(clamp(5, 1, 3), 3);
  assert.equal(clamp(-1, 1, 3), 1);
  assert.equal(mix(2, 4, 0.25), 2.5);
});
