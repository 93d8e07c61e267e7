// Where the recordings of real people exercising are (../shared/real-motion
// beside the repository, or KV_REAL_MOTION): read from there by the tests
// and benchmarks, never copied into the repository.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const REAL_MOTION = process.env.KV_REAL_MOTION ? path.resolve(process.env.KV_REAL_MOTION) : path.resolve(root, '../shared/real-motion');
