// The real launcher end to end: extraction into a fresh data folder, the
// studio host started from the extracted file serving the variant for the
// bridge port, the start-up errors and the end of the run.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { describe, test } from 'node:test';
import { FIRST_BRIDGE_PORT, LAST_BRIDGE_PORT, ORIGIN, STUDIO, STUDIO_PORT, dataFolderOf, portOpen, runToEnd, tempDir, waitFor } from '../lib/host.mjs';
import { BRIDGE_PORTS, LAUNCHER_BIN, coreFiles, launcherEnv, pageFromServed, startLauncher, tempFiles } from '../lib/launcher.mjs';

// A bridge port inside the range, as a data folder may have stored it.
const STORED_PORT = BRIDGE_PORTS[7];

const PORT_BUSY =
  "Kinovent's main application port is already in use. If Kinovent is open, use that window. Otherwise close old " +
  'Kinovent processes in Task Manager (or restart Windows), then open this file. Your saved workouts are safe.';

const OTHER_PROGRAM =
  `Another program is using Kinovent's local port ${STUDIO_PORT}, so Kinovent cannot start. Close that program (or restart ` +
  'the computer), then open Kinovent again. Your saved workouts are safe.';

// Listens on the ports; with `page`, answers every connection with it.
async function hold(ports, page) {
  const servers = [];
  for (const port of ports) {
    const server = net.createServer((socket) => {
      socket.on('error', () => {});
      if (page) socket.end(`HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n${page}`);
    });
    await new Promise((resolve, reject) => server.once('error', reject).listen(port, '127.0.0.1', resolve));
    servers.push(server);
  }
  return { close: () => Promise.all(servers.map((s) => new Promise((r) => s.close(r)))) };
}

// How many target lists the fake browser has been asked for.
function browserLists(record) {
  if (!fs.existsSync(record)) return 0;
  return fs
    .readFileSync(record, 'utf8')
    .split('\n')
    .filter((line) => line && JSON.parse(line).kind === 'list').length;
}

async function servedPage() {
  return pageFromServed(await (await fetch(`${STUDIO}/`)).text());
}

