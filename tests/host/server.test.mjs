// The studio host's page server, start-up and single instance, against the
// real Linux binary over loopback.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  GEN,
  HOST_BIN,
  ORIGIN,
  PLACEHOLDER,
  SHOWN_FAILURE,
  STUDIO,
  STUDIO_HOST,
  STUDIO_PORT,
  TOKEN_HEADER,
  hostEnv,
  portOpen,
  postNative,
  rawRequest,
  runToEnd,
  sleep,
  startHost,
  tempDir,
  waitFor,
} from '../lib/host.mjs';
import { waitForWindow, windowAction } from '../lib/browser.mjs';

const ALREADY_RUNNING =
  'Lumaret is already running, or its local port is occupied. Close the existing Studio window and try again.';
const OTHER_PROGRAM =
  `Another program is using Kinovent's local port ${STUDIO_PORT}, so Kinovent cannot start. Close that program (or restart ` +
  'the computer), then open Kinovent again. Your saved workouts are safe.';
const NO_BROWSER =
  'Google Chrome is required for the existing camera and speech recognition engine. Install Chrome and reopen Lumaret Training Studio.';

const skip = !fs.existsSync(HOST_BIN) && `no host binary at ${HOST_BIN}`;

function statusOf(text) {
  return Number(/^HTTP\/1\.[01] (\d{3})/.exec(text)?.[1]);
}

