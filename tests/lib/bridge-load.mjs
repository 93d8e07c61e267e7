// Load on a running stream bridge as OBS and the studio page make it: a
// publisher about fifteen times a second and overlay pollers every 55 ms,
// each on its own kept-alive connection; and what a process holds (/proc).
import fs from 'node:fs';
import http from 'node:http';
import { ORIGIN, OVERLAY_KEY_HEADER } from './host.mjs';

// A snapshot as the studio page publishes it mid-exercise: 33 joints and
// the next exercises; its /state reply is about 840 bytes.
export function liveSnapshot(bpm = 120) {
  const joints = Array.from({ length: 33 }, (_, i) => (i > 0 && i <= 10 ? null : { x: Number((0.4 + i / 100).toFixed(2)), y: 0.5, v: 0.9 }));
  return {
    camera: true, mirror: true, aspect: 16 / 9, joints, bpm, phase: 'Main', exercise: 'Squat', reps: '7 / 12',
    next: [{ name: 'Lunge', target: '10 reps' }],
  };
}

// One request on `agent`; resolves with status and body, or with status 0
// and the error when the connection failed.
export function ask(agent, port, method, target, headers = {}, body) {
  return new Promise((resolve) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, headers, agent }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, text }));
      res.on('error', (error) => resolve({ status: 0, error }));
    });
    req.on('error', (error) => resolve({ status: 0, error }));
    req.end(body);
  });
}

// Repeats `step` every `everyMs` until stop(); counts replies by status.
function repeat(step, everyMs) {
  const counts = new Map();
  let running = true;
  const done = (async () => {
    while (running) {
      const started = Date.now();
      const { status } = await step();
      counts.set(status, (counts.get(status) || 0) + 1);
      const wait = everyMs - (Date.now() - started);
      if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    }
  })();
  return {
    counts,
    async stop() {
      running = false;
      await done;
    },
  };
}

// The studio page's publisher: a live snapshot every 66 ms.
export function startPublisher({ port, key }) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  let n = 0;
  const loop = repeat(() => {
    const body = JSON.stringify(liveSnapshot(100 + (n++ % 100)));
    const headers = { Origin: ORIGIN, [OVERLAY_KEY_HEADER]: key, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) };
    return ask(agent, port, 'POST', '/publish', headers, body);
  }, 66);
  return { counts: loop.counts, stop: async () => (await loop.stop(), agent.destroy()) };
}

// `n` overlay pollers, each GET `target` every 55 ms on its own connection.
export function startPollers({ port, target, n = 50 }) {
  const loops = Array.from({ length: n }, () => {
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    const loop = repeat(() => ask(agent, port, 'GET', target), 55);
    return { loop, agent };
  });
  return {
    // Replies by status over all pollers.
    counts() {
      const all = new Map();
      for (const { loop } of loops) for (const [status, c] of loop.counts) all.set(status, (all.get(status) || 0) + c);
      return all;
    },
    async stop() {
      await Promise.all(loops.map(({ loop }) => loop.stop()));
      for (const { agent } of loops) agent.destroy();
    },
  };
}

function statusField(pid, name) {
  const m = new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) : 0;
}

// Resident memory in KiB, threads and open descriptors of a process.
export const residentKiB = (pid) => statusField(pid, 'VmRSS');
export const threadCount = (pid) => statusField(pid, 'Threads');
export const descriptorCount = (pid) => fs.readdirSync(`/proc/${pid}/fd`).length;
