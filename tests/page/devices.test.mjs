// Capture devices and the microphone through Chromium's fake devices: the
// device lists with and without permission, a stored device that is gone,
// refused permission, the microphone test with its level meter, and two
// quick presses of "Test microphone".
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { allowDevices, launchMediaBrowser, wavFile } from './lib/media.mjs';
import { openStudio, skipReason, useStudio } from './lib/studio.mjs';

const text = (page, id) => page.locator(`#${id}`).textContent();
const options = (page, id) => page.locator(`#${id} option`).allTextContents();
const openSettings = async (page) => {
  await page.click('#navSettings');
  await page.waitForFunction(() => document.getElementById('permissionStatus').textContent.includes('microphone:'));
};

// Records every stream getUserMedia hands out, so a test can tell whether
// a late stream was stopped.
function recordStreams() {
  const original = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  window.streams = [];
  navigator.mediaDevices.getUserMedia = async (constraints) => {
    const stream = await original(constraints);
    window.streams.push(stream);
    return stream;
  };
}
const liveTracks = (page) => page.evaluate(() => window.streams.flatMap((s) => s.getTracks()).filter((t) => t.readyState === 'live').length);

describe('capture devices', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();
  let tone = null; // fake microphone playing a tone
  let silent = null; // fake microphone playing silence
  before(async () => {
    tone = await launchMediaBrowser({ audio: wavFile('tone.wav', { amplitude: 0.5 }) });
    silent = await launchMediaBrowser({ audio: wavFile('silence.wav', { amplitude: 0 }) });
  });
  after(async () => {
    await tone?.close();
    await silent?.close();
  });

  test('with permission: named devices, microphone test with a moving meter, second press stops it', async () => {
    const { context, page, errors } = await openStudio(tone, studio.host.url, { init: recordStreams });
    await allowDevices(context, studio.host.url);
    await openSettings(page);
    await page.waitForFunction(() => document.querySelectorAll('#cameraDevice option').length > 1);
    const cams = await options(page, 'cameraDevice');
    assert.equal(cams[0], 'System default camera');
    assert.ok(cams.slice(1).every((label) => label && !label.includes('allow access')), cams.join(' | '));
    assert.equal((await options(page, 'micDevice'))[0], 'System default microphone');
    assert.match(await text(page, 'permissionStatus'), /^camera: granted · microphone: granted$/);

    await page.click('#micTest');
    await page.waitForFunction(() => document.getElementById('micTestStatus').textContent === 'Input connected. Speak and watch the meter.');
    assert.match(await text(page, 'micInputInfo'), /^Using: .+/);
    assert.equal(await text(page, 'micTest'), 'Stop microphone');
    await page.waitForFunction(() => parseInt(document.getElementById('micLevelText').textContent, 10) > 0);
    assert.match(await page.locator('#micLevel').evaluate((e) => e.style.width), /^[1-9]\d*%$/);
    await page.waitForFunction(() => document.getElementById('micTest').dataset.deviceState === 'on');
    // The live panel and home card follow the open microphone.
    await page.waitForFunction(() => document.getElementById('livePrivacyStatus').textContent === 'Camera off · Mic test on');
    assert.equal(await page.isVisible('#stopDevices'), true);

    await page.click('#micTest');
    assert.equal(await text(page, 'micTestStatus'), 'Microphone off.');
    assert.equal(await text(page, 'micLevelText'), 'Off');
    assert.equal(await text(page, 'micTest'), 'Test microphone');
    assert.equal(await liveTracks(page), 0);
    await page.waitForFunction(() => document.getElementById('stopDevices').hidden);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('"Turn both off" pressed by keyboard leaves the focus on the device buttons beside it', async () => {
    const { context, page, errors } = await openStudio(tone, studio.host.url);
    await allowDevices(context, studio.host.url);
    const focused = () => page.evaluate(() => document.activeElement.id);
    for (const [stop, next, start] of [['homeStopDevices', 'homeVoice', null], ['stopDevices', 'micTest', openSettings]]) {
      await start?.(page);
      await page.evaluate(() => document.getElementById('micTest').click()); // a device to turn off
      await page.waitForFunction((id) => !document.getElementById(id).hidden, stop);
      await page.focus(`#${stop}`);
      await page.keyboard.press('Enter');
      assert.equal(await page.isHidden(`#${stop}`), true, stop);
      assert.equal(await focused(), next, stop);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('silence shows 0 %', async () => {
    const { context, page, errors } = await openStudio(silent, studio.host.url);
    await allowDevices(context, studio.host.url);
    await openSettings(page);
    await page.click('#micTest');
    await page.waitForFunction(() => document.getElementById('micLevelText').textContent.endsWith('%'));
    await page.waitForTimeout(500);
    assert.equal(await text(page, 'micLevelText'), '0%');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('two quick presses: the second cancels the request and its late stream is stopped', async () => {
    const { context, page, errors } = await openStudio(tone, studio.host.url, { init: recordStreams });
    await allowDevices(context, studio.host.url);
    await openSettings(page);
    await page.evaluate(() => {
      document.getElementById('micTest').click();
      document.getElementById('micTest').click();
    });
    assert.equal(await text(page, 'micTestStatus'), 'Microphone off.');
    await page.waitForFunction(() => window.streams.length === 1);
    await page.waitForFunction(() => window.streams[0].getTracks().every((t) => t.readyState === 'ended'));
    await page.waitForTimeout(200);
    assert.equal(await text(page, 'micTestStatus'), 'Microphone off.');
    assert.equal(await text(page, 'micLevelText'), 'Off');
    assert.equal(await page.locator('#micTest').getAttribute('data-device-state'), 'off');
    // The next press works normally.
    await page.click('#micTest');
    await page.waitForFunction(() => document.getElementById('micTest').dataset.deviceState === 'on');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('permission refused: only the system defaults are listed and the microphone test gives the access advice', async () => {
    const { context, page, errors } = await openStudio(tone, studio.host.url, { init: recordStreams });
    await openSettings(page);
    // This browser hides the devices themselves until access is given.
    assert.deepEqual(await options(page, 'cameraDevice'), ['System default camera']);
    assert.deepEqual(await options(page, 'micDevice'), ['System default microphone']);
    await page.click('#micTest');
    await page.waitForFunction(() => document.getElementById('micTestStatus').textContent.startsWith('Microphone: '));
    assert.equal(await text(page, 'micTestStatus'), 'Microphone: Access denied. Allow access in Chrome and the system privacy settings, then retry.');
    assert.equal(await text(page, 'micLevelText'), 'Off');
    assert.match(await text(page, 'permissionStatus'), /^camera: \w+ · microphone: \w+$/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a browser that lists devices without names: each by word and position', async () => {
    const hiddenNames = () => {
      navigator.mediaDevices.enumerateDevices = async () => [
        { kind: 'videoinput', deviceId: 'cam-1', label: '', groupId: '' },
        { kind: 'videoinput', deviceId: 'cam-2', label: '', groupId: '' },
        { kind: 'audioinput', deviceId: 'default', label: '', groupId: '' },
        { kind: 'audioinput', deviceId: 'mic-1', label: '', groupId: '' },
      ];
    };
    const { context, page, errors } = await openStudio(tone, studio.host.url, { init: hiddenNames });
    await openSettings(page);
    assert.deepEqual(await options(page, 'cameraDevice'), ['System default camera', 'camera 1 (allow access to show name)', 'camera 2 (allow access to show name)']);
    assert.deepEqual(await options(page, 'micDevice'), ['System default microphone', 'microphone 1 (allow access to show name)']);
    await page.selectOption('#cameraDevice', 'cam-2');
    assert.equal(await text(page, 'cameraInputInfo'), 'Selection saved. Enable camera to connect.');
    await page.selectOption('#micDevice', 'mic-1');
    assert.equal(await text(page, 'micInputInfo'), 'Selection saved. Test or enable voice commands to connect.');
    assert.deepEqual([await page.evaluate(() => localStorage.getItem('lumaret-camera-device')), await page.evaluate(() => localStorage.getItem('lumaret-mic-device'))], ['"cam-2"', '"mic-1"']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a stored device that is gone stays selected; damaged stored choices give the defaults', async () => {
    const { context, page, errors } = await openStudio(tone, studio.host.url, {
      storage: { 'lumaret-camera-device': JSON.stringify('unplugged-camera'), 'lumaret-mic-device': '{"id": 7}' },
    });
    await allowDevices(context, studio.host.url);
    await openSettings(page);
    await page.waitForFunction(() => document.querySelectorAll('#micDevice option').length > 1);
    assert.equal(await page.inputValue('#cameraDevice'), 'unplugged-camera');
    assert.equal((await options(page, 'cameraDevice')).at(-1), 'Previously selected camera (not currently listed)');
    assert.equal(await page.inputValue('#micDevice'), '');
    assert.ok(!(await options(page, 'micDevice')).some((o) => o.startsWith('Previously')));

    for (const bad of ['42', '[1,2]', 'not json', 'null']) {
      await page.evaluate((v) => localStorage.setItem('lumaret-camera-device', v), bad);
      await page.reload();
      await openSettings(page);
      assert.equal(await page.inputValue('#cameraDevice'), '', bad);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
});
