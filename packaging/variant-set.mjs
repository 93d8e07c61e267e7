// The 17 page variants packed for the launcher: one of them whole, the
// others as the bits where their gzip payload differs from it or from a
// variant listed before them.
//
// A variant is a bootstrap page: a fixed text, the base64 of a gzip member,
// a fixed text and spaces up to VARIANT_LENGTH. Their pages differ only in
// the bridge port literal, so their deflate streams match bit for bit except
// for a few bits near that literal; everything after it is the same bits,
// shifted. Each variant's payload is therefore stored as a list of bit runs:
// copied from a reference payload or given literally. A port whose digits
// change deflate's first Huffman tables differs from the first variant over a
// whole block; the ports compressed alike then copy from it instead.
//
// Layout (integers are unsigned 32-bit little-endian):
//   "KVV2"
//   variant length
//   head length, head bytes      text before the payload
//   tail length, tail bytes      text after the payload, before the spaces
//   base length, base bytes      the first variant's payload (a gzip member)
//   variant count, then per variant:
//     port, reference (0: the base, n: the payload of the n-th variant,
//     which is listed before this one), run count, then per run:
//       kind (0: copy, 1: literal), bit count,
//       copy: the first bit in the reference; literal: the bits,
//       ceil(count / 8) bytes
// Bits are numbered from the least significant bit of each byte, the order in
// which deflate writes them.
import { VARIANT_LENGTH } from './bootstrap.mjs';

const MAGIC = 'KVV2';
const COPY = 0;
const LITERAL = 1;
// How far apart the tails of two payloads may be shifted, in bits.
const SHIFT_RANGE = 64;

const OPEN = 'atob("';
const CLOSE = '")';

// The text around the base64 payload of a bootstrap page and the payload.
function splitVariant(bytes, label) {
  const text = bytes.toString('latin1');
  const start = text.indexOf(OPEN);
  const end = start < 0 ? -1 : text.indexOf(CLOSE, start + OPEN.length);
  if (end < 0) throw new Error(`variant ${label} holds no payload`);
  const payloadText = text.slice(start + OPEN.length, end);
  const payload = Buffer.from(payloadText, 'base64');
  if (payload.toString('base64') !== payloadText) throw new Error(`variant ${label}: payload is not canonical base64`);
  const rest = text.slice(end);
  const tail = rest.replace(/ +$/, '');
  return {
    head: bytes.subarray(0, start + OPEN.length),
    payload,
    tail: Buffer.from(tail, 'latin1'),
  };
}

const bit = (bytes, i) => (bytes[i >> 3] >> (i & 7)) & 1;

function bitsOf(bytes, from, count) {
  const out = Buffer.alloc(Math.ceil(count / 8));
  for (let i = 0; i < count; i++) out[i >> 3] |= bit(bytes, from + i) << (i & 7);
  return out;
}

// Bit runs that rebuild `target` from `base`: the common start, the changed
// bits, the common part after them (at the shift that keeps most of it), and
// whatever is left at the end (the gzip trailer) given literally.
export function diffPayload(base, target) {
  const baseBits = base.length * 8;
  const targetBits = target.length * 8;
  const trailerBits = 64; // CRC-32 and length: they differ whenever anything does
  const bodyEnd = targetBits - trailerBits;
  let prefix = 0;
  while (prefix < bodyEnd && prefix < baseBits - trailerBits && bit(base, prefix) === bit(target, prefix)) prefix++;
  let best = { length: 0, shift: 0 };
  const nominal = targetBits - baseBits;
  for (let shift = nominal - SHIFT_RANGE; shift <= nominal + SHIFT_RANGE; shift++) {
    let j = bodyEnd - 1;
    while (j >= prefix && j - shift >= 0 && j - shift < baseBits - trailerBits && bit(target, j) === bit(base, j - shift)) j--;
    if (bodyEnd - 1 - j > best.length) best = { length: bodyEnd - 1 - j, shift };
  }
  const runs = [];
  const add = (run) => run.count > 0 && runs.push(run);
  const changedEnd = bodyEnd - best.length;
  add({ kind: COPY, count: prefix, from: 0 });
  add({ kind: LITERAL, count: changedEnd - prefix, bits: bitsOf(target, prefix, changedEnd - prefix) });
  add({ kind: COPY, count: best.length, from: changedEnd - best.shift });
  add({ kind: LITERAL, count: trailerBits, bits: bitsOf(target, bodyEnd, trailerBits) });
  return runs;
}

