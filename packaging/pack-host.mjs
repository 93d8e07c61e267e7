// After the studio host is linked: finds its page slot and packs the image
// for the launcher.
//   slot-offset.txt   the file offset of the slot in the image (decimal)
//   core-image.gz     one gzip member of the whole image
//
// usage: node packaging/pack-host.mjs HOST_IMAGE PAGE_SLOT OUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SLOT_LENGTH, gzipMember } from './bootstrap.mjs';

export function findSlot(image, slot) {
  if (slot.length !== SLOT_LENGTH) throw new Error(`page slot is ${slot.length} bytes, expected ${SLOT_LENGTH}`);
  const at = image.indexOf(slot);
  if (at < 0) throw new Error('page slot not found in the host image');
  if (image.indexOf(slot, at + 1) >= 0) throw new Error('page slot occurs more than once in the host image');
  return at;
}

function main() {
  const [imagePath, slotPath, outDir] = process.argv.slice(2);
  if (!outDir) {
    console.error('usage: pack-host.mjs HOST_IMAGE PAGE_SLOT OUT_DIR');
    process.exit(1);
  }
  try {
    const image = fs.readFileSync(imagePath);
    const offset = findSlot(image, fs.readFileSync(slotPath));
    fs.mkdirSync(outDir, { recursive: true });
    fs.writeFileSync(path.join(outDir, 'slot-offset.txt'), `${offset}\n`);
    fs.writeFileSync(path.join(outDir, 'core-image.gz'), gzipMember(image));
  } catch (err) {
    console.error(`pack-host: ${err.message}`);
    process.exit(1);
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) main();
