import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { describe, test } from 'node:test';
import { BRIDGE_PORTS, bootstrapPage, padVariant } from './bootstrap.mjs';
import { HOST_FLAVOUR, applyFlavour, variantFlavour } from './flavours.mjs';
import { applyRuns, diffPayload, packVariants, unpackVariant } from './variant-set.mjs';

// A page with the three flavour literals somewhere in its middle and text
// that compresses like a real script.
function page() {
  const words = [];
  const random = crypto.createHash('sha256');
  for (let i = 0; i < 4000; i++) words.push(`w${random.update(String(i)).copy().digest('hex').slice(0, 3 + (i % 5))}`);
  const literals = Object.values(HOST_FLAVOUR).map((v) => `const x=${JSON.stringify(v)};`);
  return words.slice(0, 2500).join(' ') + literals.join('') + words.slice(2500).join(' ');
}

function variants(text = page()) {
  return new Map(BRIDGE_PORTS.map((port) => [port, padVariant(bootstrapPage(applyFlavour(text, variantFlavour(port))), port)]));
}

describe('packed page variants', () => {
  test('every variant unpacks byte for byte from a set far smaller than the copies', () => {
    const all = variants();
    const packed = packVariants(all);
    for (const [port, bytes] of all) assert.ok(unpackVariant(packed, port).equals(bytes), `port ${port}`);
    const copies = [...all.values()].reduce((sum, b) => sum + b.length, 0);
    assert.ok(packed.length < copies / 10, `${packed.length} bytes packed for ${copies} bytes of copies`);
    assert.throws(() => unpackVariant(packed, 43200), /no variant for port 43200/);
  });

  test('ports whose payloads part ways copy from a variant coded alike', () => {
    // Two unrelated pages stand for two ways deflate codes the ports: a
    // set holding every odd port's payload whole would take 9 payloads.
    const [a, b] = [variants(page()), variants(page().split(' ').reverse().join(' '))];
    const all = new Map(BRIDGE_PORTS.map((port) => [port, (port % 2 ? a : b).get(port)]));
    const packed = packVariants(all);
    for (const [port, bytes] of all) assert.ok(unpackVariant(packed, port).equals(bytes), `port ${port}`);
    const payload = Buffer.from(all.get(43183).toString('latin1').match(/atob\("([^"]*)"\)/)[1], 'base64').length;
    assert.ok(packed.length < 4 * payload, `${packed.length} bytes packed, ${payload} bytes per payload`);
  });

  test('payloads that share nothing still rebuild exactly', () => {
    const a = crypto.randomBytes(300);
    const b = crypto.randomBytes(211);
    assert.ok(applyRuns(a, diffPayload(a, b)).equals(b));
    assert.ok(applyRuns(a, diffPayload(a, a)).equals(a));
  });

  test('variants that differ outside their payload are refused', () => {
    const all = variants();
    const odd = Buffer.from(all.get(43190));
    odd[3] ^= 0x20;
    all.set(43190, odd);
    assert.throws(() => packVariants(all), /variant 43190 differs from 43183 outside its payload/);
  });
});
