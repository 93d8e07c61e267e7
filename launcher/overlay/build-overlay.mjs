// Builds the overlay page: the document with its logic module and page
// script inlined, so that it loads nothing else.
//   node launcher/overlay/build-overlay.mjs OUT_FILE
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

// The module's text as a plain script: its export keywords removed.
export function inlineModule(source) {
  if (/^\s*import\s/m.test(source)) throw new Error('the overlay logic must not import anything');
  return source.replace(/^export (?=(const|function|let|class) )/gm, '');
}

export function buildOverlay() {
  const template = fs.readFileSync(path.join(here, 'overlay.html'), 'utf8');
  const logic = inlineModule(fs.readFileSync(path.join(here, 'logic.mjs'), 'utf8'));
  const page = fs.readFileSync(path.join(here, 'page.js'), 'utf8');
  if (!template.includes('/*LOGIC*/') || !template.includes('/*PAGE*/')) throw new Error('overlay template lacks its slots');
  if (/<\/script/i.test(logic + page)) throw new Error('overlay script must not close its own element');
  return template.replace('/*LOGIC*/', () => logic.trim()).replace('/*PAGE*/', () => page.trim());
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: build-overlay.mjs OUT_FILE');
    process.exit(1);
  }
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, buildOverlay());
}
