// The sensing lines are repainted many times a second: an element's text is
// written only when it changes, and a missing element is passed over.
import { $ } from '../shell/util.js';

export function setText(id, text) {
  const node = $(id);
  if (node && node.textContent !== text) node.textContent = text;
}
