// A rate per second measured over windows of at least a second, for the pose
// results (counting) and the avatar's paints (the display).

/**
 * Counts one event at `now` (ms). `rate` is the rate of the last whole window
 * (0 before the first), `count` the events in the open window and `start`
 * its start; with no event counted and no rate yet, `now` opens the window.
 * Returns the three after this event: once the window is at least 1000 ms
 * old, the new rate and a window restarted at `now`.
 */
export function countInWindow({ rate, count, start }, now) {
  if (count === 0 && rate === 0) start = now;
  count += 1;
  const length = now - start;
  if (length < 1000) return { rate, count, start };
  return { rate: (count * 1000) / length, count: 0, start: now };
}