describe('launcher', { skip: !fs.existsSync(LAUNCHER_BIN) && 'launcher not built' }, () => {
  test('extracts the studio host for its bridge port, starts it and ends with it', async () => {
    const record = path.join(tempDir(), 'browser.jsonl');
    const env = launcherEnv({ extra: { KV_FAKE_BROWSER_RECORD: record } });
    const run = await startLauncher({ env });
    try {
      assert.equal(run.port, FIRST_BRIDGE_PORT);
      const data = run.data;
      assert.equal(fs.readFileSync(path.join(data, 'obs-port.txt'), 'utf8'), `${FIRST_BRIDGE_PORT}`);
      assert.match(run.key, /^[0-9a-f]{48}$/);
      const cores = coreFiles(data);
      assert.equal(cores.length, 1);
      assert.deepEqual(tempFiles(data), []);
      const stat = fs.statSync(path.join(data, cores[0]));
      assert.equal(stat.mode & 0o777, 0o700, 'the studio host is the owner’s and executable');
      assert.equal(fs.statSync(path.join(data, 'obs-link.key')).mode & 0o777, 0o600);
      assert.equal(fs.statSync(path.join(data, 'obs-port.txt')).mode & 0o777, 0o600);
      assert.equal(fs.statSync(data).mode & 0o777, 0o700);

      // The host runs from the extracted file, with the data folder as its
      // working directory.
      const [core] = run.corePids();
      assert.ok(core, 'the studio host is the launcher’s child');
      assert.equal(fs.readlinkSync(`/proc/${core}/exe`), path.join(data, cores[0]));
      assert.equal(fs.readlinkSync(`/proc/${core}/cwd`), data);
      assert.equal(fs.readFileSync(`/proc/${core}/cmdline`, 'utf8').split('\0').filter(Boolean).length, 1);

      const page = await servedPage();
      assert.ok(page.includes(`"http://127.0.0.1:${FIRST_BRIDGE_PORT}"`), 'obsBase names the bridge port');
      assert.ok(page.includes('"OBS bridge unavailable · reopen Kinovent"'), 'the single-file flavour');

      const config = await fetch(`${run.base}/config`, { headers: { Origin: ORIGIN } });
      assert.equal(config.status, 200);
      assert.deepEqual(await config.json(), {
        key: run.key,
        url: `http://127.0.0.1:${FIRST_BRIDGE_PORT}/overlay?key=${run.key}`,
      });
      // The user closes the window once it is open: the host has looked at
      // the browser's targets twice, so the first look, which found the
      // studio window, is done.
      await waitFor(() => browserLists(record) >= 2, { what: 'the studio host to find its window' });
    } finally {
      const end = await run.stop();
      // A host ended by a signal is an abnormal end: the launcher says so and
      // exits non-zero.
      assert.equal(end.code, end.via === 'browser' ? 0 : 1);
      if (end.via === 'browser') assert.equal(run.stderr(), '', 'a host that ends normally gives no message');
      else assert.match(run.stderr(), /^Kinovent: Kinovent could not start or closed unexpectedly: signal: /);
    }
    assert.equal(await portOpen(FIRST_BRIDGE_PORT), false, 'the bridge closes with the run');
  });

  test('a remembered port comes first, its own file is reused, and the port file is rewritten', async () => {
    const env = launcherEnv();
    const data = dataFolderOf(env.LOCALAPPDATA);
    fs.mkdirSync(data, { recursive: true, mode: 0o700 });
    const key = 'ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789';
    fs.writeFileSync(path.join(data, 'obs-link.key'), key);
    fs.writeFileSync(path.join(data, 'obs-port.txt'), `${STORED_PORT}`);

    const first = await startLauncher({ env });
    assert.equal(first.port, STORED_PORT);
    assert.equal(first.key, key, 'an upper-case key is kept');
    assert.ok((await servedPage()).includes(`"http://127.0.0.1:${STORED_PORT}"`));
    await first.stop();
    const [core] = coreFiles(data);
    const old = new Date(Date.now() - 86400e3);
    fs.utimesSync(path.join(data, core), old, old);
    fs.writeFileSync(path.join(data, 'obs-port.txt'), `${STORED_PORT}`);
    const portFileBefore = fs.statSync(path.join(data, 'obs-port.txt')).mtimeMs;

    const second = await startLauncher({ env });
    try {
      assert.equal(second.port, STORED_PORT);
      assert.deepEqual(coreFiles(data), [core]);
      assert.ok(Math.abs(fs.statSync(path.join(data, core)).mtimeMs - old.getTime()) < 1, 'reused without a write');
      assert.ok(fs.statSync(path.join(data, 'obs-port.txt')).mtimeMs >= portFileBefore);
    } finally {
      await second.stop();
    }

    // A line feed after the number: back to the first port, another variant, another file.
    fs.writeFileSync(path.join(data, 'obs-port.txt'), `${STORED_PORT}\n`);
    const third = await startLauncher({ env });
    try {
      assert.equal(third.port, FIRST_BRIDGE_PORT);
      assert.equal(fs.readFileSync(path.join(data, 'obs-port.txt'), 'utf8'), `${FIRST_BRIDGE_PORT}`);
      assert.equal(coreFiles(data).length, 2);
    } finally {
      await third.stop();
    }
  });

  test('a damaged extracted file is replaced', async () => {
    const env = launcherEnv();
    const first = await startLauncher({ env });
    await first.stop();
    const [core] = coreFiles(first.data);
    const file = path.join(first.data, core);
    const good = fs.readFileSync(file);
    const bad = Buffer.from(good);
    bad[bad.length - 1] ^= 0xff;
    fs.writeFileSync(file, bad);
    const second = await startLauncher({ env });
    await second.stop();
    assert.ok(fs.readFileSync(file).equals(good));
    assert.deepEqual(tempFiles(first.data), []);
  });

  test('start-up errors: one message, a non-zero exit code, nothing written', async () => {
    const env = launcherEnv();
    const data = dataFolderOf(env.LOCALAPPDATA);

    // The studio port, held by a studio host (one that serves the studio
    // page) or by another program.
    const holders = [
      { page: '<!doctype html><html><head><title>Kinovent</title>', message: PORT_BUSY },
      { page: '<!doctype html><title>Another program</title>', message: OTHER_PROGRAM },
    ];
    for (const { page, message } of holders) {
      const studio = await hold([STUDIO_PORT], page);
      try {
        const r = await runToEnd(LAUNCHER_BIN, { env });
        assert.equal(r.code, 1);
        assert.equal(r.stderr, `Kinovent: ${message}\n`);
        assert.deepEqual(fs.readdirSync(data), [], 'the data folder is made, nothing in it');
      } finally {
        // Stops listening at once; the answered connections need not end.
        studio.close();
      }
    }

    const bridges = await hold(BRIDGE_PORTS);
    try {
      const r = await runToEnd(LAUNCHER_BIN, { env });
      assert.equal(r.code, 1);
      assert.equal(r.stderr, `Kinovent: Cannot start OBS: no available local OBS port in ${FIRST_BRIDGE_PORT}\u2013${LAST_BRIDGE_PORT}\n`);
      assert.deepEqual(fs.readdirSync(data), []);
    } finally {
      await bridges.close();
    }

    const none = await runToEnd(LAUNCHER_BIN, {
      env: { ...env, LOCALAPPDATA: '', XDG_DATA_HOME: '', HOME: '' },
    });
    assert.equal(none.code, 1);
    assert.equal(none.stderr, 'Kinovent: Windows Local AppData folder was not found.\n');

    const blocked = tempDir();
    fs.writeFileSync(path.join(blocked, 'LumaretTrainingStudio'), 'a file, not a folder');
    const r = await runToEnd(LAUNCHER_BIN, { env: { ...env, LOCALAPPDATA: blocked } });
    assert.equal(r.code, 1);
    assert.match(r.stderr, /^Kinovent: Cannot access Kinovent data: /);
  });

  // The studio host shows its own messages (here on standard error, the
  // stand-in for its message box); started by the launcher it must still
  // reach the user, who would otherwise see the launcher end in silence,
  // and only once: the launcher adds none of its own.
  test("the studio host's start-up messages reach the user", async () => {
    const cases = [
      {
        chrome: '/nonexistent/chrome',
        message:
          'Google Chrome is required for the existing camera and speech recognition engine. ' +
          'Install Chrome and reopen Lumaret Training Studio.',
      },
      { chrome: '/bin/false', message: 'Chrome could not start: exit status 1' },
    ];
    for (const { chrome, message } of cases) {
      const r = await runToEnd(LAUNCHER_BIN, { env: { ...launcherEnv(), CHROME_PATH: chrome } });
      assert.equal(r.code, 1);
      assert.equal(r.stderr, `Kinovent: ${message}\n`, chrome);
    }
  });
});
