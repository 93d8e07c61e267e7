// The preview layer: a large demonstration of one exercise over a dark
// backdrop (not a dialog). Closed by its button, a click on the backdrop or
// Escape; closing drops its demonstration. While it is open the rest of the
// page is inert and Tab stays inside it.
import { inertOutside, keepFocusInside, rememberFocus } from '../shell/focus-trap.js';
import { $ } from '../shell/util.js';
import { dropDemo, makeDemo } from './demo.js';

let record = null;
let returnFocus = null;
let releasePage = null;

export const isPreviewOpen = () => !$('preview').hidden;

export function showPreview(item) {
  $('previewTitle').textContent = `${item.name} · ${item.target}`;
  $('previewText').textContent = `${item.desc} ${item.cue}`;
  if (!isPreviewOpen()) {
    returnFocus = rememberFocus();
    releasePage = inertOutside($('preview'));
  }
  $('preview').hidden = false;
  record = makeDemo($('previewDemo'), item, $('previewTools'));
  $('closePreview').focus();
}

export function closePreview() {
  if (!isPreviewOpen()) return;
  $('preview').hidden = true;
  dropDemo(record);
  record = null;
  releasePage?.();
  releasePage = null;
  returnFocus?.();
  returnFocus = null;
}

export function initPreview() {
  $('closePreview').addEventListener('click', closePreview);
  keepFocusInside($('preview'));
  // Only a press that begins on the backdrop closes. A press that began in
  // the panel (selecting its text) and ended on the backdrop clicks the
  // backdrop too, and must leave the preview open.
  let pressedOnBackdrop = false;
  $('preview').addEventListener('pointerdown', (e) => (pressedOnBackdrop = e.target === $('preview')));
  $('preview').addEventListener('click', (e) => {
    if (e.target === $('preview') && pressedOnBackdrop) closePreview();
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && isPreviewOpen()) closePreview();
  });
}
