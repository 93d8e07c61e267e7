// The studio page comes in flavours that differ in exactly three string
// literals: the stream bridge address and the two texts shown when the bridge
// cannot be reached. The source carries the host flavour; the variants are made
// by replacing those literals, each of which must occur exactly once.
import { BRIDGE_PORTS } from './constants.mjs';

// The host flavour's bridge address is the first bridge port's; the page
// source writes it as a literal, which the build checks against this one.
export const HOST_FLAVOUR = {
  obsBase: `http://127.0.0.1:${BRIDGE_PORTS[0]}`,
  bridgeStatus:
    'OBS bridge unavailable. Close the app and launch it using the installed Kinovent shortcut.',
  bridgeNotice: 'OBS bridge unavailable · open from installed shortcut',
};

export function variantFlavour(port) {
  return {
    obsBase: `http://127.0.0.1:${port}`,
    bridgeStatus: 'OBS bridge unavailable. Close and reopen the Kinovent single-file application.',
    bridgeNotice: 'OBS bridge unavailable · reopen Kinovent',
  };
}

function countOccurrences(text, needle) {
  let count = 0;
  for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.length)) count++;
  return count;
}

// The literals as they stand in the built script (double-quoted JS strings).
function literal(value) {
  return JSON.stringify(value);
}

export function checkHostFlavour(pageText) {
  for (const [name, value] of Object.entries(HOST_FLAVOUR)) {
    const n = countOccurrences(pageText, literal(value));
    if (n !== 1) throw new Error(`flavour literal ${name} occurs ${n} times in the page, expected once`);
  }
}

export function applyFlavour(pageText, flavour) {
  let text = pageText;
  for (const [name, value] of Object.entries(HOST_FLAVOUR)) {
    text = text.replace(literal(value), () => literal(flavour[name]));
  }
  return text;
}

export { countOccurrences };
