// Named hooks: how one part of the page tells the others that something
// happened, without knowing who listens. A module that needs a result from
// another imports it and calls it; a module that only announces a change
// emits a hook. docs/page-architecture.md lists who fires and who listens.
//
// Every hook name is declared here, so a misspelt name fails loudly at the
// moment a listener is added instead of silently never firing.

export const HOOKS = Object.freeze([
  // shell
  'navigate', // {page} first step of studioNavigate, before anything changes
  'screen-change', // {name, from} screen() is about to switch
  'settings-opened', // {}
  'settings-closed', // {}
  'stream-changed', // {on} streaming mode switched
  'prefs-changed', // {field, value, saved} a studio preference changed (saved: its write worked)
  // workouts
  'config-changed', // {config, reason, saved} the plan configuration changed (saved: its write worked)
  'session-opening', // {} a session is opening in this window: the training screen comes into view
  'session-opened', // {created, announce} a session became open (created or resumed)
  'exercise-changed', // {index, entry} the current plan entry changed
  'exercise-started', // {index, entry}
  'exercise-paused', // {index}
  'exercise-advanced', // {status, from, index, entry} finished or skipped, moved to a new entry
  'count-changed', // {key, index, before, count, delta, source, target, set} (set: from setCount)
  'rest-started', // {seconds, byVoice}
  'rest-changed', // {running, seconds} the rest timer started, paused, ran out or was reset, or its length changed
  'session-status', // {text} the session engine reports what it did, for the training screen's status line
  'session-closing', // {} the open session is about to end here (saved or taken over): streaming mode ends
  'session-ended', // {record} (null: another window took the session over); the record is being stored
  'session-saved', // {record, outcome} the ended session's record went to the history ('saved', 'pending', 'failed', 'duplicate')
  'session-elsewhere', // {takenOver, shown} another window holds the session (takenOver: it took this window's; shown: the training screen was in view)
  'history-changed', // {} the history list was read: at load, or again after another window changed it
  'history-saved', // {ids} finished workouts kept pending were written to the history at last
  // sensing
  'camera-changed', // {on} the camera started or stopped
  'pose-config-changed', // {reason} pose engine, processor or model changed: the display starts afresh
  'pose-result', // {result, landmarks, world, width, height, at, fps} one pose result, after counting
  'count-test-started', // {} the counting test began (it paused the exercise and a rest first)
  'learning-started', // {name} teaching a movement began (the counting test ends)
  'privacy-changed', // {avatarOnly} the private display is about to switch (every lock too)
  'mic-closed', // {} the microphone is being closed for all its users (test button, another device, device gone, "Turn both off")
  // control
  'voice-changed', // {listening} voice commands started or stopped listening
  'voice-status', // {text} the voice status line changed (and once at start-up, its first text)
]);

const known = new Set(HOOKS);
const listeners = new Map();

function check(name) {
  if (!known.has(name)) throw new Error(`unknown hook "${name}"`);
}

// Adds a listener; returns a function that removes it again.
export function on(name, fn) {
  check(name);
  if (!listeners.has(name)) listeners.set(name, []);
  listeners.get(name).push(fn);
  return () => {
    const list = listeners.get(name);
    const at = list.indexOf(fn);
    if (at >= 0) list.splice(at, 1);
  };
}

// Calls the listeners in the order they were added. One failing listener is
// reported and does not stop the others or the code that emitted the hook.
export function emit(name, detail = {}) {
  check(name);
  for (const fn of [...(listeners.get(name) ?? [])]) {
    try {
      fn(detail);
    } catch (err) {
      console.error(`hook ${name}:`, err);
    }
  }
}
