import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { addSample, hrRatio, hrZone, isFresh, liveHrInfo, personalMax, studioHrSummary, studioParseHR } from './heart-rate-data.js';

const view = (...bytes) => new DataView(Uint8Array.from(bytes).buffer);

describe('studioParseHR', () => {
  const cases = [
    ['8-bit value', view(0x00, 0x48), 72],
    ['16-bit value', view(0x01, 0x48, 0x00), 72],
    ['16-bit value above 255', view(0x01, 0x00, 0x01), 256],
    ['16-bit value too short', view(0x01, 0x48), null],
    ['only the flags byte', view(0x00), null],
    ['empty', view(), null],
    ['zero', view(0x00, 0x00), null],
    ['259 is the largest valid value', view(0x01, 0x03, 0x01), 259],
    ['260 is invalid', view(0x01, 0x04, 0x01), null],
    ['300 is invalid', view(0x01, 0x2c, 0x01), null],
    ['other flags and RR intervals are ignored', view(0x16, 0x5a, 0x10, 0x03, 0x20, 0x03), 90],
    ['no value', undefined, null],
    ['not a byte view', { byteLength: 2 }, null],
  ];
  for (const [name, value, want] of cases) test(name, () => assert.equal(studioParseHR(value), want));
});

describe('studioHrSummary', () => {
  test('average is rounded; invalid values and junk entries are left out', () => {
    const samples = [{ bpm: 100 }, { bpm: 101 }, { bpm: 0 }, { bpm: 260 }, null, { bpm: 'x' }, { bpm: 150 }];
    assert.deepEqual(studioHrSummary(samples), { average: 117, max: 150, min: 100, samples: 3 });
  });
  test('none without valid samples', () => {
    assert.equal(studioHrSummary([]), null);
    assert.equal(studioHrSummary([{ bpm: 0 }]), null);
    assert.equal(studioHrSummary('not a list'), null);
  });
});

describe('sampling and freshness', () => {
  test('readings every 500 ms give one sample every 2 s', () => {
    const list = [];
    for (let t = 0; t <= 10000; t += 500) addSample(list, { time: t, bpm: 120 });
    assert.deepEqual(list.map((s) => s.time), [0, 2000, 4000, 6000, 8000, 10000]);
  });
  test('the oldest sample goes beyond 30000', () => {
    const list = Array.from({ length: 30000 }, (_, i) => ({ time: i * 2000, bpm: 100 }));
    addSample(list, { time: 30000 * 2000, bpm: 101 });
    assert.equal(list.length, 30000);
    assert.equal(list[0].time, 2000);
    assert.equal(list.at(-1).bpm, 101);
  });
  test('fresh below 7000 ms', () => {
    assert.equal(isFresh(72, 1000, 7999), true);
    assert.equal(isFresh(72, 1000, 8000), false);
    assert.equal(isFresh(0, 1000, 1000), false);
  });
});

describe('zones', () => {
  test('ratio needs a maximum from 80 to 240', () => {
    assert.equal(hrRatio(152, 190), 80);
    assert.equal(hrRatio(152, '190'), 80);
    assert.equal(hrRatio(152, 60), null);
    assert.equal(hrRatio(152, 241), null);
    assert.equal(hrRatio(152, ''), null);
    assert.equal(hrRatio(152, 'abc'), null);
    assert.equal(personalMax(true), null);
    assert.equal(personalMax(80), 80);
  });
  test('zone borders', () => {
    const cases = [[49, 'below zone 1'], [50, 'zone 1'], [59, 'zone 1'], [60, 'zone 2'], [70, 'zone 3'], [80, 'zone 4'], [89, 'zone 4'], [90, 'zone 5'], [130, 'zone 5']];
    for (const [ratio, zone] of cases) assert.equal(hrZone(ratio), zone, String(ratio));
  });
});

describe('liveHrInfo', () => {
  test('fresh reading with a maximum and session samples', () => {
    const text = liveHrInfo({ fresh: true, bpm: 152, name: 'Strap HR-7', maxHR: '190', connected: true, summary: { average: 140, max: 160 } });
    assert.equal(text, 'Strap HR-7 · 80% of personal max · zone 4 · avg 140 / peak 160');
  });
  test('no zone with an out-of-range maximum; default device name', () => {
    assert.equal(liveHrInfo({ fresh: true, bpm: 152, name: '', maxHR: 60, connected: true, summary: null }), 'Bluetooth monitor');
  });
  test('not fresh', () => {
    assert.equal(liveHrInfo({ fresh: false, connected: true }), 'Connected · waiting for reading');
    assert.equal(liveHrInfo({ fresh: false, connected: false }), 'Heart rate monitor disconnected');
  });
});
