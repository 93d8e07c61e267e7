// Chromium's fake capture devices for the camera and microphone tests: a
// browser whose camera and microphone are Chromium's stand-ins, fed from
// files this module writes (a WAV tone or silence, a Y4M picture).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser } from './studio.mjs';

const mediaDir = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-media-'));
process.on('exit', () => fs.rmSync(mediaDir, { recursive: true, force: true }));

// A 16-bit mono PCM WAV file of `seconds` at 48 kHz; amplitude 0 is silence.
export function wavFile(name, { amplitude = 0.5, hz = 440, seconds = 2 } = {}) {
  const rate = 48000;
  const samples = rate * seconds;
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++) data.writeInt16LE(Math.round(amplitude * 32767 * Math.sin((2 * Math.PI * hz * i) / rate)), i * 2);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20); // PCM
  head.writeUInt16LE(1, 22); // mono
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  const file = path.join(mediaDir, name);
  fs.writeFileSync(file, Buffer.concat([head, data]));
  return file;
}

// A browser with fake camera and microphone. audio: a WAV file for the
// microphone (else Chromium's own beep); video: a Y4M file for the camera
// (else Chromium's own moving pattern).
export function launchMediaBrowser({ audio, video } = {}) {
  const args = ['--use-fake-device-for-media-stream'];
  if (audio) args.push(`--use-file-for-fake-audio-capture=${audio}`);
  if (video) args.push(`--use-file-for-fake-video-capture=${video}`);
  return launchBrowser(args);
}

// Allows camera and microphone for the studio's origin in a context.
export const allowDevices = (context, origin) => context.grantPermissions(['camera', 'microphone'], { origin });
