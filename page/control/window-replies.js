// What one reply of the window relay does to the display flags and which
// texts it shows. No DOM: host-bridge.js applies the result, the unit tests
// call it directly.
import { isRecord } from '../shell/util.js';

export function newDisplayFlags() {
  return {
    trainingDisplay: false, // the large training layout is on
    bridgeReady: false, // the host has answered a window action with ok true
    bridgeFull: false, // the host's last good reply said "fullscreen"
    bridgeRequested: false, // an "enter" is out and its reply has not come
  };
}

// The reply as an object, or null when the detail is not JSON at all (such
// a detail is ignored). JSON that is not an object counts as a failure.
export function parseReply(detail) {
  let value;
  try {
    value = JSON.parse(String(detail));
  } catch {
    return null;
  }
  return isRecord(value) ? value : {};
}

// Changes `flags` for one reply and returns what to show:
//   settings    the new text of the Settings status line
//   session     the new session status text, or null to leave it
//   displayOff  the training display was switched off by this reply
//   sync        the full-screen button must be brought in step
export function applyReply(flags, reply, hasSession) {
  const userAction = reply.action === 'enter' || reply.action === 'exit';
  if (reply.ok === true) {
    const wasFull = flags.bridgeFull;
    flags.bridgeReady = true;
    flags.bridgeFull = reply.state === 'fullscreen';
    const settings = `Desktop fullscreen connected · ${flags.bridgeFull ? 'desktop fullscreen active' : 'ready'}`;
    // The window left fullscreen by other means (F11, the window manager).
    let displayOff = false;
    if (wasFull && !flags.bridgeFull && reply.action === 'status' && flags.trainingDisplay) {
      flags.trainingDisplay = false;
      displayOff = true;
    }
    let session = null;
    if (userAction) {
      flags.bridgeRequested = false;
      if (hasSession) {
        if (reply.action === 'enter' && !flags.bridgeFull) session = 'Fullscreen not applied. Try again or press F11.';
        else session = flags.bridgeFull ? 'Desktop fullscreen active.' : 'Normal screen restored.';
      }
    }
    return { settings, session, displayOff, sync: true };
  }
  flags.bridgeRequested = false;
  const error = typeof reply.error === 'string' && reply.error ? reply.error : 'request failed';
  return {
    settings: `Desktop fullscreen: ${error}`,
    session: hasSession ? 'Desktop fullscreen unavailable. Check connection in Settings.' : null,
    displayOff: false,
    sync: false,
  };
}
