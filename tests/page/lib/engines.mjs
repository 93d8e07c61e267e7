// Answers the pose engines' addresses (package CDN and model storage) from
// local files with playwright's request routing, which also sees the pose
// worker's requests. No browser test reaches the network: every other
// address outside loopback is refused.
//
//   const engines = await serveEngines(context, { fake: { worker: {...}, main: {...}, legacy: {...} } });
//     serves the stand-in engine (tests/fakes/pose-engine/stand-in.js; its
//     header lists the settings). The page's thread reads its settings live
//     from globalThis.kinoventFakeMain / kinoventFakePose; a worker takes the
//     settings current when it loads (engines.configure changes them).
//   const engines = await serveEngines(context);
//     serves the real npm packages from node_modules and the pose models
//     found in the model cache (KV_CACHE, default ~/.cache/kinovent).
//
// engines.requests lists every address asked for, engines.events what the
// stand-in reported (create, close), engines.releaseHangs() lets detections
// that hang end.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { MODEL_STORAGE, PACKAGE_CDN } from '../../../page/sensing/camera/pose-engines.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const STAND_IN = path.join(root, 'tests/fakes/pose-engine/stand-in.js');
const TASKS_DIR = path.join(root, 'node_modules/@mediapipe/tasks-vision');
const POSE_DIR = path.join(root, 'node_modules/@mediapipe/pose');

export const modelCache = () => process.env.KV_CACHE || path.join(os.homedir(), '.cache/kinovent');
export const realTaskModel = () => path.join(modelCache(), 'pose_landmarker_full.task');

const CDN = new URL(PACKAGE_CDN);
const STORAGE = new URL(MODEL_STORAGE);
const STAND_IN_LOG = `${CDN.origin}/kinovent-stand-in/log`;
const STAND_IN_HANG = `${CDN.origin}/kinovent-stand-in/hang`;

const HEADERS = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' };
const TYPES = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.cjs': 'text/javascript', '.wasm': 'application/wasm' };
const typeOf = (file) => TYPES[path.extname(file)] ?? 'application/octet-stream';

const isLoopback = (url) => ['127.0.0.1', 'localhost', '[::1]'].includes(url.hostname);

export async function serveEngines(context, { fake = null, missing = [] } = {}) {
  let settings = fake;
  const engines = {
    requests: [],
    events: [],
    hangs: [],
    configure(next) {
      settings = next;
    },
    releaseHangs() {
      for (const route of engines.hangs.splice(0)) route.fulfill({ status: 200, headers: HEADERS, body: '' }).catch(() => {});
    },
    // Waits until the stand-in reported an event matching fn.
    async event(fn, ms = 10000) {
      const until = Date.now() + ms;
      while (Date.now() < until) {
        const hit = engines.events.find(fn);
        if (hit) return hit;
        await new Promise((r) => setTimeout(r, 20));
      }
      throw new Error(`stand-in event not seen; events: ${JSON.stringify(engines.events)}`);
    },
  };

  const standIn = () => fs.readFileSync(STAND_IN, 'utf8');
  const engineSettings = (name) => JSON.stringify({ ...(settings?.[name] ?? {}), log: STAND_IN_LOG, hang: STAND_IN_HANG });

  // The stand-in, wrapped so each address defines what the page expects of it.
  function fakeScript(file) {
    if (file === 'vision_bundle.js') {
      return `${standIn()}\nself.Vision = kinoventStandIn.vision(() => (${engineSettings('worker')}), 'worker');\n`;
    }
    if (file === 'vision_bundle.mjs') {
      return `${standIn()}\nglobalThis.kinoventFakeMain ??= ${engineSettings('main')};\nconst ns = kinoventStandIn.vision(() => globalThis.kinoventFakeMain, 'main');\nexport const FilesetResolver = ns.FilesetResolver;\nexport const PoseLandmarker = ns.PoseLandmarker;\n`;
    }
    if (file === 'pose.js') {
      return `${standIn()}\nglobalThis.kinoventFakePose ??= ${engineSettings('legacy')};\nglobalThis.Pose = kinoventStandIn.pose(() => globalThis.kinoventFakePose);\n`;
    }
    return null;
  }

  // Tasks Vision has no classic-script bundle in its npm package: its
  // CommonJS bundle, given an `exports` to fill, provides the same namespace.
  const classicBundle = (folder) => `self.exports = {};\nimportScripts(${JSON.stringify(`${folder}/vision_bundle.cjs`)});\nself.Vision = self.exports;\n`;

  // Where a CDN path is answered from: {body} or {file}, or null for 404.
  function cdnAnswer(url) {
    const match = /^\/@mediapipe\/(tasks-vision|pose)@([^/]+)\/(.+)$/.exec(url.pathname.slice(CDN.pathname.length));
    if (!match) return null;
    const [, pkg, , file] = match;
    if (file.includes('..')) return null;
    if (settings) {
      const body = fakeScript(file);
      if (body !== null) return { body, type: 'text/javascript' };
      return file.startsWith('wasm/') ? { body: 'stand-in', type: typeOf(file) } : null;
    }
    if (pkg === 'tasks-vision' && file === 'vision_bundle.js') {
      return { body: classicBundle(url.href.slice(0, url.href.lastIndexOf('/'))), type: 'text/javascript' };
    }
    const local = path.join(pkg === 'pose' ? POSE_DIR : TASKS_DIR, file);
    return fs.existsSync(local) ? { file: local, type: typeOf(file) } : null;
  }

  function modelAnswer(url) {
    const match = /\/pose_landmarker\/pose_landmarker_(lite|full|heavy)\/float16\/1\/pose_landmarker_\1\.task$/.exec(url.pathname);
    if (!match) return null;
    if (settings) return { body: `stand-in ${match[1]} model`, type: 'application/octet-stream' };
    const local = path.join(modelCache(), `pose_landmarker_${match[1]}.task`);
    return fs.existsSync(local) ? { file: local, type: 'application/octet-stream' } : null;
  }

  await context.route(
    (url) => /^https?:$/.test(url.protocol) && !isLoopback(url),
    async (route) => {
      const request = route.request();
      const url = new URL(request.url());
      engines.requests.push(url.href);
      if (request.method() === 'OPTIONS') {
        return route.fulfill({ status: 204, headers: { ...HEADERS, 'Access-Control-Allow-Methods': '*', 'Access-Control-Allow-Headers': '*' } });
      }
      if (url.href === STAND_IN_LOG) {
        try {
          engines.events.push(JSON.parse(request.postData() ?? 'null'));
        } catch {
          // not a report
        }
        return route.fulfill({ status: 204, headers: HEADERS });
      }
      if (url.href === STAND_IN_HANG) {
        engines.hangs.push(route);
        return undefined;
      }
      let answer = null;
      if (missing.some((end) => url.pathname.endsWith(end))) answer = null;
      else if (url.origin === CDN.origin && url.pathname.startsWith(CDN.pathname)) answer = cdnAnswer(url);
      else if (url.origin === STORAGE.origin && url.pathname.startsWith(STORAGE.pathname)) answer = modelAnswer(url);
      else return route.abort('blockedbyclient');
      if (!answer) return route.fulfill({ status: 404, headers: HEADERS, body: 'not here' });
      // contentType given explicitly: for a file, playwright would guess it
      // from the name (".cjs" as "application/node", which a worker refuses).
      const source = answer.file ? { path: answer.file } : { body: answer.body };
      return route.fulfill({ status: 200, headers: HEADERS, contentType: answer.type, ...source });
    },
  );
  return engines;
}
