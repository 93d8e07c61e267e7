// The bootstrap page and the fixed-size slot that carries it.
//
// The studio page never ships as plain text: it is gzip-compressed, base64
// encoded and wrapped in a tiny self-decoding page. The host image holds that
// page in a slot of SLOT_LENGTH bytes; the launcher holds one variant per
// bridge port and copies it over the slot's first VARIANT_LENGTH bytes, so the
// slot's final line feed is never touched.
import zlib from 'node:zlib';

export { BRIDGE_PORTS } from './constants.mjs';

export const SLOT_LENGTH = 209530;
export const VARIANT_LENGTH = SLOT_LENGTH - 1;
export const TOKEN_PLACEHOLDER = '__LUMARET_TOKEN__';

// Everything around the payload. The host's plain replacement of the
// placeholder must hit only the `token` constant, so the decoder's own search
// pattern is split into two literals, and the replacement is a function so
// that "$&"-style patterns are never interpreted.
export const BOOTSTRAP_PREFIX =
  '<!DOCTYPE html><html lang="en"><meta charset="utf-8"><title>Kinovent</title>' +
  '<style>body{background:#131719;color:#d5f85a;font:16px system-ui;display:grid;' +
  'place-content:center;min-height:90vh}</style>' +
  '<body><p id="boot">Loading Kinovent\u2026</p>' +
  '<script>(async()=>{try{const token="' + TOKEN_PLACEHOLDER + '";' +
  'const bytes=Uint8Array.from(atob("';

export const BOOTSTRAP_SUFFIX =
  '"),c=>c.charCodeAt(0));' +
  'const text=await new Response(new Blob([bytes]).stream()' +
  '.pipeThrough(new DecompressionStream("gzip"))).text();' +
  'document.open();' +
  'document.write(text.replaceAll("__LUMARET_"+"TOKEN__",()=>token));' +
  'document.close()' +
  '}catch(e){document.getElementById("boot").textContent="Kinovent could not open: "+e.message}})()' +
  '</script></body></html>';

// One gzip member with no file name, modification time zero, best
// compression, operating system "unknown" (255), so that builds are
// reproducible byte for byte.
export function gzipMember(bytes) {
  const out = zlib.gzipSync(bytes, { level: 9 });
  out.writeUInt32LE(0, 4);
  out[9] = 255;
  return out;
}

export function bootstrapPage(pageText) {
  const payload = gzipMember(Buffer.from(pageText, 'utf8')).toString('base64');
  return Buffer.from(BOOTSTRAP_PREFIX + payload + BOOTSTRAP_SUFFIX, 'utf8');
}

// Pads a bootstrap page with spaces to VARIANT_LENGTH bytes.
export function padVariant(bootstrap, label) {
  if (bootstrap.length > VARIANT_LENGTH) {
    throw new Error(
      `bootstrap page for ${label} is ${bootstrap.length} bytes, more than the ${VARIANT_LENGTH} the slot can hold`,
    );
  }
  return Buffer.concat([bootstrap, Buffer.alloc(VARIANT_LENGTH - bootstrap.length, 0x20)]);
}

export function slotFrom(variant) {
  return Buffer.concat([variant, Buffer.from('\n')]);
}

// Reverses bootstrapPage: the studio page text a bootstrap (or slot) carries.
export function pageFromBootstrap(bytes) {
  const text = Buffer.from(bytes).toString('utf8');
  if (!text.startsWith(BOOTSTRAP_PREFIX)) throw new Error('not a bootstrap page');
  const end = text.indexOf(BOOTSTRAP_SUFFIX, BOOTSTRAP_PREFIX.length);
  if (end < 0) throw new Error('bootstrap page has no suffix');
  const payload = text.slice(BOOTSTRAP_PREFIX.length, end);
  return zlib.gunzipSync(Buffer.from(payload, 'base64')).toString('utf8');
}
