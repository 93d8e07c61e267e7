// The built slot, variants and host image: sizes, byte layout, flavours,
// and the invariants the launcher checks at run time.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { describe, test } from 'node:test';
import {
  BOOTSTRAP_PREFIX,
  BOOTSTRAP_SUFFIX,
  BRIDGE_PORTS,
  SLOT_LENGTH,
  VARIANT_LENGTH,
  bootstrapPage,
  padVariant,
  pageFromBootstrap,
} from '../../packaging/bootstrap.mjs';
import { HOST_FLAVOUR, applyFlavour, variantFlavour } from '../../packaging/flavours.mjs';
import { assemblePage, checkPage } from '../../packaging/build-page.mjs';
import { BUILD, PLACEHOLDER } from '../lib/host.mjs';

const targets = [
  ['linux', 'host/Kinovent-core'],
  ['windows', 'host/Kinovent-core.exe'],
].filter(([target]) => fs.existsSync(path.join(BUILD, target, 'gen/page-slot.bin')));

function bootstrapOutsidePayload(bytes) {
  const text = Buffer.from(bytes).toString('utf8');
  const end = text.indexOf(BOOTSTRAP_SUFFIX);
  return [text.slice(0, BOOTSTRAP_PREFIX.length), text.slice(end).trimEnd()];
}

for (const [target, hostImage] of targets) {
  const gen = path.join(BUILD, target, 'gen');
  const slot = fs.readFileSync(path.join(gen, 'page-slot.bin'));
  const variants = new Map(BRIDGE_PORTS.map((p) => [p, fs.readFileSync(path.join(gen, `boots/${p}.html`))]));

  describe(`${target} build`, () => {
    test('slot and variants have their fixed lengths and padding', () => {
      assert.equal(slot.length, SLOT_LENGTH);
      assert.equal(slot[SLOT_LENGTH - 1], 0x0a, 'final line feed');
      assert.equal(slot[SLOT_LENGTH - 2], 0x20, 'space padding before it');
      assert.equal(slot.subarray(0, 15).toString(), '<!DOCTYPE html>');
      assert.equal(fs.readdirSync(path.join(gen, 'boots')).sort().join(), BRIDGE_PORTS.map((p) => `${p}.html`).join());
      for (const [port, variant] of variants) {
        assert.equal(variant.length, VARIANT_LENGTH, `variant ${port}`);
        assert.equal(variant[VARIANT_LENGTH - 1], 0x20, `variant ${port} ends in a space`);
      }
    });

    test('the bootstrap text outside the payload is the same in all 18 copies', () => {
      const reference = bootstrapOutsidePayload(slot);
      assert.equal(reference[0], BOOTSTRAP_PREFIX);
      assert.equal(reference[1], BOOTSTRAP_SUFFIX);
      for (const [port, variant] of variants) {
        const [prefix, suffix] = bootstrapOutsidePayload(variant);
        assert.ok(prefix === reference[0] && suffix === reference[1], `variant ${port}`);
      }
      assert.ok(!slot.toString().includes('\n ') && slot.toString().trimEnd().indexOf('\n') < 0, 'no line breaks');
    });

    test('payloads are gzip members with no name, mtime 0 and best compression', () => {
      const text = slot.toString('utf8');
      const payload = text.slice(BOOTSTRAP_PREFIX.length, text.indexOf(BOOTSTRAP_SUFFIX));
      assert.match(payload, /^[A-Za-z0-9+/]+={0,2}$/);
      const member = Buffer.from(payload, 'base64');
      assert.deepEqual([...member.subarray(0, 4)], [0x1f, 0x8b, 8, 0], 'deflate, no flags (no name)');
      assert.equal(member.readUInt32LE(4), 0, 'mtime 0');
      assert.equal(member[8], 2, 'best compression');
      assert.ok(zlib.gunzipSync(member).length > 0);
    });

    test('variants differ from the host page only in the three flavour literals', () => {
      const page = pageFromBootstrap(slot);
      assert.equal(page.split(PLACEHOLDER).length - 1, 2, 'the page holds the placeholder twice');
      for (const [port, variant] of variants) {
        const decoded = pageFromBootstrap(variant);
        assert.equal(decoded, applyFlavour(page, variantFlavour(port)), `variant ${port}`);
        assert.ok(decoded.includes(JSON.stringify(`http://127.0.0.1:${port}`)));
      }
      // For 43183 the address is the host's own: only the two messages differ.
      const same = pageFromBootstrap(variants.get(43183));
      const diff = [...Object.keys(HOST_FLAVOUR)].filter(
        (k) => !same.includes(JSON.stringify(HOST_FLAVOUR[k])),
      );
      assert.deepEqual(diff, ['bridgeStatus', 'bridgeNotice']);
    });

    test('the host image holds the slot at the recorded offset', () => {
      const image = fs.readFileSync(path.join(BUILD, target, hostImage));
      const offset = Number(fs.readFileSync(path.join(gen, 'slot-offset.txt'), 'utf8'));
      assert.ok(Number.isInteger(offset) && offset > 0);
      assert.ok(image.length > offset + VARIANT_LENGTH - 1, 'image longer than offset + 209,528');
      assert.equal(image.subarray(offset, offset + 15).toString(), '<!DOCTYPE html>');
      assert.ok(image.subarray(offset, offset + SLOT_LENGTH).equals(slot), 'the slot bytes at the offset');
      const packed = fs.readFileSync(path.join(gen, 'core-image.gz'));
      assert.equal(packed.readUInt32LE(4), 0, 'mtime 0');
      assert.equal(packed[3], 0, 'no name');
      assert.ok(zlib.gunzipSync(packed).equals(image), 'the packed image is the finished host');
    });
  });
}

describe('page assembly', () => {
  test('a bootstrap page too long for the slot stops the build', () => {
    const big = Buffer.alloc(VARIANT_LENGTH + 1, 0x61);
    assert.throws(() => padVariant(big, 'port 43190'), /more than the 209529 the slot can hold/);
    assert.equal(padVariant(Buffer.alloc(VARIANT_LENGTH, 0x61), 'x').length, VARIANT_LENGTH);
  });

  test('a page that would not survive packing is refused', () => {
    const template = '<head><!--kv:style--></head><body><!--kv:script--></body>';
    assert.throws(() => assemblePage(template, { js: 'x="</script>"', css: '' }), /<\/script/);
    assert.throws(() => assemblePage('<body></body>', { js: '', css: '' }), /kv:style/);
    const flavours = Object.values(HOST_FLAVOUR).map((v) => JSON.stringify(v)).join(';');
    assert.throws(() => checkPage(`${PLACEHOLDER} ${flavours}`), /exactly twice/);
    assert.throws(() => checkPage(`${PLACEHOLDER}${PLACEHOLDER}`), /flavour literal obsBase occurs 0 times/);
    assert.doesNotThrow(() => checkPage(`${PLACEHOLDER}${PLACEHOLDER}${flavours}`));
  });

  test('bootstrap round trip keeps the page byte for byte, including "$&"', () => {
    const page = 'héllo $& $1 ' + PLACEHOLDER;
    assert.equal(pageFromBootstrap(bootstrapPage(page)), page);
  });
});
