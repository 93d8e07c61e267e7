// Prints what each object file contributes to a linked program, from the
// GNU linker map written beside it (PROGRAM.map), largest first.
//   node scripts/size-report.mjs PROGRAM [COUNT]
import fs from 'node:fs';
import path from 'node:path';

// Sizes per input object (an archive member is named "archive(member)").
// Only sections kept in the output count: the map's discarded list comes
// before "Linker script and memory map".
export function sizesFromMap(text) {
  const start = text.indexOf('Linker script and memory map');
  const lines = text.slice(start < 0 ? 0 : start).split('\n');
  const sizes = new Map();
  let pending = null; // a long section name puts its figures on the next line
  for (const line of lines) {
    let match = /^ (\.\S+|COMMON)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$/.exec(line);
    if (!match && pending) {
      const rest = /^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$/.exec(line);
      if (rest) match = [line, pending, rest[1], rest[2], rest[3]];
    }
    pending = /^ (\.\S+)\s*$/.exec(line)?.[1] ?? null;
    if (!match) continue;
    const size = parseInt(match[3], 16);
    if (!size) continue;
    const object = match[4].trim();
    sizes.set(object, (sizes.get(object) ?? 0) + size);
  }
  return sizes;
}

// "/usr/lib/.../libstdc++.a(string-inst.o)" -> "libstdc++.a(string-inst.o)";
// build objects keep their path below CMakeFiles/, others their file name.
function shortName(object) {
  const archive = /([^/]+\.a)\((.*)\)$/.exec(object);
  if (archive) return `${archive[1]}(${archive[2]})`;
  if (object.includes('CMakeFiles/')) return object.replace(/^.*CMakeFiles\//, '');
  return path.basename(object);
}

function main() {
  const [program, count = '25'] = process.argv.slice(2);
  if (!program) {
    console.error('usage: size-report.mjs PROGRAM [COUNT]');
    process.exit(2);
  }
  const mapFile = `${program}.map`;
  if (!fs.existsSync(mapFile)) {
    console.log(`${path.basename(program)}: no linker map (${mapFile})`);
    return;
  }
  const sizes = [...sizesFromMap(fs.readFileSync(mapFile, 'latin1'))].map(([object, size]) => [shortName(object), size]);
  // Archive members of the same library also summed per library.
  const libraries = new Map();
  for (const [object, size] of sizes) {
    const library = /^(.*\.a)\(/.exec(object)?.[1] ?? 'objects of this build';
    libraries.set(library, (libraries.get(library) ?? 0) + size);
  }
  const total = sizes.reduce((sum, [, size]) => sum + size, 0);
  const show = (rows) => rows.sort((a, b) => b[1] - a[1]).slice(0, Number(count));
  console.log(`${path.basename(program)}: ${total} bytes of sections from ${sizes.length} objects (file ${fs.statSync(program).size} bytes)`);
  for (const [library, size] of show([...libraries])) console.log(`  ${String(size).padStart(9)}  ${library}`);
  console.log('  largest objects:');
  for (const [object, size] of show(sizes)) console.log(`  ${String(size).padStart(9)}  ${object}`);
}

main();
