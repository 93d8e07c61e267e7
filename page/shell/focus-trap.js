// Modal layers (the settings page, the command guide, the exercise preview)
// keep the keyboard focus inside while they are open and give it back to
// where it was when they close.

const focusable = 'button, [href], input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';

// Tab and Shift+Tab wrap around inside the layer instead of walking out of
// it to what stands behind, or to the browser's own controls.
export function keepFocusInside(layer) {
  layer.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab') return;
    const items = [...layer.querySelectorAll(focusable)].filter((x) => !x.disabled && x.getClientRects().length > 0);
    if (!items.length) return;
    const first = items[0];
    const last = items[items.length - 1];
    const at = document.activeElement;
    if (event.shiftKey ? at === first || !layer.contains(at) : at === last || !layer.contains(at)) {
      event.preventDefault();
      (event.shiftKey ? last : first).focus();
    }
  });
}

// Call before a layer opens; the returned function puts the focus back
// where it was. A list drawn anew while the layer was open (the training
// queue moving on) has replaced the element: its successor is the control
// at the same place in the nearest enclosing element with an id.
export function rememberFocus() {
  const at = document.activeElement;
  const box = at?.parentElement?.closest('[id]');
  const place = box ? [...box.querySelectorAll(focusable)].indexOf(at) : -1;
  return () => {
    const back = at?.isConnected ? at : box?.isConnected ? box.querySelectorAll(focusable)[place] : null;
    if (back && back !== document.body) back.focus();
  };
}

// For a layer that is not a modal dialog: everything else in the page
// becomes inert (no focus, no clicks) until the returned function is called.
export function inertOutside(layer) {
  const made = [...document.body.children].filter((x) => x !== layer && !x.contains(layer) && !x.inert);
  for (const x of made) x.inert = true;
  return () => {
    for (const x of made) x.inert = false;
  };
}