export function applyRuns(base, runs) {
  const total = runs.reduce((sum, run) => sum + run.count, 0);
  const out = Buffer.alloc(Math.ceil(total / 8));
  let at = 0;
  for (const run of runs) {
    for (let i = 0; i < run.count; i++, at++) {
      const value = run.kind === COPY ? bit(base, run.from + i) : bit(run.bits, i);
      out[at >> 3] |= value << (at & 7);
    }
  }
  return out;
}

function padTo(text, length) {
  if (text.length > length) throw new Error('variant longer than the variant length');
  return Buffer.concat([text, Buffer.alloc(length - text.length, 0x20)]);
}

// Packs variants (a Map of port to bytes) and checks that every one of them
// comes back byte for byte.
export function packVariants(variants) {
  const entries = [...variants.entries()];
  const parts = entries.map(([port, bytes]) => ({ port, bytes, ...splitVariant(bytes, port) }));
  const [first] = parts;
  for (const part of parts) {
    if (part.bytes.length !== VARIANT_LENGTH) throw new Error(`variant ${part.port} is not ${VARIANT_LENGTH} bytes`);
    if (!part.head.equals(first.head) || !part.tail.equals(first.tail))
      throw new Error(`variant ${part.port} differs from ${first.port} outside its payload`);
  }
  const chunks = [Buffer.from(MAGIC, 'latin1')];
  const u32 = (value) => {
    const b = Buffer.alloc(4);
    b.writeUInt32LE(value);
    chunks.push(b);
  };
  const bytes = (b) => {
    u32(b.length);
    chunks.push(b);
  };
  const literalBits = (runs) => runs.reduce((sum, run) => sum + (run.kind === LITERAL ? run.count : 0), 0);
  // References: the base, then every payload listed so far.
  const references = [first.payload];
  const listed = parts.map((part) => {
    let best = null;
    references.forEach((reference, index) => {
      const runs = diffPayload(reference, part.payload);
      if (!best || literalBits(runs) < literalBits(best.runs)) best = { reference: index, runs };
    });
    if (!applyRuns(references[best.reference], best.runs).equals(part.payload))
      throw new Error(`variant ${part.port} does not rebuild`);
    references.push(part.payload);
    return { port: part.port, ...best };
  });
  u32(VARIANT_LENGTH);
  bytes(first.head);
  bytes(first.tail);
  bytes(first.payload);
  u32(listed.length);
  for (const { port, reference, runs } of listed) {
    u32(port);
    u32(reference);
    u32(runs.length);
    for (const run of runs) {
      u32(run.kind);
      u32(run.count);
      if (run.kind === COPY) u32(run.from);
      else chunks.push(run.bits);
    }
  }
  const packed = Buffer.concat(chunks);
  for (const part of parts) {
    if (!unpackVariant(packed, part.port).equals(part.bytes)) throw new Error(`variant ${part.port} does not unpack`);
  }
  return packed;
}

// The variant for `port`, as the launcher rebuilds it.
export function unpackVariant(packed, port) {
  let at = 0;
  const u32 = () => {
    const value = packed.readUInt32LE(at);
    at += 4;
    return value;
  };
  const bytes = (count = u32()) => {
    const out = packed.subarray(at, at + count);
    at += count;
    return out;
  };
  if (bytes(4).toString('latin1') !== MAGIC) throw new Error('not a variant set');
  const length = u32();
  const head = bytes();
  const tail = bytes();
  const payloads = [bytes()];
  const count = u32();
  for (let v = 0; v < count; v++) {
    const entryPort = u32();
    const reference = payloads[u32()];
    const runs = [];
    for (let r = u32(); r > 0; r--) {
      const kind = u32();
      const bitCount = u32();
      runs.push(kind === COPY ? { kind, count: bitCount, from: u32() } : { kind, count: bitCount, bits: bytes(Math.ceil(bitCount / 8)) });
    }
    const payload = applyRuns(reference, runs);
    if (entryPort === port) return padTo(Buffer.concat([head, Buffer.from(payload.toString('base64'), 'latin1'), tail]), length);
    payloads.push(payload);
  }
  throw new Error(`no variant for port ${port}`);
}
