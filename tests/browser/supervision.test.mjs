// The studio host's launch and supervision of the browser, its window
// actions and its answers to a misbehaving DevTools peer, against the fake
// browser program.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fakeBrowserEnv, records, runHost, waitForWindow, windowAction } from '../lib/browser.mjs';
import { FAKE_BROWSER, HOST_BIN, SHOWN_FAILURE, STUDIO_PORT, STUDIO_URL, portOpen, profileDir, sleep, startHost, waitFor } from '../lib/host.mjs';

const skip = !fs.existsSync(HOST_BIN) || !fs.existsSync(FAKE_BROWSER) ? 'host or fake browser not built' : false;
const studioTarget = (url = STUDIO_URL) => [{ id: 'STUDIO-TARGET', type: 'page', url }];

describe('browser launch', { skip }, () => {
  test('removes the old port file, then starts the browser with the nine arguments and the Linux Web Bluetooth switch', async () => {
    const { env, appData, recordPath } = fakeBrowserEnv();
    fs.mkdirSync(profileDir(appData), { recursive: true });
    fs.writeFileSync(path.join(profileDir(appData), 'DevToolsActivePort'), '1\n/devtools/browser/stale\n');
    const host = await startHost({ env });
    try {
      await waitForWindow(host.token);
      const [start] = records(recordPath, 'start');
      assert.equal(start.portFileExisted, false);
      assert.deepEqual(start.args, [
        `--user-data-dir=${profileDir(appData)}`,
        '--remote-debugging-port=0',
        '--remote-debugging-address=127.0.0.1',
        '--no-first-run',
        '--no-default-browser-check',
        '--disable-background-mode',
        '--disable-session-crashed-bubble',
        `--app=${STUDIO_URL}`,
        '--window-size=1440,900',
        '--enable-features=WebBluetooth',
      ]);
    } finally {
      await host.stop();
    }
  });

  test('the browser receives standard streams only, no descriptor of the host', async () => {
    const { env, recordPath } = fakeBrowserEnv();
    const host = await startHost({ env });
    try {
      await waitFor(() => records(recordPath, 'start').length > 0, { what: 'the browser to start' });
      const [start] = records(recordPath, 'start');
      // The one descriptor the listing itself opened is not inherited.
      const inherited = start.descriptors.filter((d) => !/^\/proc\/\d+\/fd$/.test(d.target));
      assert.deepEqual(inherited, [0, 1, 2].map((fd) => ({ fd, target: '/dev/null' })));
    } finally {
      await host.stop();
    }
  });

  test('a killed host takes its browser with it, and the next host starts on the same profile', { timeout: 60000 }, async () => {
    const first = fakeBrowserEnv({ followHost: false });
    const killed = await startHost({ env: first.env });
    let next;
    try {
      await waitForWindow(killed.token);
      const devtoolsPort = Number(fs.readFileSync(path.join(profileDir(first.appData), 'DevToolsActivePort'), 'utf8').split('\n')[0]);
      process.kill(killed.child.pid, 'SIGKILL');
      await killed.exited;
      // The browser does not follow the host by itself here: only the tie
      // the host gave it at its start ends it.
      await waitFor(async () => !(await portOpen(devtoolsPort)), { timeout: 20000, what: 'the browser to end with its host' });
      assert.equal(await portOpen(STUDIO_PORT), false, 'nothing holds the studio port');
      next = await startHost({ env: first.env });
      const status = await waitForWindow(next.token);
      assert.equal(status.json.ok, true);
    } finally {
      await next?.stop();
      await killed.stop();
    }
  });

  test('a browser that cannot be started ends the run with the start error', async () => {
    const { env, appData } = fakeBrowserEnv();
    const notExecutable = path.join(appData, 'chrome');
    fs.writeFileSync(notExecutable, 'not a program', { mode: 0o644 });
    env.CHROME_PATH = notExecutable;
    const run = await runHost(env);
    assert.equal(run.code, SHOWN_FAILURE);
    assert.match(run.stderr, /^Kinovent: fork\/exec .*chrome: Permission denied\n$/);
  });
});

