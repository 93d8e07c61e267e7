// The constants the programs, the page and the tests share, declared once in
// common/constants.json (CMake writes them into a header for the C++ code;
// page modules import the file itself through the bundler).
import fs from 'node:fs';

export const CONSTANTS = JSON.parse(fs.readFileSync(new URL('../common/constants.json', import.meta.url), 'utf8'));

// The stream bridge's ports, first to last.
export const BRIDGE_PORTS = Array.from(
  { length: CONSTANTS.bridgePorts.last - CONSTANTS.bridgePorts.first + 1 },
  (_, i) => CONSTANTS.bridgePorts.first + i,
);
