import assert from 'node:assert/strict';
import { test } from 'node:test';
import { nextTask, pageThreadPacer } from './page-share.js';

// A page whose clock moves only by the pacer's sleeps and the runs' lengths,
// and whose browser reports pending input `pending` times.
function page({ pending = 0, postTask = true } = {}) {
  const seen = { time: 0, sleeps: [], tasks: 0 };
  const scope = {
    scheduler: postTask ? { postTask: async (fn, options) => {
      seen.tasks += 1;
      seen.priority = options.priority;
      return fn();
    } } : undefined,
    MessageChannel,
    navigator: { scheduling: { isInputPending: () => pending-- > 0 } },
  };
  const pacer = pageThreadPacer({
    share: 0.5,
    now: () => seen.time,
    sleep: async (ms) => {
      seen.sleeps.push(ms);
      seen.time += ms;
    },
    scope,
  });
  return { seen, pacer, scope };
}

test('runs on the page thread leave half of the time free, and slow down as the runs do', async () => {
  const { seen, pacer } = page();
  await pacer.turn();
  assert.deepEqual(seen.sleeps, [], 'the first run starts at once');
  for (const took of [40, 40, 250, 0]) {
    seen.time += took;
    pacer.ran(took);
    await pacer.turn();
  }
  assert.deepEqual(seen.sleeps, [40, 40, 250], 'each pause as long as the run before it; none after an instant one');
  assert.equal(seen.tasks, 5, 'every run waits for a task of its own');
  assert.equal(seen.priority, 'user-visible');
});

test('a run waits while input is pending, a bounded number of times', async () => {
  for (const [pending, tasks] of [[2, 3], [50, 6]]) {
    const { seen, pacer } = page({ pending });
    await pacer.turn();
    assert.equal(seen.tasks, tasks, `${pending} pending`);
  }
});

test('without the scheduler, a message to itself is the next task', async () => {
  const { seen, scope } = page({ postTask: false });
  await nextTask(scope);
  assert.equal(seen.tasks, 0);
});