describe('page server', { skip }, () => {
  let host;
  before(async () => {
    host = await startHost();
  });
  after(() => host?.stop());

  test('Host guard refuses every other spelling, even for /', async () => {
    for (const h of [`localhost:${STUDIO_PORT}`, '127.0.0.1', '127.0.0.1:43183', `LOCALHOST:${STUDIO_PORT}`, `[::1]:${STUDIO_PORT}`]) {
      const { text } = await rawRequest(`GET / HTTP/1.1\r\nHost: ${h}\r\nConnection: close\r\n\r\n`);
      assert.equal(statusOf(text), 403, h);
      assert.match(text, /\r\n\r\nForbidden\n$/, h);
    }
    const { text } = await rawRequest('GET / HTTP/1.0\r\n\r\n');
    assert.equal(statusOf(text), 403, 'no Host header at all');
  });

  test('unknown paths get 404 with both security headers', async () => {
    for (const p of ['/favicon.ico', '/index.html', '/icon.png/', '/native', '/Native/window']) {
      const res = await fetch(`${STUDIO}${p}`);
      assert.equal(res.status, 404, p);
      assert.equal(await res.text(), '404 page not found\n');
      assert.equal(res.headers.get('content-type'), 'text/plain; charset=utf-8');
      assert.equal(res.headers.get('x-content-type-options'), 'nosniff');
      assert.equal(res.headers.get('referrer-policy'), 'no-referrer');
    }
  });

  test('the page is served for any method and query, the same every time', async () => {
    const plain = await fetch(`${STUDIO}/`);
    const body = await plain.text();
    assert.equal(plain.status, 200);
    assert.equal(plain.headers.get('content-type'), 'text/html; charset=utf-8');
    assert.equal(plain.headers.get('cache-control'), 'no-store');
    assert.equal(plain.headers.get('x-content-type-options'), 'nosniff');
    assert.equal(plain.headers.get('referrer-policy'), 'no-referrer');
    for (const [url, init] of [
      [`${STUDIO}/?x=1`, {}],
      [`${STUDIO}/`, { method: 'POST', body: 'anything' }],
      [`${STUDIO}/`, { method: 'PUT' }],
    ]) {
      const res = await fetch(url, init);
      assert.equal(res.status, 200);
      assert.equal(await res.text(), body);
    }
  });

  test('the served page is the slot with the launch token in place', async () => {
    const slot = fs.readFileSync(path.join(GEN, 'page-slot.bin'));
    const served = Buffer.from(await (await fetch(`${STUDIO}/`)).arrayBuffer());
    assert.equal(served.length, slot.length + 26);
    assert.match(host.token, /^[A-Za-z0-9_-]{43}$/);
    const text = served.toString('utf8');
    assert.equal(text.split(host.token).length - 1, 1, 'token once, in the bootstrap constant');
    assert.ok(!text.includes(PLACEHOLDER), 'no placeholder left');
    assert.ok(text.includes('"__LUMARET_"+"TOKEN__"'), "the bootstrap's own split pattern survives");
    assert.ok(text.endsWith(' \n'), 'padding and final line feed kept');
  });

  test('the icon is the 256-pixel PNG', async () => {
    const res = await fetch(`${STUDIO}/icon.png`);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'image/png');
    assert.equal(res.headers.get('cache-control'), null);
    const bytes = Buffer.from(await res.arrayBuffer());
    assert.deepEqual(bytes, fs.readFileSync(new URL('../../resources/icon-256.png', import.meta.url)));
  });

  test('the local endpoints sit behind the request gate', async () => {
    const gateCases = [
      ['GET with origin and token', { method: 'GET', headers: { Origin: ORIGIN, [TOKEN_HEADER]: host.token } }],
      ['no token', { method: 'POST', headers: { Origin: ORIGIN } }],
      ['wrong token', { method: 'POST', headers: { Origin: ORIGIN, [TOKEN_HEADER]: 'x'.repeat(43) } }],
      ['placeholder token', { method: 'POST', headers: { Origin: ORIGIN, [TOKEN_HEADER]: PLACEHOLDER } }],
      ['no origin', { method: 'POST', headers: { [TOKEN_HEADER]: host.token } }],
      [
        'other origin',
        { method: 'POST', headers: { Origin: `http://localhost:${STUDIO_PORT}`, [TOKEN_HEADER]: host.token } },
      ],
    ];
    for (const endpoint of ['/native/window', '/native/discord']) {
      for (const [name, init] of gateCases) {
        const res = await fetch(`${STUDIO}${endpoint}`, { ...init, body: init.method === 'POST' ? '{}' : undefined });
        assert.equal(res.status, 403, `${endpoint}: ${name}`);
        assert.equal(await res.text(), 'Forbidden\n');
        assert.equal(res.headers.get('referrer-policy'), 'no-referrer');
      }
      const lower = await rawRequest(
        `post ${endpoint} HTTP/1.1\r\nHost: ${STUDIO_HOST}\r\nOrigin: ${ORIGIN}\r\n${TOKEN_HEADER}: ${host.token}\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}`,
      );
      assert.ok([400, 403].includes(statusOf(lower.text)), `${endpoint}: lower-case method refused`);
      const passed = await postNative(endpoint, {}, host.token);
      assert.notEqual(passed.status, 403, `${endpoint}: a request that passes the gate is handled`);
    }
  });

  test('malformed and oversized requests are answered and never stop the server', async () => {
    const cases = [
      ['garbage request line', 'NOT A REQUEST\r\n\r\n', 400],
      ['bad header line', `GET / HTTP/1.1\r\nHost ${STUDIO_HOST}\r\n\r\n`, 400],
      ['huge header', `GET / HTTP/1.1\r\nHost: ${STUDIO_HOST}\r\nX-Big: ${'a'.repeat(70000)}\r\n\r\n`, 431],
      ['bad content length', `POST / HTTP/1.1\r\nHost: ${STUDIO_HOST}\r\nContent-Length: -5\r\n\r\n`, 400],
      ['binary noise', '\x00\x01\x02\xff\r\n\r\n', 400],
    ];
    for (const [name, bytes, status] of cases) {
      const { text, closed } = await rawRequest(bytes);
      assert.equal(statusOf(text), status, name);
      assert.ok(closed, `${name}: connection closed`);
    }
    // The limit is checked against the announced length, before any body
    // byte is read.
    const big = await rawRequest(
      `POST / HTTP/1.1\r\nHost: ${STUDIO_HOST}\r\nContent-Length: ${2 * 1024 * 1024}\r\n\r\naaaa`,
    );
    assert.equal(statusOf(big.text), 413);
    assert.match(big.text, /\r\n\r\nRequest body too large\n$/);
    assert.equal((await fetch(`${STUDIO}/`)).status, 200, 'still serving');
  });

  test('keep-alive connections serve several requests, with no idle limit', async () => {
    const req = `GET /icon.png HTTP/1.1\r\nHost: ${STUDIO_HOST}\r\n\r\n`;
    const { text, closed } = await new Promise((resolve) => {
      import('node:net').then(({ default: net }) => {
        const socket = net.connect({ host: '127.0.0.1', port: STUDIO_PORT });
        let data = '';
        socket.on('data', (d) => (data += d.toString('latin1')));
        socket.on('connect', async () => {
          socket.write(req);
          await sleep(3500); // longer than the header limit, between requests
          socket.write(req.replace('Host', 'Connection: close\r\nHost'));
        });
        socket.on('close', () => resolve({ text: data, closed: true }));
      });
    });
    assert.ok(closed);
    assert.equal(text.split('HTTP/1.1 200 OK').length - 1, 2, 'both requests answered');
  });

  test('headers must arrive within 3 s of the connection or of the first byte', async () => {
    // Silent client: dropped after about 3 s.
    let t0 = Date.now();
    const silent = await rawRequest('', { timeout: 8000 });
    const silentMs = Date.now() - t0;
    assert.ok(silent.closed && silent.text === '', 'silent connection dropped without a reply');
    assert.ok(silentMs >= 2500 && silentMs < 6000, `dropped after ${silentMs} ms`);

    // Trickling client: one byte every 400 ms never completes its headers.
    const net = (await import('node:net')).default;
    t0 = Date.now();
    const trickled = await new Promise((resolve) => {
      const socket = net.connect({ host: '127.0.0.1', port: STUDIO_PORT });
      const bytes = `GET / HTTP/1.1\r\nHost: ${STUDIO_HOST}\r\nX-Slow: aaaaaaaaaaaaaaaaaaaa`;
      let i = 0;
      let got = '';
      const timer = setInterval(() => {
        if (i < bytes.length && !socket.destroyed) socket.write(bytes[i++]);
      }, 400);
      socket.on('data', (d) => (got += d));
      socket.on('error', () => {});
      socket.on('close', () => {
        clearInterval(timer);
        resolve({ got, ms: Date.now() - t0 });
      });
    });
    assert.equal(trickled.got, '');
    assert.ok(trickled.ms >= 2500 && trickled.ms < 6000, `trickling client dropped after ${trickled.ms} ms`);
    assert.equal((await fetch(`${STUDIO}/`)).status, 200, 'still serving');
  });

  test('a second start says the studio runs and leaves the first one alone', async () => {
    const second = await runToEnd(HOST_BIN, { env: hostEnv() });
    assert.equal(second.code, SHOWN_FAILURE);
    assert.equal(second.stderr.trim(), `Kinovent: ${ALREADY_RUNNING}`);
    const page = await (await fetch(`${STUDIO}/`)).text();
    assert.ok(page.includes(host.token), 'the first instance still serves with its own token');
  });

  test('a missing browser is reported first, even while another instance runs', async () => {
    const run = await runToEnd(HOST_BIN, { env: hostEnv({ chrome: '/nonexistent/chrome' }) });
    assert.equal(run.code, SHOWN_FAILURE);
    assert.equal(run.stderr.trim(), `Kinovent: ${NO_BROWSER}`);
  });
});

