// Draws the Kinovent program icon and writes, next to this script:
//   icon-16.png ... icon-256.png  8-bit RGBA PNGs, one per size
//   kinovent.ico                  the six PNGs in one ICO directory
//   kinovent.rc                   resource script that puts the ICO in as icon 1
//
// No dependencies beyond Node itself. The output is deterministic: the same
// bytes on every run with the same zlib, so the committed files can be
// checked by regenerating them.
//
// Usage: node resources/make-icon.mjs

import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync, constants as zc } from 'node:zlib';

const SIZES = [16, 32, 48, 64, 128, 256];
const SUPERSAMPLE = 4; // 4x4 samples per pixel; coverage goes into alpha

const COLOURS = {
  tile: [0x13, 0x17, 0x19],
  lime: [0xd5, 0xf8, 0x5a],
  dot: [0xf4, 0xff, 0xd0],
};

// Geometry as fractions of the icon size, with minimum widths in pixels so the
// strokes stay legible at small sizes. At 16 px the rhombus grows and its
// stroke stays thin, otherwise its inside closes up into a solid blob.
function geometryFor(size) {
  if (size <= 16) {
    return {
      cornerRadius: 0.18 * size,
      rhombusRadius: 6.5,
      rhombusStroke: 1.5,
      crossHalfLength: 6.5,
      crossStroke: 1.5,
      dotRadius: 1.25,
    };
  }
  return {
    cornerRadius: 0.18 * size,
    rhombusRadius: 0.31 * size, // centre to each corner of the rhombus
    rhombusStroke: Math.max(2.0, 0.065 * size),
    crossHalfLength: 0.39 * size, // the cross reaches a little past the rhombus
    crossStroke: Math.max(1.5, 0.035 * size),
    dotRadius: Math.max(1.15, 0.055 * size),
  };
}

function insideRoundedSquare(x, y, size, r) {
  // Distance to the nearest corner centre when the point lies in a corner zone.
  const cx = x < r ? r : x > size - r ? size - r : x;
  const cy = y < r ? r : y > size - r ? size - r : y;
  const dx = x - cx;
  const dy = y - cy;
  return x >= 0 && y >= 0 && x <= size && y <= size && dx * dx + dy * dy <= r * r;
}

// Colour of one sample point, or null where the icon is transparent.
function sampleColour(x, y, size, g) {
  if (!insideRoundedSquare(x, y, size, g.cornerRadius)) return null;
  const c = size / 2;
  const dx = x - c;
  const dy = y - c;
  if (dx * dx + dy * dy <= g.dotRadius * g.dotRadius) return COLOURS.dot;
  // The rhombus sides run at 45 degrees, so the perpendicular distance to the
  // outline is the L1 distance off the radius divided by sqrt(2).
  const offOutline = Math.abs(Math.abs(dx) + Math.abs(dy) - g.rhombusRadius) / Math.SQRT2;
  if (offOutline <= g.rhombusStroke / 2) return COLOURS.lime;
  const half = g.crossStroke / 2;
  if (Math.abs(dx) <= half && Math.abs(dy) <= g.crossHalfLength) return COLOURS.lime;
  if (Math.abs(dy) <= half && Math.abs(dx) <= g.crossHalfLength) return COLOURS.lime;
  return COLOURS.tile;
}

function renderRgba(size) {
  const g = geometryFor(size);
  const rgba = Buffer.alloc(size * size * 4);
  const n = SUPERSAMPLE;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, gr = 0, b = 0, covered = 0;
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const colour = sampleColour(px + (sx + 0.5) / n, py + (sy + 0.5) / n, size, g);
          if (!colour) continue;
          r += colour[0];
          gr += colour[1];
          b += colour[2];
          covered++;
        }
      }
      const o = (py * size + px) * 4;
      if (covered === 0) continue; // fully transparent pixels stay 0,0,0,0
      // Average over the covered samples only (straight, not premultiplied, alpha).
      rgba[o] = Math.round(r / covered);
      rgba[o + 1] = Math.round(gr / covered);
      rgba[o + 2] = Math.round(b / covered);
      rgba[o + 3] = Math.round((255 * covered) / (n * n));
    }
  }
  return rgba;
}

