// Cold start of the studio host to the first byte of "/" (Linux), over
// several runs; prints min, median and max in milliseconds.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { HOST_BIN, hostEnv, sleep } from '../tests/lib/host.mjs';

const RUNS = Number(process.env.KV_BENCH_RUNS || 15);

function firstByte() {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port: 43182 });
    socket.once('connect', () => socket.write('GET / HTTP/1.1\r\nHost: 127.0.0.1:43182\r\n\r\n'));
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
  const child = spawn(HOST_BIN, [], { env, stdio: 'ignore' });
  while (!(await firstByte())) await sleep(1);
  times.push(Number(process.hrtime.bigint() - started) / 1e6);
  child.kill('SIGKILL');
  await new Promise((resolve) => child.once('exit', resolve));
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(
  `host cold start to first byte of /: median ${median.toFixed(1)} ms ` +
    `(min ${times[0].toFixed(1)}, max ${times.at(-1).toFixed(1)}, ${RUNS} runs)`,
);
