// The worker program run in a Node context that gives it what a classic
// worker has (importScripts, postMessage, fetch), with the stand-in engine
// as the Tasks Vision bundle.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { describe, test } from 'node:test';
import vm from 'node:vm';
import { poseModelPath, workerSetup } from './pose-engines.js';

const program = fs.readFileSync(new URL('./pose-worker.js', import.meta.url), 'utf8');
const standIn = fs.readFileSync(new URL('../../../tests/fakes/pose-engine/stand-in.js', import.meta.url), 'utf8');

// A worker with the stand-in behind `settings`; bundle: what the classic
// bundle defines ("stand-in", "empty" or "missing").
function worker(settings = {}, { bundle = 'stand-in' } = {}) {
  const replies = [];
  const imports = [];
  const models = [];
  const context = {
    poseWorkerSetup: workerSetup(),
    performance,
    postMessage: (reply) => replies.push(structuredClone(reply)), // as a worker reply is cloned
    fetch: async (url) => {
      models.push(url);
      return { ok: true, status: 200 };
    },
    importScripts(url) {
      imports.push(url);
      if (bundle === 'missing') throw new Error(`Failed to execute 'importScripts': ${url} failed to load`);
      if (bundle === 'empty') vm.runInContext('self.Vision = {};', context);
      else vm.runInContext(`${standIn}\nself.Vision = kinoventStandIn.vision(() => settings, 'worker');`, context);
    },
    settings,
  };
  context.self = context;
  context.globalThis = context;
  vm.createContext(context);
  vm.runInContext(program, context);
  // The request's one reply; the loading steps reported before it are kept
  // in `steps`, per request.
  const steps = [];
  const ask = async (message) => {
    const before = replies.length;
    await context.onmessage({ data: message });
    const sent = replies.slice(before);
    const final = sent.filter((r) => r.step === undefined);
    assert.equal(final.length, 1, 'one reply per request');
    assert.equal(sent.at(-1), final[0], 'the reply comes last');
    steps.push(sent.filter((r) => r.step !== undefined).map((r) => `${r.id}:${r.step}`));
    return final[0];
  };
  return { ask, imports, models, context, steps };
}

const bitmap = () => ({ closed: 0, close() { this.closed += 1; } });
const pose = (x) => Array.from({ length: 33 }, (_, i) => ({ x, y: i / 33, z: 0, visibility: 0.9 }));

describe('pose worker program', () => {
  test('init loads the bundle once; a model change only replaces the detector', async () => {
    const w = worker({ frames: [pose(0.1), null, pose(0.3)] });
    assert.deepEqual(await w.ask({ type: 'init', model: 'full', delegate: 'CPU', id: 1 }), { id: 1, delegate: 'CPU' });
    assert.deepEqual(await w.ask({ type: 'init', model: 'heavy', delegate: 'CPU', id: 2 }), { id: 2, delegate: 'CPU' });
    assert.deepEqual(w.imports, [workerSetup().bundle]);
    assert.deepEqual(w.models, [poseModelPath('full'), poseModelPath('heavy')]);
    // Each step of the first load is reported; the second has only the detector to make.
    assert.deepEqual(w.steps, [['1:started', '1:engine', '1:runtime'], ['2:started']]);

    const frames = [];
    for (const [id, timestamp] of [[3, 10], [4, 10.01], [5, 20]]) {
      const image = bitmap();
      frames.push(await w.ask({ type: 'frame', bitmap: image, timestamp, id }));
      assert.equal(image.closed, 1, `bitmap of request ${id} closed`);
    }
    assert.deepEqual(frames.map((r) => [r.id, r.poseLandmarks?.[0].x ?? null, r.poseWorldLandmarks?.length ?? null]), [[3, 0.1, 33], [4, null, null], [5, 0.3, 33]]);
    for (const r of frames) assert.ok(typeof r.inference === 'number' && r.inference >= 0);
  });

  test('a refused GPU gives a CPU detector; a refused CPU is the init failure', async () => {
    const gpu = worker({ refuseGpu: true });
    assert.deepEqual(await gpu.ask({ type: 'init', model: 'lite', delegate: 'GPU', id: 7 }), { id: 7, delegate: 'CPU' });
    const broken = worker({ init: 'fail' });
    assert.deepEqual(await broken.ask({ type: 'init', model: 'lite', delegate: 'GPU', id: 8 }), { id: 8, error: 'Stand-in could not create the pose landmarker' });
    assert.deepEqual(await broken.ask({ type: 'init', model: 'lite', delegate: 'CPU', id: 9 }), { id: 9, error: 'Stand-in could not create the pose landmarker' });
  });

  test('failures come back as replies with the request id', async () => {
    const cases = [
      ['bundle without PoseLandmarker', { bundle: 'empty' }, { type: 'init', model: 'full', delegate: 'CPU' }, 'Vision worker bundle did not export PoseLandmarker'],
      ['bundle that does not load', { bundle: 'missing' }, { type: 'init', model: 'full', delegate: 'CPU' }, /importScripts/],
      ['unknown model', {}, { type: 'init', model: 'huge', delegate: 'CPU' }, 'Unknown pose model "huge"'],
      ['frame before init', {}, { type: 'frame', bitmap: bitmap(), timestamp: 1 }, 'Pose detector is not initialised'],
      ['unknown request', {}, { type: 'dance' }, 'Unknown pose worker request "dance"'],
    ];
    for (const [name, options, message, error] of cases) {
      const reply = await worker({}, options).ask({ ...message, id: 5 });
      assert.equal(reply.id, 5, name);
      if (typeof error === 'string') assert.equal(reply.error, error, name);
      else assert.match(reply.error, error, name);
    }
  });

  test('a failing detection still closes its bitmap', async () => {
    const w = worker({ frames: [{ error: 'engine broke' }] });
    await w.ask({ type: 'init', model: 'full', delegate: 'CPU', id: 1 });
    const image = bitmap();
    assert.deepEqual(await w.ask({ type: 'frame', bitmap: image, timestamp: 5, id: 2 }), { id: 2, error: 'engine broke' });
    assert.equal(image.closed, 1);
  });
});
