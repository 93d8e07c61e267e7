// Drives the fake Discord client program (fake-discord) from Node: starts
// it on a private socket folder, collects what it reports and scripts its
// answers. Point the studio host's XDG_RUNTIME_DIR at `dir` to connect them.
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { BUILD, tempDir, waitFor } from '../../lib/host.mjs';

export const FAKE_DISCORD = process.env.KV_FAKE_DISCORD_BIN || path.join(BUILD, 'linux/tests/fakes/discord/fake-discord');

export async function startFakeDiscord({ dir = tempDir('kv-discord-'), name = 'discord-ipc-0' } = {}) {
  const child = spawn(FAKE_DISCORD, [name], { env: { ...process.env, XDG_RUNTIME_DIR: dir }, stdio: ['pipe', 'pipe', 'inherit'] });
  const events = [];
  let acknowledged = 0;
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const event = JSON.parse(line);
    if (event.event === 'done') acknowledged += 1;
    else events.push(event);
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  let sent = 0;
  const command = async (verb, actions) => {
    sent += 1;
    const expected = sent;
    child.stdin.write(`${JSON.stringify({ [verb]: actions })}\n`);
    await waitFor(() => acknowledged >= expected, { what: 'the fake Discord client to take a command' });
  };
  await waitFor(() => events.some((e) => e.event === 'listening'), { what: 'the fake Discord client to listen' });
  return {
    dir,
    events,
    // Frames received so far, with their payload parsed.
    frames: () => events.filter((e) => e.event === 'frame').map((e) => ({ ...e, json: JSON.parse(e.payload) })),
    connected: () => {
      const last = events.filter((e) => e.event === 'connected' || e.event === 'disconnected').at(-1);
      return last?.event === 'connected';
    },
    // Answers to the next handshakes or set-activity frames (an empty list
    // is silence); actions to run now.
    queue: (actions) => command('queue', actions),
    act: (actions) => command('act', actions),
    async stop() {
      child.stdin.end();
      await exited;
    },
  };
}