// ---- PNG encoding ----

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(buffers) {
  let c = 0xffffffff;
  for (const buf of buffers) {
    for (let i = 0; i < buf.length; i++) c = CRC_TABLE[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const typeBytes = Buffer.from(type, 'ascii');
  const head = Buffer.alloc(4);
  head.writeUInt32BE(data.length);
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32([typeBytes, data]));
  return Buffer.concat([head, typeBytes, data, tail]);
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

const BPP = 4;

function filterRow(type, row, prev, out) {
  for (let i = 0; i < row.length; i++) {
    const a = i >= BPP ? row[i - BPP] : 0;
    const b = prev ? prev[i] : 0;
    const c = prev && i >= BPP ? prev[i - BPP] : 0;
    let predicted;
    switch (type) {
      case 0: predicted = 0; break;
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) >> 1; break;
      default: predicted = paeth(a, b, c); break;
    }
    out[i] = (row[i] - predicted) & 0xff;
  }
}

// Filtered scanlines: either one filter type for every row, or (type 'adaptive')
// the per-row choice with the smallest sum of absolute signed differences.
function filterImage(rgba, size, choice) {
  const stride = size * BPP;
  const out = Buffer.alloc((stride + 1) * size);
  const trial = Buffer.alloc(stride);
  for (let y = 0; y < size; y++) {
    const row = rgba.subarray(y * stride, (y + 1) * stride);
    const prev = y > 0 ? rgba.subarray((y - 1) * stride, y * stride) : null;
    const target = out.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    let type = choice;
    if (choice === 'adaptive') {
      let bestScore = Infinity;
      for (let t = 0; t <= 4; t++) {
        filterRow(t, row, prev, trial);
        let score = 0;
        for (let i = 0; i < stride; i++) score += trial[i] < 128 ? trial[i] : 256 - trial[i];
        if (score < bestScore) {
          bestScore = score;
          type = t;
        }
      }
    }
    out[y * (stride + 1)] = type;
    filterRow(type, row, prev, target);
  }
  return out;
}

// Tries each filter plan with two zlib strategies and keeps the smallest stream.
function compressImage(rgba, size) {
  let best = null;
  for (const plan of [0, 1, 2, 3, 4, 'adaptive']) {
    const raw = filterImage(rgba, size, plan);
    for (const strategy of [zc.Z_DEFAULT_STRATEGY, zc.Z_FILTERED]) {
      const z = deflateSync(raw, { level: 9, memLevel: 9, windowBits: 15, strategy });
      if (!best || z.length < best.length) best = z;
    }
  }
  return best;
}

function encodePng(rgba, size) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // colour type: RGBA
  ihdr[10] = 0; // compression
  ihdr[11] = 0; // filter method
  ihdr[12] = 0; // no interlace
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([
    signature,
    chunk('IHDR', ihdr),
    chunk('IDAT', compressImage(rgba, size)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// ---- ICO container with embedded PNGs ----

function encodeIco(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0); // reserved
  header.writeUInt16LE(1, 2); // type: icon
  header.writeUInt16LE(images.length, 4);
  const entries = [];
  let offset = 6 + 16 * images.length;
  for (const { size, png } of images) {
    const entry = Buffer.alloc(16);
    entry[0] = size >= 256 ? 0 : size; // 0 stands for 256
    entry[1] = size >= 256 ? 0 : size;
    entry[2] = 0; // no palette
    entry[3] = 0; // reserved
    entry.writeUInt16LE(1, 4); // planes
    entry.writeUInt16LE(32, 6); // bits per pixel
    entry.writeUInt32LE(png.length, 8);
    entry.writeUInt32LE(offset, 12);
    offset += png.length;
    entries.push(entry);
  }
  return Buffer.concat([header, ...entries, ...images.map((i) => i.png)]);
}

const here = dirname(fileURLToPath(import.meta.url));
const images = SIZES.map((size) => ({ size, png: encodePng(renderRgba(size), size) }));
for (const { size, png } of images) writeFileSync(join(here, `icon-${size}.png`), png);
writeFileSync(join(here, 'kinovent.ico'), encodeIco(images));
writeFileSync(join(here, 'kinovent.rc'), '1 ICON "kinovent.ico"\n');
for (const { size, png } of images) console.log(`icon-${size}.png  ${png.length} bytes`);
