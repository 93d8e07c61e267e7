// The stream bridge of the real launcher over loopback HTTP: guards,
// cross-origin rules, publish checks, seq and staleness, the overlay page
// and the server's time limits.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';
import { ORIGIN, OVERLAY_KEY_HEADER, STUDIO_PORT, rawRequest, sleep, waitFor } from '../lib/host.mjs';
import { LAUNCHER_BIN, startLauncher } from '../lib/launcher.mjs';

let run;
const publish = (body, headers = {}) =>
  fetch(`${run.base}/publish`, {
    method: 'POST',
    headers: { Origin: ORIGIN, [OVERLAY_KEY_HEADER]: run.key, 'Content-Type': 'application/json', ...headers },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
const state = async () => (await fetch(`${run.base}/state?key=${run.key}`)).json();
const joint = (x, y, v) => ({ x, y, v });

describe('stream bridge', { skip: !fs.existsSync(LAUNCHER_BIN) && 'launcher not built' }, () => {
  before(async () => {
    run = await startLauncher();
  });
  after(async () => {
    await run?.stop();
  });

  test('before any publish the state is the empty snapshot numbered 1', async () => {
    const res = await fetch(`${run.base}/state?key=${run.key}`);
    assert.equal(res.headers.get('content-type'), 'application/json');
    assert.equal(
      await res.text(),
      '{"camera":false,"mirror":false,"aspect":0,"joints":null,"bpm":0,"phase":"","exercise":"","reps":"","next":null,"seq":1}\n',
    );
  });

  test('publish checks and cleaning', async () => {
    const joints = Array.from({ length: 33 }, () => joint(0.5, 0.5, 0.9));
    joints[11] = joint(3, 0.2, 1);
    joints[12] = joint(-2.5, 0.2, 1);
    joints[13] = joint(0.4, 0.4, 1.2);
    let res = await publish({ camera: true, mirror: true, aspect: 0.4, joints, bpm: 300, phase: 'Main', exercise: 'Squat', reps: '3 / 12', next: [{ name: 'Lunge', target: '10 reps' }] });
    assert.equal(res.status, 204);
    assert.equal(res.headers.get('access-control-allow-origin'), ORIGIN);
    let s = await state();
    assert.equal(s.seq, 1);
    assert.equal(s.joints.length, 33);
    for (let i = 1; i <= 10; i++) assert.equal(s.joints[i], null, `index ${i}`);
    assert.deepEqual(s.joints[0], joint(0.5, 0.5, 0.9));
    assert.deepEqual(s.joints[11], joint(3, 0.2, 1), 'x = 3 survives');
    assert.equal(s.joints[12], null, 'x = -2.5');
    assert.equal(s.joints[13], null, 'v = 1.2');
    assert.equal(s.aspect, 0.4);
    assert.deepEqual(s.next, [{ name: 'Lunge', target: '10 reps' }]);

    const refused = [
      ['34 joints', { joints: Array.from({ length: 34 }, () => null) }],
      ['bpm 301', { bpm: 301 }],
      ['bpm -1', { bpm: -1 }],
      ['bpm 60.5', { bpm: 60.5 }],
      ['unknown key', { camera: true, colour: 'red' }],
      ['two objects', '{"camera":true}{"camera":true}'],
      ['five next', { next: Array.from({ length: 5 }, () => ({ name: 'a', target: 'b' })) }],
      ['201-byte reps', { reps: 'r'.repeat(201) }],
      ['over 16 KiB', JSON.stringify({ phase: 'x' }).padEnd(16385, ' ')],
    ];
    for (const [what, body] of refused) {
      res = await publish(body);
      assert.equal(res.status, 400, what);
      assert.equal(await res.text(), 'Invalid state\n', what);
    }
    assert.equal((await state()).seq, 1, 'refused publishes change nothing');

    assert.equal((await publish({ camera: true, joints: Array.from({ length: 33 }, () => null) })).status, 204);
    for (const [aspect, expected] of [[0, 16 / 9], [5, 16 / 9], [4, 4]]) {
      assert.equal((await publish({ camera: false, aspect, joints })).status, 204);
      s = await state();
      assert.equal(s.aspect, expected, `aspect ${aspect}`);
      assert.equal(s.joints, null, 'camera false empties joints');
    }
    const text = await (await fetch(`${run.base}/state?key=${run.key}`)).text();
    assert.match(text, /"aspect":4,/);
  });

  test('seq counts publishes; a stale poll announces the next number', async () => {
    assert.equal((await publish({ camera: true, bpm: 80 })).status, 204);
    const first = (await state()).seq;
    assert.equal((await publish({ camera: true, bpm: 81 })).status, 204);
    const live = await state();
    assert.equal(live.seq, first + 1);
    assert.equal(live.bpm, 81);
    await sleep(2150);
    const stale = await state();
    assert.deepEqual(stale, { camera: false, mirror: false, aspect: 0, joints: null, bpm: 0, phase: '', exercise: '', reps: '', next: null, seq: first + 2 });
    assert.equal((await publish({ camera: true })).status, 204);
    assert.equal((await state()).seq, first + 2);
  });

  test('origins, methods, keys and paths', async () => {
    const host = `127.0.0.1:${run.port}`;
    const ask = async (method, target, headers = {}) => {
      const lines = [`${method} ${target} HTTP/1.1`, `Host: ${headers.Host ?? host}`, 'Connection: close'];
      for (const [k, v] of Object.entries(headers)) if (k !== 'Host') lines.push(`${k}: ${v}`);
      const { text } = await rawRequest(lines.join('\r\n') + '\r\n\r\n', { port: run.port });
      const [head, body] = text.split('\r\n\r\n');
      return { status: Number(head.split(' ')[1]), head: head.toLowerCase(), body };
    };
    const cors = `access-control-allow-origin: ${ORIGIN}`;
    const cases = [
      ['OPTIONS', '/publish', { Origin: ORIGIN }, 204, ''],
      ['OPTIONS', '/publish', { Origin: `http://localhost:${STUDIO_PORT}` }, 403, 'Forbidden origin\n'],
      ['GET', '/config', {}, 403, 'Forbidden origin\n'],
      ['POST', '/config', { Origin: ORIGIN, 'Content-Length': '0' }, 405, 'Method\n'],
      ['GET', '/publish', { Origin: ORIGIN, [OVERLAY_KEY_HEADER]: run.key }, 403, 'Forbidden\n'],
      ['GET', `/overlay/?key=${run.key}`, {}, 404, '404 page not found\n'],
      ['GET', `/state?key=${run.key.toUpperCase()}`, {}, 403, 'Copy the OBS link from Kinovent.\n'],
      ['GET', `/state?key=${run.key}`, { Host: `localhost:${run.port}` }, 400, 'Invalid host\n'],
    ];
    for (const [method, target, headers, status, body] of cases) {
      const r = await ask(method, target, headers);
      const what = `${method} ${target} ${JSON.stringify(headers)}`;
      assert.equal(r.status, status, what);
      assert.equal(r.body, body, what);
      if (status !== 400) {
        assert.ok(r.head.includes('cache-control: no-store'), what);
        assert.ok(r.head.includes('referrer-policy: no-referrer'), what);
      }
      assert.ok(r.head.includes('x-content-type-options: nosniff'), what);
      assert.equal(r.head.includes(cors), status === 204 || status === 405 || (status === 403 && body === 'Forbidden\n'), what);
    }
    const pre = await ask('OPTIONS', '/publish', { Origin: ORIGIN });
    for (const h of [
      `access-control-allow-origin: ${ORIGIN}`,
      'vary: origin',
      'access-control-allow-methods: get, post, options',
      `access-control-allow-headers: content-type, ${OVERLAY_KEY_HEADER.toLowerCase()}`,
      'access-control-allow-private-network: true',
    ])
      assert.ok(pre.head.includes(h), h);

    const overlay = await fetch(`${run.base}/overlay?key=${run.key}&transparent=1`);
    assert.equal(overlay.status, 200);
    assert.equal(overlay.headers.get('content-type'), 'text/html; charset=utf-8');
    assert.equal(
      overlay.headers.get('content-security-policy'),
      "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; base-uri 'none'; frame-ancestors 'none'",
    );
    assert.match(await overlay.text(), /<title>Kinovent OBS<\/title>/);
  });

  test('a body that trickles past 5 s is cut off', async () => {
    const socket = net.connect({ host: '127.0.0.1', port: run.port });
    await new Promise((r) => socket.once('connect', r));
    let closedAt = 0;
    let received = '';
    socket.on('data', (d) => (received += d));
    const closed = new Promise((r) => socket.once('close', () => r((closedAt = Date.now()))));
    socket.on('error', () => {});
    const start = Date.now();
    socket.write(
      `POST /publish HTTP/1.1\r\nHost: 127.0.0.1:${run.port}\r\nOrigin: ${ORIGIN}\r\n${OVERLAY_KEY_HEADER}: ${run.key}\r\n` +
        'Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{',
    );
    const trickle = setInterval(() => !socket.destroyed && socket.write(' '), 500);
    await closed;
    clearInterval(trickle);
    const took = closedAt - start;
    assert.ok(took >= 4900 && took < 6500, `closed after ${took} ms`);
    assert.equal(received, '', 'no reply to a request that never finished');
  });

  test('headers must arrive within 3 s; an idle kept-alive connection closes after 20 s', async () => {
    const slow = await rawRequest(`GET /state?key=${run.key} HTTP/1.1\r\nHost: 127.0.0.1:${run.port}\r\n`, {
      port: run.port,
      timeout: 6000,
    });
    assert.equal(slow.closed, true, 'dropped before the client gave up');

    const socket = net.connect({ host: '127.0.0.1', port: run.port });
    await new Promise((r) => socket.once('connect', r));
    socket.on('error', () => {});
    let received = '';
    socket.on('data', (d) => (received += d));
    const closed = new Promise((r) => socket.once('close', () => r(Date.now())));
    socket.write(`GET /state?key=${run.key} HTTP/1.1\r\nHost: 127.0.0.1:${run.port}\r\n\r\n`);
    await waitFor(() => received.includes('"seq"'), { timeout: 5000, interval: 20, what: 'the state reply' });
    const answered = Date.now();
    const took = (await closed) - answered;
    assert.ok(took >= 19500 && took < 21500, `idle connection closed after ${took} ms`);
  });
});

// One /events stream read as it arrives: its status, headers and every
// event's data, with a way to wait for an event and for the stream's end.
function openEvents(base, key) {
  return new Promise((resolve, reject) => {
    const url = new URL(`${base}/events?key=${key}`);
    const socket = net.connect({ host: url.hostname, port: Number(url.port) }, () => {
      socket.write(`GET ${url.pathname}${url.search} HTTP/1.1\r\nHost: ${url.host}\r\nAccept: text/event-stream\r\n\r\n`);
    });
    let text = '';
    let head = null;
    const events = [];
    const waiters = [];
    let ended = false;
    const endedPromise = new Promise((r) => socket.on('close', () => ((ended = true), r())));
    const check = () => {
      for (const w of [...waiters]) if (w.test()) waiters.splice(waiters.indexOf(w), 1) && w.resolve();
    };
    socket.on('error', () => {});
    socket.on('close', check);
    socket.on('data', (chunk) => {
      text += chunk;
      if (!head) {
        const at = text.indexOf('\r\n\r\n');
        if (at < 0) return;
        head = text.slice(0, at);
        text = text.slice(at + 4);
        resolve(stream);
      }
      let at;
      while ((at = text.indexOf('\n\n')) >= 0) {
        const block = text.slice(0, at);
        text = text.slice(at + 2);
        events.push(block.replace(/^data: /, ''));
      }
      check();
    });
    socket.on('close', () => head || resolve({ head: text, events, ended: true }));
    const stream = {
      get head() {
        return head;
      },
      events,
      ended: endedPromise,
      // Waits (at most 10 s) until `test` holds for the events seen.
      until(test) {
        return new Promise((ok, fail) => {
          const w = { test: () => test(events) || ended, resolve: ok };
          if (w.test()) return ok();
          waiters.push(w);
          setTimeout(() => fail(new Error('no such event within 10 s')), 10000).unref();
        });
      },
      close: () => socket.destroy(),
    };
    setTimeout(() => reject(new Error('no stream head within 10 s')), 10000).unref();
  });
}

describe('stream bridge: the overlay push channel', { skip: !fs.existsSync(LAUNCHER_BIN) && 'launcher not built' }, () => {
  before(async () => {
    run = await startLauncher();
  });
  after(async () => {
    await run?.stop();
  });

  test('a stream sends the state at once, every publish as it comes, and refuses a wrong key', async () => {
    const stream = await openEvents(run.base, run.key);
    try {
      assert.match(stream.head, /^HTTP\/1\.1 200 OK\r\n/);
      assert.match(stream.head, /\r\nContent-Type: text\/event-stream\r\n/i);
      assert.match(stream.head, /\r\nCache-Control: no-store\r\n/i);
      assert.doesNotMatch(stream.head, /Content-Length/i, 'the body lasts as long as the stream');
      await stream.until((e) => e.length >= 1);
      assert.deepEqual(JSON.parse(stream.events[0]), await state(), 'the first event is the /state body');

      for (const bpm of [101, 102, 103]) {
        assert.equal((await publish({ camera: true, bpm })).status, 204);
        await stream.until((e) => e.some((d) => JSON.parse(d).bpm === bpm));
      }
      const seqs = stream.events.map((d) => JSON.parse(d).seq);
      assert.deepEqual([...seqs].sort((a, b) => a - b), seqs, 'in order');
    } finally {
      stream.close();
    }
    const wrong = await fetch(`${run.base}/events?key=${'0'.repeat(48)}`);
    assert.equal(wrong.status, 403);
    assert.equal(await wrong.text(), 'Copy the OBS link from Kinovent.\n');
  });

  test('streams are bounded in number, and /state answers beside them', async () => {
    const streams = [];
    try {
      for (let i = 0; i < 16; i++) streams.push(await openEvents(run.base, run.key));
      assert.ok(streams.every((s) => /^HTTP\/1\.1 200/.test(s.head)));
      const over = await fetch(`${run.base}/events?key=${run.key}`);
      assert.equal(over.status, 503);
      assert.equal((await fetch(`${run.base}/state?key=${run.key}`)).status, 200);
      // A stream that ends makes room for another.
      streams.shift().close();
      await waitFor(async () => {
        const again = await openEvents(run.base, run.key);
        streams.push(again);
        return /^HTTP\/1\.1 200/.test(again.head);
      }, { timeout: 10000, what: 'room for a new stream' });
    } finally {
      for (const s of streams) s.close();
    }
  });

  test('the launcher ending ends its streams', async () => {
    const stream = await openEvents(run.base, run.key);
    await run.stop();
    run = null;
    await stream.ended;
  });
});
