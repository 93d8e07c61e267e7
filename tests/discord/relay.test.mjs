// /native/discord on the real Linux studio host, relayed to the fake Discord
// client over a Unix socket in a private XDG_RUNTIME_DIR.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { startFakeDiscord, FAKE_DISCORD } from '../fakes/discord/fake-discord.mjs';
import { HOST_BIN, ORIGIN, STUDIO, STUDIO_PORT, TOKEN_HEADER, hostEnv, postNative, startHost, tempDir, waitFor } from '../lib/host.mjs';

const skip =
  (!fs.existsSync(HOST_BIN) && `no host binary at ${HOST_BIN}`) ||
  (!fs.existsSync(FAKE_DISCORD) && `no fake Discord client at ${FAKE_DISCORD}`);

const ID = '1234567890123456';
const activity = { details: 'Squats · Legs', state: '1/4 sets · 25% complete', timestamps: { start: 1760000000 } };
const OK = '{"ok":true}\n';
const failure = (text) => `${JSON.stringify({ error: text, ok: false })}\n`;

async function presence(token, body, headers) {
  const reply = await postNative('/native/discord', body, token, headers);
  return { status: reply.status, type: reply.headers.get('content-type'), text: await reply.text() };
}

describe('Discord presence relay', { skip }, () => {
  let host;
  let discord;
  let dir;
  before(async () => {
    dir = tempDir('kv-discord-');
    discord = await startFakeDiscord({ dir });
    host = await startHost({ env: hostEnv({ extra: { XDG_RUNTIME_DIR: dir } }) });
  });
  after(async () => {
    await host?.stop();
    await discord?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('requests that fail the gate get 403 before the body is read', async () => {
    for (const [token, headers, method] of [
      ['x'.repeat(43), {}, 'POST'],
      [undefined, { Origin: `http://localhost:${STUDIO_PORT}` }, 'POST'],
      [undefined, {}, 'PUT'],
    ]) {
      const reply = await fetch(`${STUDIO}/native/discord`, {
        method,
        headers: { Origin: ORIGIN, [TOKEN_HEADER]: token ?? host.token, ...headers },
        body: 'not json',
      });
      assert.equal(reply.status, 403);
      assert.equal(await reply.text(), 'Forbidden\n');
    }
    assert.equal(discord.frames().length, 0);
  });

  test('bodies that are not one well-typed request get 400', async () => {
    const cases = [
      ['', 'Invalid request'],
      ['{"id":', 'Invalid request'],
      ['[1]', 'Invalid request'],
      ['{"enabled":"yes"}', 'Invalid request'],
      ['{"activity":{"timestamps":{"start":"now"}}}', 'Invalid request'],
      [JSON.stringify({ id: ID, enabled: true, pad: 'x'.repeat(4096) }), 'Invalid request'],
      [JSON.stringify({ id: ID, enabled: true, activity: { details: '•'.repeat(43) } }), 'Invalid activity'],
    ];
    for (const [body, message] of cases) {
      const reply = await presence(host.token, body);
      assert.equal(reply.status, 400, body.slice(0, 40));
      assert.equal(reply.type, 'text/plain; charset=utf-8');
      assert.equal(reply.text, `${message}\n`);
    }
    assert.equal(discord.frames().length, 0);
  });

  test('an update handshakes once and relays the activity with the host pid', async () => {
    for (let i = 0; i < 2; i += 1) {
      const reply = await presence(host.token, { ID, Enabled: true, activity: { ...activity, details: '•'.repeat(42) + 'ab' } });
      assert.deepEqual([reply.status, reply.type, reply.text], [200, 'application/json', OK]);
    }
    const frames = discord.frames();
    assert.deepEqual(frames.map((f) => f.opcode), [0, 1, 1]);
    assert.equal(frames[0].payload, `{"client_id":"${ID}","v":1}`);
    const set = frames[1].json;
    assert.deepEqual(Object.keys(set), ['args', 'cmd', 'nonce']);
    assert.deepEqual(set.args, { activity: { ...activity, details: '•'.repeat(42) + 'ab' }, pid: host.child.pid });
    assert.equal(set.cmd, 'SET_ACTIVITY');
    assert.match(set.nonce, /^lumaret-\d{19}$/);
  });

  test('a silent client: the 5 s reply, then busy until it answers', async () => {
    await discord.queue([]);
    const started = Date.now();
    const first = await presence(host.token, { id: ID, enabled: true, activity });
    const waited = Date.now() - started;
    assert.equal(first.text, failure('Discord did not respond; check the desktop client'));
    assert.ok(waited >= 4900 && waited < 7000, `answered after ${waited} ms`);

    const busy = await presence(host.token, { id: ID, enabled: false });
    assert.equal(busy.text, failure('Discord is still responding to a previous request'));

    await discord.act([{ kind: 'ack' }]);
    let reply;
    await waitFor(async () => {
      reply = await presence(host.token, { id: ID, enabled: true, activity: null });
      return reply.text !== busy.text;
    }, { what: 'the relay to be free again' });
    assert.equal(reply.text, OK);
  });

  test('a rejection and a disable both close the pipe', async () => {
    await discord.queue([{ kind: 'reject', text: 'Invalid activity start' }]);
    const rejected = await presence(host.token, { id: ID, enabled: true, activity });
    assert.equal(rejected.text, failure('Discord rejected activity: Invalid activity start'));
    await waitFor(() => !discord.connected(), { what: 'the pipe to close' });

    assert.equal((await presence(host.token, { id: ID, enabled: true, activity })).text, OK);
    assert.equal((await presence(host.token, { id: 'anything', enabled: false })).text, OK);
    await waitFor(() => !discord.connected(), { what: 'the pipe to close' });
    const last = discord.frames().at(-1).json;
    assert.equal(last.args.activity, null);

    const count = discord.frames().length;
    assert.equal((await presence(host.token, { id: 'anything', enabled: false })).text, OK);
    assert.equal(discord.frames().length, count, 'nothing open, nothing sent');
  });

  test('with no client the page is told to open Discord', async () => {
    await discord.stop();
    discord = null;
    const reply = await presence(host.token, { id: ID, enabled: true, activity });
    assert.equal(reply.text, failure('Open the Discord desktop application first'));
  });
});
