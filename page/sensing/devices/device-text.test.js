import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { audioCaptureAdvice, cameraButton, deviceError, deviceOptions, historyDeviceLine, micButton, micLevel, onWindows, privacyLine, storedDeviceId } from './device-text.js';

const named = (name, message = 'raw message') => Object.assign(new Error(message), { name });

describe('device errors', () => {
  test('each known error name gives its advice, anything else its own message', () => {
    const cases = [
      [named('NotFoundError'), 'Microphone', 'Microphone: No device found. Plug in or enable your device, then refresh the list.'],
      [named('NotReadableError'), 'Camera', 'Camera: Device is busy or unavailable. Close other apps using it and try again.'],
      [named('OverconstrainedError'), 'Camera', 'Camera: Selected device is unavailable. Choose another input or System default.'],
      [named('SecurityError'), 'Voice commands', 'Voice commands: Browser security blocked access. Open in Chrome on localhost or HTTPS.'],
      [new Error('Camera unavailable. Open in Chrome on a secure page.'), 'Camera', 'Camera: Camera unavailable. Open in Chrome on a secure page.'],
      [named('AbortError', ''), 'Device list', 'Device list: AbortError'],
      ['plain text', 'Camera', 'Camera: plain text'],
      [null, 'Camera', 'Camera: null'],
      [{ name: 'toString' }, 'Camera', 'Camera: [object Object]'],
    ];
    for (const [error, kind, text] of cases) assert.equal(deviceError(error, kind, true), text);
  });

  test('advice that names the system\'s settings names Windows only on Windows', () => {
    const refused = named('NotAllowedError');
    assert.equal(deviceError(refused, 'Camera', true), 'Camera: Access denied. Allow access in Chrome and Windows privacy settings, then retry.');
    assert.equal(deviceError(refused, 'Camera', false), 'Camera: Access denied. Allow access in Chrome and the system privacy settings, then retry.');
    assert.equal(audioCaptureAdvice(true), 'Check Windows and Chrome default microphone or switch input mode.');
    assert.equal(audioCaptureAdvice(false), 'Check the system and Chrome default microphone or switch input mode.');
    const platforms = [
      [{ userAgentData: { platform: 'Windows' } }, true],
      [{ platform: 'Win32' }, true],
      [{ userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/140' }, true],
      [{ userAgentData: { platform: 'Linux' }, platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' }, false],
      [{ platform: 'MacIntel', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)' }, false],
      [undefined, false],
    ];
    for (const [nav, windows] of platforms) assert.equal(onWindows(nav), windows, JSON.stringify(nav));
  });
});

describe('device selects', () => {
  const devices = [
    { kind: 'videoinput', deviceId: 'default', label: 'Default' },
    { kind: 'videoinput', deviceId: 'cam-a', label: 'Front camera' },
    { kind: 'videoinput', deviceId: 'cam-b', label: '' },
    { kind: 'audioinput', deviceId: 'communications', label: 'Comms' },
    { kind: 'audioinput', deviceId: 'mic-a', label: '' },
    { kind: 'videoinput', deviceId: '', label: '' },
  ];

  test('lists the kind\'s devices, by label or by word and position while names are hidden', () => {
    assert.deepEqual(deviceOptions(devices, 'videoinput', 'cam-a', 'camera'), {
      options: [
        { value: '', label: 'System default camera' },
        { value: 'cam-a', label: 'Front camera' },
        { value: 'cam-b', label: 'camera 2 (allow access to show name)' },
      ],
      value: 'cam-a',
    });
    assert.deepEqual(deviceOptions(devices, 'audioinput', '', 'microphone').options, [
      { value: '', label: 'System default microphone' },
      { value: 'mic-a', label: 'microphone 1 (allow access to show name)' },
    ]);
  });

  test('a stored device that is gone stays selected as "Previously selected"', () => {
    const { options, value } = deviceOptions(devices, 'videoinput', 'unplugged', 'camera');
    assert.equal(value, 'unplugged');
    assert.deepEqual(options.at(-1), { value: 'unplugged', label: 'Previously selected camera (not currently listed)' });
  });

  test('damaged stored choices fall back to the system default', () => {
    for (const bad of [42, true, null, undefined, {}, ['cam-a'], 'x'.repeat(600)]) {
      assert.equal(storedDeviceId(bad), '');
      const { options, value } = deviceOptions(devices, 'videoinput', bad, 'camera');
      assert.equal(value, '');
      assert.equal(options.length, 3);
    }
    assert.deepEqual(deviceOptions('not a list', 'videoinput', '', 'camera').options, [{ value: '', label: 'System default camera' }]);
  });
});

test('the level meter: silence 0 %, an rms of 0.29 or more 100 %', () => {
  assert.equal(micLevel(new Float32Array(1024)), 0);
  assert.equal(micLevel(new Float32Array(1024).fill(0.29)), 100);
  assert.equal(micLevel(new Float32Array(1024).fill(-0.1)), 35);
  const sine = Float32Array.from({ length: 1024 }, (_, i) => 0.1 * Math.sin(i / 5));
  assert.equal(micLevel(sine), Math.round(0.1 / Math.SQRT2 * 350));
  assert.equal(micLevel(new Float32Array(0)), 0);
  assert.equal(micLevel([NaN, 0]), 0);
});

describe('device buttons and lines', () => {
  test('camera and microphone buttons', () => {
    assert.deepEqual(cameraButton({ on: false, pending: true }), { state: 'pending', pressed: false, text: 'Cancel camera' });
    assert.deepEqual(cameraButton({ on: true, pending: false }), { state: 'on', pressed: true, text: 'Disable camera' });
    assert.deepEqual(cameraButton({ on: false, pending: false }), { state: 'off', pressed: false, text: 'Enable camera' });
    assert.deepEqual(micButton({ listening: true, micLive: false }), { state: 'pending', pressed: false, text: 'Cancel microphone' });
    assert.deepEqual(micButton({ listening: true, micLive: true }), { state: 'on', pressed: true, text: 'Disable microphone' });
    assert.deepEqual(micButton({ listening: false, micLive: true }), { state: 'off', pressed: false, text: 'Enable microphone' });
  });

  test('privacy and history lines', () => {
    const base = { cameraOn: false, cameraLoading: false, cameraStatus: 'Counting · 30 AI FPS', listening: false, voiceStatus: 'Listening', micOpen: false };
    assert.equal(privacyLine(base), 'Camera off · Mic off');
    assert.equal(privacyLine({ ...base, cameraLoading: true, micOpen: true }), 'Camera loading · Mic test on');
    assert.equal(privacyLine({ ...base, cameraOn: true, listening: true, micOpen: true }), 'Counting · 30 AI FPS · Listening');
    assert.equal(historyDeviceLine({ cameraOn: true, cameraLoading: false, listening: true, micLive: false }), 'Camera enabled (private avatar) · Microphone connecting');
    assert.equal(historyDeviceLine({ cameraOn: false, cameraLoading: true, listening: false, micLive: true }), 'Camera connecting · Microphone off');
  });
});
