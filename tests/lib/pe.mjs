// Reads what the tests check in a Windows executable: machine and format,
// subsystem, symbol table, imported libraries and the icon group resource.

const RT_ICON = 3;
const RT_GROUP_ICON = 14;

export function readPe(buf) {
  if (buf.toString('latin1', 0, 2) !== 'MZ') throw new Error('not an MZ executable');
  const pe = buf.readUInt32LE(0x3c);
  if (buf.toString('latin1', pe, pe + 4) !== 'PE\0\0') throw new Error('no PE signature');
  const coff = pe + 4;
  const machine = buf.readUInt16LE(coff);
  const sectionCount = buf.readUInt16LE(coff + 2);
  const symbolTable = buf.readUInt32LE(coff + 8);
  const symbolCount = buf.readUInt32LE(coff + 12);
  const optionalSize = buf.readUInt16LE(coff + 16);
  const opt = coff + 20;
  const magic = buf.readUInt16LE(opt);
  const subsystem = buf.readUInt16LE(opt + 68);
  const dirs = opt + 112; // PE32+ data directories
  const dir = (i) => ({ rva: buf.readUInt32LE(dirs + i * 8), size: buf.readUInt32LE(dirs + i * 8 + 4) });

  const sections = [];
  for (let i = 0, s = opt + optionalSize; i < sectionCount; i++, s += 40) {
    sections.push({
      name: buf.toString('latin1', s, s + 8).replace(/\0+$/, ''),
      va: buf.readUInt32LE(s + 12),
      vsize: buf.readUInt32LE(s + 8),
      raw: buf.readUInt32LE(s + 20),
      rawSize: buf.readUInt32LE(s + 16),
    });
  }
  const offsetOf = (rva) => {
    const s = sections.find((x) => rva >= x.va && rva < x.va + Math.max(x.vsize, x.rawSize));
    if (!s) throw new Error(`rva ${rva} outside every section`);
    return rva - s.va + s.raw;
  };
  const cString = (off) => buf.toString('latin1', off, buf.indexOf(0, off));

  const imports = [];
  const importDir = dir(1);
  if (importDir.rva) {
    for (let d = offsetOf(importDir.rva); buf.readUInt32LE(d + 12) !== 0; d += 20) {
      imports.push(cString(offsetOf(buf.readUInt32LE(d + 12))).toLowerCase());
    }
  }

  // Resource tree: type -> name -> language -> data.
  const resources = new Map();
  const resDir = dir(2);
  if (resDir.rva) {
    const base = offsetOf(resDir.rva);
    const entries = (off) => {
      const count = buf.readUInt16LE(off + 12) + buf.readUInt16LE(off + 14);
      return Array.from({ length: count }, (_, i) => ({
        id: buf.readUInt32LE(off + 16 + i * 8),
        target: buf.readUInt32LE(off + 20 + i * 8),
      }));
    };
    for (const type of entries(base)) {
      const items = [];
      for (const name of entries(base + (type.target & 0x7fffffff))) {
        for (const lang of entries(base + (name.target & 0x7fffffff))) {
          const data = base + lang.target;
          const at = offsetOf(buf.readUInt32LE(data));
          items.push({ id: name.id, bytes: buf.subarray(at, at + buf.readUInt32LE(data + 4)) });
        }
      }
      resources.set(type.id, items);
    }
  }

  return {
    machine,
    pe32plus: magic === 0x20b,
    subsystem, // 2 = Windows GUI, 3 = console
    stripped: symbolTable === 0 && symbolCount === 0,
    sections,
    imports,
    resourceTypes: [...resources.keys()],
    // The images of the first icon group, as their PNG widths.
    iconGroup() {
      const group = resources.get(RT_GROUP_ICON)?.[0]?.bytes;
      if (!group) return null;
      const icons = new Map((resources.get(RT_ICON) || []).map((r) => [r.id, r.bytes]));
      const count = group.readUInt16LE(4);
      return Array.from({ length: count }, (_, i) => {
        const e = 6 + i * 14;
        const png = icons.get(group.readUInt16LE(e + 12));
        return { width: group[e] || 256, png };
      });
    },
  };
}
