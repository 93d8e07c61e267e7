// The private display in the browser: Chromium's fake camera runs, and
// screenshots of the live panel and the settings preview must hold none of
// its pixels in every situation where the camera is private, and plenty of
// them once a real user has typed the phrase and clicked.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { cameraShare, connectTestCamera, launchCameraBrowser, standingBody, startPosing } from './lib/camera.mjs';
import { artifactsDir, openStudio, reload, skipReason, useStudio } from './lib/studio.mjs';

const PHRASE = 'OPEN VIEWER';

describe('private display and camera reveal', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();
  let browser = null;
  before(async () => {
    browser = await launchCameraBrowser();
  });
  after(async () => browser?.close());

  async function open(options) {
    const opened = await openStudio(browser, studio.host.url, options);
    await opened.context.grantPermissions(['camera'], { origin: studio.host.url });
    opened.page.setDefaultTimeout(120000);
    return opened;
  }

  // Opens a session on the training screen with the camera on and a body
  // posing, so the avatar is painted.
  async function training(page) {
    await page.click('#startSession');
    await page.waitForSelector('#session:not([hidden])');
    await connectTestCamera(page);
    await startPosing(page, standingBody());
    await page.waitForFunction(() => document.getElementById('avatarLiveStatus').textContent.startsWith('Tracking'));
  }

  const liveShare = async (page) => cameraShare(browser, await page.locator('#liveStage').screenshot());
  async function settingsShare(page) {
    await page.click('#navSettings');
    await page.waitForTimeout(150);
    const share = await cameraShare(browser, await page.locator('#cameraView').screenshot());
    await page.click('#closeSettings');
    return share;
  }
  async function assertPrivate(page, situation) {
    assert.equal(await page.evaluate(() => document.documentElement.dataset.avatar), 'true', situation);
    assert.equal(await page.locator('#liveVideo').evaluate((v) => getComputedStyle(v).display), 'none', situation);
    assert.equal(await page.locator('#liveVideo').evaluate((v) => v.srcObject), null, situation);
    assert.equal(await liveShare(page), 0, `live panel shows camera pixels ${situation}`);
    assert.equal(await settingsShare(page), 0, `settings preview shows camera pixels ${situation}`);
  }
  async function typePhrase(page, phrase = PHRASE) {
    await page.fill('#cameraRevealPhrase', '');
    await page.type('#cameraRevealPhrase', phrase);
  }
  async function reveal(page) {
    await page.click('#livePrivacy');
    await typePhrase(page);
    await page.click('#confirmCameraReveal');
    await page.waitForFunction(() => document.documentElement.dataset.avatar === 'false');
    // The live video needs a frame before it paints.
    await page.waitForFunction(() => document.getElementById('liveVideo').readyState >= 2);
  }

  test('no camera pixel reaches the screen until a real user types the phrase and clicks', async () => {
    const { context, page, errors } = await open();
    await training(page);
    const shots = artifactsDir('screenshots');
    await page.screenshot({ path: path.join(shots, 'private-training-1440.png') });
    await assertPrivate(page, 'at start');

    // Opened and cancelled, by the button and by Escape.
    await page.click('#livePrivacy');
    assert.equal(await page.locator('#cameraRevealDialog').isVisible(), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'cancelCameraReveal');
    await page.screenshot({ path: path.join(shots, 'reveal-dialog-1440.png') });
    assert.equal(await liveShare(page), 0, 'live panel with the dialog open');
    await page.click('#cancelCameraReveal');
    await page.click('#navPrivacy');
    await typePhrase(page);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#cameraRevealDialog').isVisible(), false);
    assert.equal(await page.inputValue('#cameraRevealPhrase'), '');
    await assertPrivate(page, 'after cancelling');

    // A click made by a script, even on a button it enabled itself.
    await page.click('#livePrivacy');
    await typePhrase(page);
    assert.equal(await page.isEnabled('#confirmCameraReveal'), true);
    await page.evaluate(() => {
      const confirm = document.getElementById('confirmCameraReveal');
      confirm.click();
      confirm.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    });
    await page.keyboard.press('Escape');
    await assertPrivate(page, 'after a script-made click');

    // The camera restarts while the dialog is open: the phrase no longer
    // enables the button, and a real click does nothing.
    await page.click('#livePrivacy');
    await page.evaluate(() => window.kinoventStudio.sensing.camera.generation++);
    await typePhrase(page);
    assert.equal(await page.isEnabled('#confirmCameraReveal'), false);
    await page.locator('#confirmCameraReveal').click({ force: true });
    await page.keyboard.press('Escape');
    await assertPrivate(page, 'after a camera restart with the dialog open');
    // A real restart goes through the camera stop, which closes the dialog.
    await page.click('#livePrivacy');
    await page.evaluate(() => window.kvCamera.restart());
    assert.equal(await page.locator('#cameraRevealDialog').isVisible(), false);
    await assertPrivate(page, 'after a real camera restart');

    // A real reveal shows the camera; the tab hidden and shown again hides it.
    await reveal(page);
    assert.ok((await liveShare(page)) > 0.3, 'the real camera shows after a confirmed reveal');
    assert.equal(await page.textContent('#livePrivacyBadge'), 'REAL CAMERA VISIBLE');
    assert.equal(await page.textContent('#navPrivacy'), '◉ Real camera');
    // Headless Chromium keeps every tab visible (switching tabs or minimising
    // changes nothing), so the switch is played as the browser reports it:
    // the state turns "hidden", the event fires; then back to "visible".
    await page.evaluate(() => {
      const setVisibility = (state) => {
        Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      };
      setVisibility('hidden');
      setVisibility('visible');
      delete document.visibilityState;
    });
    await assertPrivate(page, 'after the tab was hidden and shown again');

    // Revealed again, then reloaded.
    await reveal(page);
    await reload(page);
    await training(page);
    await assertPrivate(page, 'after a reload');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('each privacy button hides at once, and so do a screen change, a camera stop and a session end', async () => {
    const { context, page, errors } = await open();
    await training(page);
    for (const hide of [
      () => page.click('#livePrivacy'),
      () => page.click('#navPrivacy'),
      async () => {
        await page.click('#navSettings');
        await page.click('#avatarPrivacy');
        await page.click('#closeSettings');
      },
      () => page.click('#navHome').then(() => page.click('#navPlan')),
      () => page.evaluate(() => window.kvCamera.restart()),
    ]) {
      await reveal(page);
      await hide();
      assert.equal(await page.evaluate(() => document.documentElement.dataset.avatar), 'true');
      assert.equal(await page.textContent('#livePrivacyBadge'), 'AVATAR ONLY');
    }
    await reveal(page);
    page.on('dialog', (d) => d.accept());
    await page.click('#endSession');
    await page.waitForFunction(() => document.documentElement.dataset.avatar === 'true');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('phrase rules, the refused reveal without a camera, and streaming mode', async () => {
    const { context, page, errors } = await open();
    await page.click('#startSession');
    // No camera yet: the error line shows and the phrase does not enable.
    await page.click('#livePrivacy');
    assert.equal(await page.isVisible('#cameraRevealError'), true);
    await typePhrase(page);
    assert.equal(await page.isEnabled('#confirmCameraReveal'), false);
    await page.click('#cancelCameraReveal');

    await connectTestCamera(page);
    await page.click('#livePrivacy');
    assert.equal(await page.isVisible('#cameraRevealError'), false);
    for (const [phrase, enabled] of [
      ['open viewer  ', true],
      ['  Open Viewer', true],
      ['OPEN  VIEWER', false],
      ['OPEN VIEWE', false],
      ['OPEN VIEWER!', false],
    ]) {
      await typePhrase(page, phrase);
      assert.equal(await page.isEnabled('#confirmCameraReveal'), enabled, JSON.stringify(phrase));
    }
    await page.click('#cancelCameraReveal');

    // Streaming mode: the buttons are off and the display stays private.
    await reveal(page);
    await page.click('#streamToggle');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.avatar), 'true');
    for (const id of ['livePrivacy', 'navPrivacy']) assert.equal(await page.isDisabled(`#${id}`), true, id);
    await page.evaluate(() => window.kinoventStudio.sensing.requestCameraReveal());
    assert.equal(await page.locator('#cameraRevealDialog').isVisible(), false);
    await page.click('#streamToggle');
    assert.equal(await page.isEnabled('#livePrivacy'), true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('mirror: on by default, off survives a reload, a stored value of the wrong shape means on', async () => {
    const { context, page, errors } = await open();
    const flipped = () => page.locator('#livePose').evaluate((c) => getComputedStyle(c).transform);
    assert.equal(await page.isChecked('#mirrorAvatar'), true);
    await page.click('#startSession');
    assert.match(await flipped(), /^matrix\(-1, 0, 0, 1/);
    await page.click('#navSettings');
    await page.uncheck('#mirrorAvatar');
    await reload(page);
    assert.equal(await page.isChecked('#mirrorAvatar'), false);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('unmirrored')), true);
    await page.evaluate(() => localStorage.setItem('lumaret-mirror-v21', '"no"'));
    await reload(page);
    assert.equal(await page.isChecked('#mirrorAvatar'), true);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
