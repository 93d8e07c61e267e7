import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { applyReply, newDisplayFlags, parseReply } from './window-replies.js';

const flagsWith = (over) => ({ ...newDisplayFlags(), ...over });

describe('window replies', () => {
  test('details that are not JSON are ignored; JSON that is not an object is a failure', () => {
    assert.equal(parseReply('Forbidden\n'), null);
    assert.equal(parseReply(undefined), null);
    assert.deepEqual(parseReply('null'), {});
    assert.deepEqual(parseReply('[1]'), {});
    assert.deepEqual(parseReply('{"ok":true}'), { ok: true });
  });

  test('replies change flags and texts', () => {
    const cases = [
      {
        name: 'enter answered with maximized, session on screen',
        flags: { bridgeRequested: true, trainingDisplay: true },
        reply: { action: 'enter', ok: true, state: 'maximized' },
        session: true,
        want: { bridgeReady: true, bridgeFull: false, bridgeRequested: false, trainingDisplay: true },
        shown: { settings: 'Desktop fullscreen connected · ready', session: 'Fullscreen not applied. Try again or press F11.', displayOff: false, sync: true },
      },
      {
        name: 'enter reaches fullscreen',
        flags: { bridgeRequested: true, trainingDisplay: true },
        reply: { action: 'enter', ok: true, state: 'fullscreen' },
        session: true,
        want: { bridgeReady: true, bridgeFull: true, bridgeRequested: false, trainingDisplay: true },
        shown: { settings: 'Desktop fullscreen connected · desktop fullscreen active', session: 'Desktop fullscreen active.', displayOff: false, sync: true },
      },
      {
        name: 'exit answered',
        flags: { bridgeReady: true, bridgeFull: true },
        reply: { action: 'exit', ok: true, state: 'normal' },
        session: true,
        want: { bridgeReady: true, bridgeFull: false, bridgeRequested: false, trainingDisplay: false },
        shown: { settings: 'Desktop fullscreen connected · ready', session: 'Normal screen restored.', displayOff: false, sync: true },
      },
      {
        name: 'status normal after fullscreen switches the display off',
        flags: { bridgeReady: true, bridgeFull: true, trainingDisplay: true },
        reply: { action: 'status', ok: true, state: 'normal' },
        session: true,
        want: { bridgeReady: true, bridgeFull: false, bridgeRequested: false, trainingDisplay: false },
        shown: { settings: 'Desktop fullscreen connected · ready', session: null, displayOff: true, sync: true },
      },
      {
        name: 'status normal after normal keeps the layout-only display',
        flags: { bridgeReady: true, trainingDisplay: true },
        reply: { action: 'status', ok: true, state: 'normal' },
        session: true,
        want: { bridgeReady: true, bridgeFull: false, bridgeRequested: false, trainingDisplay: true },
        shown: { settings: 'Desktop fullscreen connected · ready', session: null, displayOff: false, sync: true },
      },
      {
        name: 'no session: only the Settings text and the button',
        flags: { bridgeRequested: true },
        reply: { action: 'enter', ok: true, state: 'fullscreen' },
        session: false,
        want: { bridgeReady: true, bridgeFull: true, bridgeRequested: false, trainingDisplay: false },
        shown: { settings: 'Desktop fullscreen connected · desktop fullscreen active', session: null, displayOff: false, sync: true },
      },
      {
        name: 'host unreachable on a user action',
        flags: { bridgeRequested: true, trainingDisplay: true },
        reply: { ok: false, action: 'enter', error: 'Desktop connection unavailable' },
        session: true,
        want: { bridgeReady: false, bridgeFull: false, bridgeRequested: false, trainingDisplay: true },
        shown: { settings: 'Desktop fullscreen: Desktop connection unavailable', session: 'Desktop fullscreen unavailable. Check connection in Settings.', displayOff: false, sync: false },
      },
      {
        name: 'a failure keeps bridgeReady and bridgeFull; no error text gives "request failed"',
        flags: { bridgeReady: true, bridgeFull: true },
        reply: { action: 'status' },
        session: false,
        want: { bridgeReady: true, bridgeFull: true, bridgeRequested: false, trainingDisplay: false },
        shown: { settings: 'Desktop fullscreen: request failed', session: null, displayOff: false, sync: false },
      },
      {
        name: 'the host still starting',
        flags: {},
        reply: { action: 'status', error: 'Desktop window is still starting', ok: false, state: 'normal' },
        session: false,
        want: { bridgeReady: false, bridgeFull: false, bridgeRequested: false, trainingDisplay: false },
        shown: { settings: 'Desktop fullscreen: Desktop window is still starting', session: null, displayOff: false, sync: false },
      },
    ];
    for (const c of cases) {
      const flags = flagsWith(c.flags);
      const shown = applyReply(flags, c.reply, c.session);
      assert.deepEqual(flags, c.want, c.name);
      assert.deepEqual(shown, c.shown, c.name);
    }
  });
});
