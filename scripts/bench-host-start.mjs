// Cold start of the studio host to the first byte of "/" (Linux), over
// several runs; prints min, median and max in milliseconds. Each host runs
// in a process group of its own, ended whole after its run, so that no
// browser it started outlives it; a run that gets no answer within 10 s
// ends the benchmark with an error.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { HOST_BIN, STUDIO_PORT, hostEnv, killGroup, sleep } from '../tests/lib/host.mjs';

const RUNS = Number(process.env.KV_BENCH_RUNS || 15);

const RUN_LIMIT_MS = 10000;

function firstByte() {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port: STUDIO_PORT });
    socket.setTimeout(1000, () => {
      socket.destroy();
      resolve(false);
    });
    socket.once('connect', () => socket.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${STUDIO_PORT}\r\n\r\n`));
    socket.once('data', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

const times = [];
for (let i = 0; i < RUNS; i++) {
  const env = hostEnv();
  const started = process.hrtime.bigint();
  const child = spawn(HOST_BIN, [], { env, stdio: 'ignore', detached: true });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  let answered = false;
  while (!(answered = await firstByte()) && Number(process.hrtime.bigint() - started) / 1e6 < RUN_LIMIT_MS) await sleep(1);
  if (answered) times.push(Number(process.hrtime.bigint() - started) / 1e6);
  killGroup(child);
  await exited;
  if (!answered) throw new Error(`run ${i + 1}: the studio host did not answer within ${RUN_LIMIT_MS} ms`);
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(
  `host cold start to first byte of /: median ${median.toFixed(1)} ms ` +
    `(min ${times[0].toFixed(1)}, max ${times.at(-1).toFixed(1)}, ${RUNS} runs)`,
);
