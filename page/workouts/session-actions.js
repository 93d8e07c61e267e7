// The session's actions: each operation that a button of the training
// screen or a voice command asks of the session engine, once, as
// {id, can(state), run(source, arg)}. can gives the reason the action cannot
// run now (the asker shows or says it) or null; run does it on behalf of a
// source ("manual" for a button, "voice", ...). Whoever asks goes through
// runAction, so an action is refused the same way, with the same reason,
// from every input.
import { isTimed } from './plans.js';
import * as engine from './session.js';
import { exerciseState, restRunning } from './session-state.js';

// What the actions decide on: the open session, its current entry and the
// exercise's state ("waiting", "running", "paused"), null without a session.
export function actionState() {
  const session = engine.getSession();
  return { session, entry: engine.currentEntry(), exercise: session ? exerciseState(session) : null };
}

const NO_SESSION = 'No active session.';
const needsSession = (s) => (s.session ? null : NO_SESSION);
// Finishing needs an exercise that has run (it runs or has time on it).
const hasRun = (s) => needsSession(s) ?? (s.exercise === 'waiting' ? 'Start the exercise first.' : null);
// A count belongs to a repetition exercise.
const counted = (s) => needsSession(s) ?? (isTimed(s.entry.item) ? 'This is a timed exercise.' : null);
// Repetitions are added or taken away only while the exercise runs.
const counting = (s) =>
  counted(s) ??
  (s.exercise === 'waiting' ? 'Start the exercise before counting repetitions.' : s.exercise === 'paused' ? 'Resume the exercise before counting repetitions.' : null);
const always = () => null;

const LIST = [
  { id: 'startExercise', can: needsSession, run: () => engine.startExercise() },
  { id: 'pauseExercise', can: needsSession, run: () => engine.pauseWithStatus() },
  // The button finishes as a manual finish; the others on behalf of their source.
  { id: 'finishExercise', can: hasRun, run: (source) => (source === 'manual' ? engine.finishExercise() : engine.finishHandsFree(source)) },
  { id: 'finishAndRest', can: hasRun, run: (source) => engine.finishHandsFree(source, { thenRest: true }) },
  { id: 'skipExercise', can: needsSession, run: (source) => engine.skipExercise(source) },
  { id: 'addRep', can: counting, run: (source) => engine.addRep(1, source) },
  { id: 'removeRep', can: counting, run: (source) => engine.addRep(-1, source) },
  { id: 'setCount', can: counted, run: (source, n) => engine.setCount(n, source) },
  { id: 'toggleRest', can: always, run: () => engine.toggleRest() },
  // A rest of n seconds, or of the chosen length when n is null.
  { id: 'beginRest', can: needsSession, run: (source, n) => engine.beginRest(n ?? null) },
  {
    id: 'endRest',
    can: always,
    run: () => {
      engine.stopRest();
      engine.startExercise();
    },
  },
  { id: 'pauseRest', can: always, run: () => engine.stopRest() },
  {
    id: 'resumeRest',
    can: always,
    run: () => {
      if (!restRunning(engine.rest)) engine.toggleRest();
    },
  },
  { id: 'resetRest', can: always, run: () => engine.resetRestTimer() },
  { id: 'endWorkout', can: needsSession, run: () => engine.saveSession() },
];

export const SESSION_ACTIONS = Object.freeze(Object.fromEntries(LIST.map((action) => [action.id, Object.freeze(action)])));

// Why the action cannot run now, or null.
export const refusal = (id) => SESSION_ACTIONS[id].can(actionState());

// Runs the action on behalf of source unless it is refused; returns the
// reason it was refused, or null when it ran.
export function runAction(id, source, arg) {
  const reason = refusal(id);
  if (reason === null) SESSION_ACTIONS[id].run(source, arg);
  return reason;
}
