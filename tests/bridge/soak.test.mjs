// The stream bridge of the real launcher under the load OBS and the studio
// page make, with slow clients and clients that vanish mid-request beside
// them: every good request gets its good reply, and the launcher ends the
// soak with the threads and descriptors it began with.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';
import { ORIGIN, OVERLAY_KEY_HEADER, sleep, waitFor } from '../lib/host.mjs';
import { LAUNCHER_BIN, startLauncher } from '../lib/launcher.mjs';
import { descriptorCount, startPollers, startPublisher, threadCount } from '../lib/bridge-load.mjs';

const SOAK_MS = 6000;

// Sends `text` over a fresh connection in pieces of `chunk` bytes every
// `everyMs`, then reads `readDelayMs` later; resolves with all it received
// and how long the sending took (past the 3 s header limit, on a busy
// machine, the server rightly drops the request).
async function slowClient(port, text, { chunk, everyMs, readDelayMs = 0 }) {
  const socket = net.connect({ host: '127.0.0.1', port });
  socket.on('error', () => {});
  await new Promise((resolve) => socket.once('connect', resolve));
  let received = '';
  const closed = new Promise((resolve) => socket.once('close', resolve));
  socket.pause();
  const started = Date.now();
  for (let i = 0; i < text.length; i += chunk) {
    socket.write(text.slice(i, i + chunk));
    await sleep(everyMs);
  }
  const sendingMs = Date.now() - started;
  await sleep(readDelayMs);
  socket.on('data', (d) => (received += d));
  socket.resume();
  await closed;
  return { received, sendingMs };
}

// Opens a connection, writes `text` and drops the connection at once.
async function vanish(port, text) {
  const socket = net.connect({ host: '127.0.0.1', port });
  socket.on('error', () => {});
  await new Promise((resolve) => socket.once('connect', resolve));
  socket.write(text);
  await sleep(5);
  socket.destroy();
}

describe('stream bridge soak', { skip: !fs.existsSync(LAUNCHER_BIN) && 'launcher not built' }, () => {
  let run;
  before(async () => {
    run = await startLauncher({ waitForHost: false });
  });
  after(async () => {
    await run?.stop();
  });

  test('50 pollers, the publisher, slow and vanishing clients: good replies only, no thread or descriptor growth', async () => {
    const pid = run.child.pid;
    const host = `Host: 127.0.0.1:${run.port}\r\n`;
    const stateRequest = `GET /state?key=${run.key} HTTP/1.1\r\n${host}Connection: close\r\n\r\n`;
    const overlayRequest = `GET /overlay?key=${run.key} HTTP/1.1\r\n${host}Connection: close\r\n\r\n`;
    const publishHead =
      `POST /publish HTTP/1.1\r\n${host}Origin: ${ORIGIN}\r\n${OVERLAY_KEY_HEADER}: ${run.key}\r\n` +
      'Content-Type: application/json\r\nContent-Length: 4000\r\n\r\n{"camera":';
    await fetch(`${run.base}/state?key=${run.key}`);
    const baseline = { threads: threadCount(pid), descriptors: descriptorCount(pid) };

    const publisher = startPublisher(run);
    const pollers = startPollers({ port: run.port, target: `/state?key=${run.key}`, n: 50 });
    let running = true;
    let mostThreads = 0;
    const watch = (async () => {
      while (running) {
        mostThreads = Math.max(mostThreads, threadCount(pid));
        await sleep(20);
      }
    })();
    const slowReplies = [];
    const slow = (async () => {
      while (running) {
        slowReplies.push(
          ...(await Promise.all([
            slowClient(run.port, stateRequest, { chunk: 50, everyMs: 100 }),
            slowClient(run.port, overlayRequest, { chunk: 40, everyMs: 1, readDelayMs: 400 }),
          ])),
        );
      }
    })();
    const vanishing = (async () => {
      let vanished = 0;
      while (running) {
        await vanish(run.port, stateRequest.slice(0, 20));
        await vanish(run.port, stateRequest);
        await vanish(run.port, overlayRequest);
        await vanish(run.port, publishHead);
        vanished += 4;
      }
      return vanished;
    })();

    await sleep(SOAK_MS);
    running = false;
    const [vanished] = await Promise.all([vanishing, slow, watch, pollers.stop(), publisher.stop()]);

    const polls = pollers.counts();
    assert.deepEqual([...polls.keys()], [200], `poll replies by status: ${JSON.stringify([...polls])}`);
    assert.ok(polls.get(200) >= 50, `${polls.get(200)} polls answered`);
    assert.deepEqual([...publisher.counts.keys()], [204], `publish replies by status: ${JSON.stringify([...publisher.counts])}`);
    assert.ok(vanished >= 4, `${vanished} clients vanished`);
    // Each slow request sent within the header limit gets its page or state
    // (on a starved machine the client itself may fall past the limit).
    assert.ok(slowReplies.length >= 2, `${slowReplies.length} slow requests`);
    const timely = slowReplies.filter(({ sendingMs }) => sendingMs < 2500);
    for (const { received } of timely) assert.match(received, /^HTTP\/1\.1 200 OK\r\n/);
    assert.ok(mostThreads <= baseline.threads, `threads: ${baseline.threads} before, up to ${mostThreads} during`);
    await waitFor(() => descriptorCount(pid) <= baseline.descriptors, { timeout: 3000, what: 'descriptors back to the start' });
    assert.equal((await fetch(`${run.base}/state?key=${run.key}`)).status, 200);
  });
});
