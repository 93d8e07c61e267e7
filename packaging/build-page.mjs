// Builds the studio page and everything made from it:
//   studio.html           the page itself (host flavour, placeholders in place)
//   page-slot.bin         the host's slot: bootstrap page, spaces, final line feed
//   boots/<port>.html     the 17 launcher variants, one per bridge port
//   variants.bin          the same variants packed for the launcher
//   page-sizes.json       figures for the benchmark script
//
// usage: node packaging/build-page.mjs OUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { minify as minifyScript } from '@swc/core';
import {
  BRIDGE_PORTS,
  TOKEN_PLACEHOLDER,
  bootstrapPage,
  gzipMember,
  padVariant,
  slotFrom,
} from './bootstrap.mjs';
import { CONSTANTS } from './constants.mjs';
import { applyFlavour, checkHostFlavour, countOccurrences, variantFlavour } from './flavours.mjs';
import { packVariants } from './variant-set.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const TEMPLATE = path.join(root, 'page/shell/index.html');
const ENTRY = path.join(root, 'page/main.js');
const STYLE_MARK = '<!--kv:style-->';
const SCRIPT_MARK = '<!--kv:script-->';

function fail(message) {
  console.error(`build-page: ${message}`);
  process.exit(1);
}

// Scripts imported as text (the pose worker's program) are minified here:
// the bundle's minifier leaves string contents alone.
const minifiedText = {
  name: 'minified-text',
  setup(build) {
    build.onLoad({ filter: /\.js$/ }, async (args) => {
      if (args.with?.type !== 'text') return undefined;
      const source = await fs.promises.readFile(args.path, 'utf8');
      const { code } = await esbuild.transform(source, { minify: true, target: 'chrome120', charset: 'utf8' });
      return { contents: code, loader: 'text' };
    });
  },
};

// esbuild bundles; the script is then minified by swc, whose output of the
// plain bundle gzips a few percent smaller than esbuild's own minifier (the
// page ships gzipped). Identifiers inside the bundle are renamed, but no
// property, string or storage key changes, so the page's surface and texts
// stay. The styles are minified by esbuild.
async function bundle() {
  const result = await esbuild.build({
    entryPoints: [ENTRY],
    bundle: true,
    format: 'iife',
    charset: 'utf8',
    target: 'chrome120',
    legalComments: 'none',
    plugins: [minifiedText],
    write: false,
    outdir: 'out',
    logLevel: 'silent',
  });
  const plainJs = result.outputFiles.find((f) => f.path.endsWith('.js'))?.text ?? '';
  const plainCss = result.outputFiles.find((f) => f.path.endsWith('.css'))?.text ?? '';
  const { code: js } = await minifyScript(plainJs, {
    compress: true,
    mangle: true,
    module: false,
    ecma: 2020,
    format: { comments: false, asciiOnly: false },
  });
  const { code: css } = await esbuild.transform(plainCss, { loader: 'css', minify: true, target: 'chrome120', charset: 'utf8' });
  return { js, css };
}

// The markup template without its comments and indentation, and with its
// inline scripts minified. Every run of white space that holds a line break
// becomes one line break, which renders the same (the template has no
// preformatted text); the build's marks stay.
export async function compactMarkup(template) {
  const scripts = [];
  for (const m of template.matchAll(/<script>([\s\S]*?)<\/script>/g)) {
    const { code } = await esbuild.transform(m[1], { minify: true, target: 'chrome120', charset: 'utf8' });
    scripts.push(code.trim());
  }
  let i = 0;
  return template
    .replace(/<!--(?!kv:)[\s\S]*?-->/g, '')
    .replace(/[ \t\r]*\n\s*/g, '\n')
    .replace(/<script>[\s\S]*?<\/script>/g, () => `<script>${scripts[i++]}</script>`);
}

// Inlines script and styles into the markup template.
export function assemblePage(template, { js, css }) {
  for (const mark of [STYLE_MARK, SCRIPT_MARK]) {
    if (countOccurrences(template, mark) !== 1) throw new Error(`template must hold ${mark} exactly once`);
  }
  if (/<\/script/i.test(js)) throw new Error('bundled script contains "</script", which would end the inline script');
  if (/<\/style/i.test(css)) throw new Error('bundled styles contain "</style"');
  return template
    .replace(STYLE_MARK, () => (css ? `<style>${css.trim()}</style>` : ''))
    .replace(SCRIPT_MARK, () => `<script>${js.trim()}</script>`);
}

// The head script's request names the token header by a mark, since only
// the bundled modules can import the shared constants.
export function fillConstants(template) {
  const mark = '__TOKEN_HEADER__';
  if (countOccurrences(template, mark) !== 1) throw new Error(`template must hold ${mark} exactly once`);
  return template.replace(mark, () => CONSTANTS.tokenHeader);
}

export function checkPage(pageText) {
  const tokens = countOccurrences(pageText, TOKEN_PLACEHOLDER);
  if (tokens !== 2) throw new Error(`the page must hold ${TOKEN_PLACEHOLDER} exactly twice, found ${tokens}`);
  checkHostFlavour(pageText);
}

async function main() {
  const outDir = process.argv[2];
  if (!outDir) fail('usage: build-page.mjs OUT_DIR');
  let page;
  try {
    page = assemblePage(await compactMarkup(fillConstants(fs.readFileSync(TEMPLATE, 'utf8'))), await bundle());
    checkPage(page);
  } catch (err) {
    fail(err.errors ? err.errors.map((e) => e.text).join('\n') : err.message);
  }

  const write = (file, data) => {
    const target = path.join(outDir, file);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, data);
  };

  try {
    write('studio.html', page);
    write('page-slot.bin', slotFrom(padVariant(bootstrapPage(page), 'the host')));
    const variants = new Map();
    for (const port of BRIDGE_PORTS) {
      const variant = padVariant(bootstrapPage(applyFlavour(page, variantFlavour(port))), `port ${port}`);
      write(`boots/${port}.html`, variant);
      variants.set(port, variant);
    }
    write('variants.bin', packVariants(variants));
    const pageBytes = Buffer.byteLength(page, 'utf8');
    write(
      'page-sizes.json',
      JSON.stringify({ page: pageBytes, gzip: gzipMember(Buffer.from(page, 'utf8')).length }) + '\n',
    );
  } catch (err) {
    fail(err.message);
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  await main();
}
