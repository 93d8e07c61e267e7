// Pose inference on the page's own thread shares it with the user. A run
// cannot be interrupted, so before each one the tracker steps aside:
//   - it waits for a new task, which the browser schedules after the input
//     already queued (a click waiting behind the engine is handled first),
//     and again while the browser says input is pending;
//   - after a run of t ms the next one starts no sooner than
//     t × (1 − PAGE_SHARE) / PAGE_SHARE later, so at least 1 − PAGE_SHARE of
//     each second stays free; a slower run (a busy machine) pushes the next
//     one further out, so the rate drops when the page falls behind.
// The worker route needs none of this: its runs never block the page.

export const PAGE_SHARE = 0.5;
// Pending input checks before a run goes ahead regardless.
const MAX_INPUT_YIELDS = 5;

// A new task, queued behind the input the browser already holds.
export function nextTask(scope = globalThis) {
  if (typeof scope.scheduler?.postTask === 'function') return scope.scheduler.postTask(() => {}, { priority: 'user-visible' });
  return new Promise((resolve) => {
    const { port1, port2 } = new scope.MessageChannel();
    port1.onmessage = () => {
      port1.close();
      resolve();
    };
    port2.postMessage(null);
  });
}

const inputPending = (scope) => {
  try {
    return Boolean(scope.navigator?.scheduling?.isInputPending?.());
  } catch {
    return false;
  }
};

// The pacer of one tracker. now: milliseconds; sleep(ms): a promise.
export function pageThreadPacer({ share = PAGE_SHARE, now = () => performance.now(), sleep = (ms) => new Promise((r) => setTimeout(r, ms)), scope = globalThis } = {}) {
  let nextAt = -Infinity;
  return {
    // Resolves when the next run may start.
    async turn() {
      const rest = nextAt - now();
      if (rest > 0) await sleep(rest);
      await nextTask(scope);
      for (let i = 0; i < MAX_INPUT_YIELDS && inputPending(scope); i++) await nextTask(scope);
    },
    // A run took ms: the page keeps its share before the next one.
    ran(ms) {
      nextAt = now() + (Math.max(0, ms) * (1 - share)) / share;
    },
  };
}