describe('supervision', { skip }, () => {
  // Each case: the fake's script, then how the host must end.
  const cases = [
    {
      name: 'exit code 0 before the window was found ends silently',
      script: { portFile: false, timeline: [{ afterMs: 1500, exit: 0 }] },
      stderr: '',
      within: [1000, 4000],
    },
    {
      name: 'a non-zero exit before the window was found is reported',
      script: { portFile: false, timeline: [{ afterMs: 1500, exit: 1 }] },
      stderr: 'Kinovent: Chrome could not start: exit status 1\n',
      within: [1000, 4000],
    },
    {
      name: 'any exit after the window was found ends silently',
      script: { timeline: [{ afterMs: 2500, exit: 7 }] },
      stderr: '',
      within: [2000, 5000],
    },
    {
      name: 'the window navigated away: eight failed checks end the browser and the host',
      script: { followHost: false, timeline: [{ afterMs: 2500, targets: studioTarget(`${STUDIO_URL}?x=1`) }] },
      stderr: '',
      within: [9500, 13500],
      killed: true,
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const { env, appData, recordPath } = fakeBrowserEnv(c.script);
      const run = await runHost(env);
      assert.equal(run.code, c.stderr ? SHOWN_FAILURE : 0);
      assert.equal(run.stderr, c.stderr);
      assert.ok(run.ms >= c.within[0] && run.ms <= c.within[1], `ended after ${run.ms} ms`);
      if (c.killed) {
        // The host ended the browser itself: it never reached an exit of its
        // own, and its DevTools port is closed.
        assert.deepEqual(records(recordPath, 'exit'), []);
        const port = Number(fs.readFileSync(path.join(profileDir(appData), 'DevToolsActivePort'), 'utf8').split('\n')[0]);
        await waitFor(async () => !(await portOpen(port)), { timeout: 3000, what: 'the browser to be gone' });
      }
    });
  }
});

