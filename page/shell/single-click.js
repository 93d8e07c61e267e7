// Buttons whose click turns something on that the next click turns off
// again, that another button replaces in the same spot (start and pause),
// or whose click moves on to what the next click would act on (finish,
// which may start the next exercise) take only the first click of a double
// click. Users double-click out of habit, and the second click would undo
// the first at once, act on what the first moved on to, or, when the first
// changed the layout (streaming mode), land on whatever stands there now.
// So the rest of a double click that began on such a button is dropped
// wherever it lands. The browser counts the clicks of a double click in
// `detail`; clicks from the keyboard or from scripts carry 0 and always
// count.
let dropping = false; // the last click that counted began on such a button
let watching = false;

function dropRest(event) {
  if (event.detail <= 1) {
    dropping = false;
    return;
  }
  if (!dropping) return;
  event.preventDefault();
  event.stopImmediatePropagation();
}

export function onSingleClick(button, fn) {
  if (!button) return;
  if (!watching) {
    window.addEventListener('click', dropRest, true);
    watching = true;
  }
  button.addEventListener('click', (event) => {
    if (event.detail > 1) return;
    dropping = event.detail === 1;
    fn(event);
  });
}
