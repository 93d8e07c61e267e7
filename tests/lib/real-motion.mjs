// Recordings of real people exercising, in two places: ../shared/real-motion
// beside the repository (or KV_REAL_MOTION), read from there and never copied
// into the repository, and tests/fixtures/real-motion, the recordings whose
// sources' licences let their landmarks be kept here (always present). Both
// hold cases/*.json in the replay format of scripts/replay-landmarks and a
// truth.json with the hand-checked counts.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const REAL_MOTION = process.env.KV_REAL_MOTION ? path.resolve(process.env.KV_REAL_MOTION) : path.resolve(root, '../shared/real-motion');
export const COMMITTED_MOTION = path.join(root, 'tests/fixtures/real-motion');

/**
 * The cases of one recordings folder, sorted by name, or null when it has
 * no truth.json.
 * @returns {Array<{name:string, file:string, exercise:string, reps:number}>|null}
 */
export function motionCases(dir) {
  const truthFile = path.join(dir, 'truth.json');
  if (!fs.existsSync(truthFile)) return null;
  const truth = JSON.parse(fs.readFileSync(truthFile, 'utf8'));
  return Object.keys(truth).sort().map((name) => ({
    name, file: path.join(dir, 'cases', name), exercise: truth[name].exercise, reps: truth[name].reps,
  }));
}

/** The committed cases (always there) and the shared ones, or null for the shared ones when absent. */
export const realMotion = () => ({ committed: motionCases(COMMITTED_MOTION) ?? [], shared: motionCases(REAL_MOTION) });