// One keep-alive connection that has made one request and then sits idle.
function idleConnection() {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port: STUDIO_PORT });
    socket.on('connect', () => socket.write(`GET /icon.png HTTP/1.1\r\nHost: ${STUDIO_HOST}\r\n\r\n`));
    socket.once('data', () => resolve(socket));
    socket.on('error', () => resolve(socket));
    socket.on('close', () => resolve(socket));
  });
}

// Clock ticks the process has run on a processor, user and system.
function cpuTicks(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

describe('a flood of idle connections under a low descriptor limit', { skip }, () => {
  test('the studio keeps serving, never spins and never ends by itself', { timeout: 90000 }, async () => {
    const host = await startHost();
    const sockets = [];
    try {
      await waitForWindow(host.token);
      for (let i = 0; i < 150; i++) sockets.push(await idleConnection());
      // Now below what the host already holds: the next accepts run out of
      // descriptors until idle connections are given back.
      execFileSync('prlimit', ['--pid', String(host.child.pid), '--nofile=64:64']);
      const flood = [];
      for (let i = 0; i < 150; i++) flood.push(idleConnection());
      sockets.push(...(await Promise.all(flood)));

      const page = await fetch(`${STUDIO}/`, { signal: AbortSignal.timeout(5000) });
      assert.equal(page.status, 200);
      const ticks = cpuTicks(host.child.pid);
      const started = Date.now();
      // More than the eight failed browser checks that would end the run.
      for (let i = 0; i < 10; i++) {
        await sleep(1000);
        sockets.push(await idleConnection());
      }
      const seconds = (Date.now() - started) / 1000;
      const busy = (cpuTicks(host.child.pid) - ticks) / 100;
      assert.ok(busy < seconds / 4, `busy ${busy} s of ${seconds} s`);
      assert.equal(host.child.exitCode, null, 'the host keeps running');
      assert.ok(fs.readdirSync(`/proc/${host.child.pid}/fd`).length <= 64);
      const status = await windowAction(host.token, 'status');
      assert.equal(status.json?.ok, true, status.text);
      assert.equal((await fetch(`${STUDIO}/`, { signal: AbortSignal.timeout(5000) })).status, 200);
    } finally {
      for (const s of sockets) s.destroy();
      await host.stop();
    }
  });
});

describe('start-up failures', { skip }, () => {
  test('the studio port held by another program is named as such', async () => {
    const other = net.createServer((socket) => socket.end('HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nnot the studio'));
    // The hosts of the suites above may still be letting the port go.
    const listen = () =>
      new Promise((resolve) => other.once('error', () => resolve(false)).listen(STUDIO_PORT, '127.0.0.1', () => resolve(true)));
    await waitFor(listen, { timeout: 10000, what: 'the studio port to be free' });
    try {
      const run = await runToEnd(HOST_BIN, { env: hostEnv() });
      assert.equal(run.code, SHOWN_FAILURE);
      assert.equal(run.stderr.trim(), `Kinovent: ${OTHER_PROGRAM}`);
    } finally {
      other.close();
    }
  });

  test('no data folder: message, nothing created, no port bound', async () => {
    const env = { PATH: process.env.PATH, CHROME_PATH: '/bin/true' };
    const run = await runToEnd(HOST_BIN, { env });
    assert.equal(run.code, SHOWN_FAILURE);
    assert.equal(run.stderr.trim(), 'Kinovent: Windows Local AppData folder not available');
    assert.equal(await portOpen(STUDIO_PORT), false);
  });

  test('the profile folder is made private, and a missing browser leaves it in place', async () => {
    const appData = tempDir();
    const run = await runToEnd(HOST_BIN, { env: hostEnv({ appData, chrome: '/nonexistent/chrome' }) });
    assert.equal(run.code, SHOWN_FAILURE);
    const profile = path.join(appData, 'LumaretTrainingStudio', 'ChromeProfile');
    assert.equal(fs.statSync(profile).mode & 0o777, 0o700);
    assert.equal(fs.statSync(path.dirname(profile)).mode & 0o777, 0o700);
    assert.equal(await portOpen(STUDIO_PORT), false);
  });

  test('an uncreatable profile folder reports the system error', async () => {
    const appData = tempDir();
    fs.writeFileSync(path.join(appData, 'LumaretTrainingStudio'), 'a file in the way');
    const run = await runToEnd(HOST_BIN, { env: hostEnv({ appData }) });
    assert.equal(run.code, SHOWN_FAILURE);
    assert.match(run.stderr, /^Kinovent: mkdir .*LumaretTrainingStudio.*: Not a directory/);
  });
});
