// Buttons whose click turns something on that the next click turns off
// again, or that another button replaces in the same spot (start and
// pause), take only the first click of a double click. Users double-click
// out of habit, and the second click would undo the first at once. The
// browser counts the clicks of a double click in `detail` wherever they
// land; clicks from the keyboard or from scripts carry 0 and always count.
export function onSingleClick(button, fn) {
  button?.addEventListener('click', (event) => {
    if (event.detail > 1) return;
    fn(event);
  });
}