describe('window actions through the browser', { skip }, () => {
  test('status, enter and exit change and report the window state', async () => {
    const { env, recordPath } = fakeBrowserEnv({ applyDelayMs: 250 });
    const host = await startHost({ env });
    try {
      const first = await waitForWindow(host.token);
      assert.equal(first.text, '{"action":"status","ok":true,"state":"normal"}\n');
      const entered = await windowAction(host.token, 'enter');
      assert.equal(entered.status, 200);
      assert.equal(entered.text, '{"action":"enter","ok":true,"state":"fullscreen"}\n');
      assert.equal((await windowAction(host.token, 'status')).text, '{"action":"status","ok":true,"state":"fullscreen"}\n');
      // A member spelled with a capital is the action; the value is exact.
      const exited = await windowAction(host.token, null, { body: '{"Action":"exit"}' });
      assert.equal(exited.text, '{"action":"exit","ok":true,"state":"normal"}\n');
      const capitals = await windowAction(host.token, null, { body: '{"action":"ENTER"}' });
      assert.equal(capitals.status, 400);
      assert.equal(capitals.text, 'Invalid action\n');
      const padded = await windowAction(host.token, null, { body: `${' '.repeat(2000)}{"action":"enter"}` });
      assert.equal(padded.status, 400);
      assert.equal(padded.text, 'Invalid action\n');

      const sets = records(recordPath, 'command').filter((c) => c.method === 'Browser.setWindowBounds');
      assert.deepEqual(
        sets.map((c) => c.params.bounds.windowState),
        ['fullscreen', 'normal'],
      );
    } finally {
      await host.stop();
    }
  });

  test('a status request waits behind an action that is still polling', async () => {
    const { env, recordPath } = fakeBrowserEnv({ applyDelayMs: 600 });
    const host = await startHost({ env });
    try {
      await waitForWindow(host.token);
      const enter = windowAction(host.token, 'enter').then((r) => ({ ...r, at: Date.now() }));
      await waitFor(() => records(recordPath, 'command').some((c) => c.method === 'Browser.setWindowBounds'), {
        interval: 10,
        what: 'the enter action to change the window',
      });
      const status = await windowAction(host.token, 'status');
      const statusAt = Date.now();
      const entered = await enter;
      assert.equal(entered.json.state, 'fullscreen');
      assert.equal(status.json.state, 'fullscreen');
      assert.ok(statusAt >= entered.at - 50, 'the status reply came after the enter reply');
    } finally {
      await host.stop();
    }
  });

  // A DevTools peer that misbehaves: each reply carries the failure's text,
  // the host answers within the 8 s deadline and keeps running.
  const peers = [
    { name: 'never answers', script: { silent: true }, error: 'i/o timeout', state: '', minMs: 7000 },
    { name: 'answers with garbage', script: { garbageReplies: true }, error: 'i/o timeout', state: '', minMs: 7000 },
    { name: 'closes early', script: { dropOn: 'Browser.getWindowBounds' }, error: 'EOF', state: '' },
    { name: 'sends a close frame', script: { closeOn: 'Browser.getWindowForTarget' }, error: 'EOF', state: '' },
    { name: 'garbles the handshake', script: { handshake: 'garbage' }, error: 'Desktop control handshake failed', state: '' },
    { name: 'sends a frame over 4 MiB', script: { oversizedFrame: true }, error: 'Invalid desktop response', state: '' },
    {
      name: 'refuses to change state',
      script: { refuseStateChange: true },
      action: 'enter',
      error: 'Window did not change to requested state',
      state: 'normal',
    },
    { name: 'lists no studio window', script: { targets: [] }, error: 'Studio window not ready', state: '', noWait: true },
    // Peers that never stop sending: the reply still comes within the limit,
    // memory stays flat and the next request is answered too.
    { name: 'sends endless continuation frames', script: { continuationFlood: true }, error: 'Invalid desktop response', state: '', flood: true },
    // The 8 s deadline counts from the DevTools connection, which the target
    // lookup and the connect (up to 2 s each) precede.
    {
      name: 'floods events instead of replying',
      script: { eventFlood: true },
      error: 'i/o timeout',
      state: '',
      minMs: 7000,
      within: 12000,
      flood: true,
    },
    { name: 'never ends a chunk header of the target list', script: { listChunkFlood: true }, error: 'buffer overflow', state: '', within: 2500, flood: true },
  ];
  const residentBytes = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
  for (const p of peers) {
    test(`a peer that ${p.name}`, async () => {
      const { env, appData } = fakeBrowserEnv(p.script);
      const host = await startHost({ env });
      try {
        await waitFor(() => fs.existsSync(path.join(profileDir(appData), 'DevToolsActivePort')), {
          what: 'the port file',
        });
        const residentAtStart = residentBytes(host.child.pid);
        // The first moments of a run may still answer "still starting".
        let reply;
        let took;
        for (const end = Date.now() + 30000; ; ) {
          const started = Date.now();
          reply = await windowAction(host.token, p.action ?? 'status');
          took = Date.now() - started;
          if (reply.json?.error !== 'Desktop window is still starting') break;
          assert.ok(Date.now() < end, 'still starting after 30 s');
          await sleep(50);
        }
        const expected = { action: p.action ?? 'status', error: p.error, ok: false, state: p.state };
        assert.equal(reply.status, 200);
        assert.deepEqual(reply.json, expected);
        assert.ok(took < (p.within ?? 9500), `answered after ${took} ms`);
        if (p.minMs) assert.ok(took >= p.minMs, `answered after ${took} ms`);
        if (p.flood) {
          const started = Date.now();
          const again = await windowAction(host.token, p.action ?? 'status');
          const tookAgain = Date.now() - started;
          assert.deepEqual(again.json, expected);
          assert.ok(tookAgain < (p.within ?? 9500), `answered again after ${tookAgain} ms`);
          const grown = residentBytes(host.child.pid) - residentAtStart;
          assert.ok(grown < 32 * 1024 * 1024, `resident memory grew by ${grown} bytes`);
        }
        assert.equal(host.child.exitCode, null, 'the host keeps running');
      } finally {
        await host.stop();
      }
    });
  }
});
