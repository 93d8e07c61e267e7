// Which studio window runs the open session. Windows of one browser profile
// share storage, and with it the one stored unfinished session: two windows
// writing it in turn would lose each other's changes and end the same
// session twice. So an open session belongs to one window at a time, named
// in a claim record { window, at } under KEYS.owner:
//
// - the window that opens the session writes its claim; another window
//   that finds a live claim of someone else does not open the session but
//   offers to take it over; taking over writes its own claim, and the first
//   window, told by the storage event or at its next write at the latest,
//   stops writing and says so;
// - a claim is written only to claim the session, or again by its own
//   window when it has gone: a window never writes over another's claim;
// - whether the claim's window still lives, a window that finds the claim
//   asks it on the broadcast channel OWNER_CHANNEL ("ping"); the holder
//   answers ("here", with whether it is hidden). No answer within ANSWER_MS
//   means its window is gone (crashed, or closed without giving the claim
//   up), and the claim is free at once. A visible holder that answers keeps
//   the session;
// - a hidden holder's timers may run only once a minute, and its page may be
//   frozen: it keeps the session while its last sign of life (its claim, or
//   the periodic save of the stored copy, `lastSaved`) is under STALE_MS
//   old. The same rule holds before any answer came. Taking over always
//   works.
//
// A window's id lives only in memory, so a reload is a new window.
import { KEYS, onOtherWindowChange, read, write } from '../shell/storage.js';
import { finiteOr0 } from '../shell/util.js';

export const STALE_MS = 90_000;
export const ANSWER_MS = 1000;
// An answer stands for this long; after it the holder is asked again.
const ANSWER_KEPT_MS = 2000;
export const OWNER_CHANNEL = 'lumaret-studio-owner';

export const newWindowId = (now = Date.now(), rand = Math.random) => `${now.toString(36)}-${rand().toString(36).slice(2, 10)}`;

// This window: made once at load.
export const windowId = newWindowId();

const isClaim = (v) => Boolean(v) && typeof v === 'object' && typeof v.window === 'string' && typeof v.at === 'number';

// Who holds the session, seen from window me at time now: "here",
// "elsewhere" or "free" (no claim, an unreadable one, or one whose window is
// gone). presence is what the claim's window answered: "visible" (it holds
// the session), "gone" (no answer), "hidden" or undefined (not asked); for
// the last two, a sign of life (its claim or its last save `lastSaved`)
// within STALE_MS keeps the session there.
export function claimHolder(claim, me, now, lastSaved = 0, presence = undefined) {
  if (!isClaim(claim)) return 'free';
  if (claim.window === me) return 'here';
  if (presence === 'visible') return 'elsewhere';
  if (presence === 'gone') return 'free';
  return now - Math.max(finiteOr0(claim.at), finiteOr0(lastSaved)) < STALE_MS ? 'elsewhere' : 'free';
}

const storedClaim = () => read(KEYS.owner, null);

// What each asked window answered: window -> { presence, at }.
const answers = new Map();
let channel = null;

function presenceOf(claim, now) {
  const answer = isClaim(claim) ? answers.get(claim.window) : undefined;
  if (!answer) return undefined;
  // A window that stayed silent once is gone for good: ids are never reused.
  return answer.presence === 'gone' || now - answer.at < ANSWER_KEPT_MS ? answer.presence : undefined;
}

// Another live window holds the session: it must not be opened here.
export function claimedElsewhere(now = Date.now()) {
  const copy = read(KEYS.active, null);
  const claim = storedClaim();
  return claimHolder(claim, windowId, now, copy?.lastSaved, presenceOf(claim, now)) === 'elsewhere';
}

// True when the claim's window must be asked before the session can be
// judged elsewhere: another window's claim, and no recent answer of it.
export function ownerUnasked(now = Date.now()) {
  const claim = storedClaim();
  return Boolean(channel) && isClaim(claim) && claim.window !== windowId && presenceOf(claim, now) === undefined;
}

// Asks the claim's window whether it still runs the session; settles once
// it answered or ANSWER_MS passed (it is "gone" then).
export function askOwner() {
  const claim = storedClaim();
  if (!channel || !isClaim(claim) || claim.window === windowId) return Promise.resolve();
  const asked = claim.window;
  const askedAt = Date.now();
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      channel?.removeEventListener('message', heard);
      resolve();
    };
    const heard = (event) => {
      if (event.data?.type === 'here' && event.data.window === asked) done();
    };
    const timer = setTimeout(() => {
      if (!(answers.get(asked)?.at >= askedAt)) answers.set(asked, { presence: 'gone', at: Date.now() });
      done();
    }, ANSWER_MS);
    channel.addEventListener('message', heard);
    channel.postMessage({ type: 'ping', window: asked });
  });
}

// Joins the windows' channel: holds() tells whether this window runs the
// session now, hidden() whether it is out of sight. Every answer heard is
// kept, also answers to another window's question.
export function initOwnerPresence({ holds, hidden }) {
  if (channel || typeof BroadcastChannel !== 'function') return;
  channel = new BroadcastChannel(OWNER_CHANNEL);
  channel.addEventListener('message', (event) => {
    const message = event.data;
    if (message?.type === 'ping' && message.window === windowId && holds()) {
      channel.postMessage({ type: 'here', window: windowId, hidden: hidden() });
    } else if (message?.type === 'here' && typeof message.window === 'string') {
      answers.set(message.window, { presence: message.hidden ? 'hidden' : 'visible', at: Date.now() });
    }
  });
}

// Another window wrote its claim over this window's: the session was taken
// over, whether that window still lives or not.
export function takenOver() {
  const claim = storedClaim();
  return isClaim(claim) && claim.window !== windowId;
}

// Claims the session for this window.
export const claimSession = (now = Date.now()) => write(KEYS.owner, { window: windowId, at: now });

// For the window that has the session open: false when another window took
// it over. A claim that has gone (storage cleared, or a closing window gave
// up a claim it had not yet seen was taken over) is written again.
export function keepClaim(now = Date.now()) {
  const claim = storedClaim();
  if (isClaim(claim)) return claim.window === windowId;
  claimSession(now);
  return true;
}

// Gives the claim up, unless another window holds it by now.
export function releaseSession() {
  if (!takenOver()) write(KEYS.owner, null);
}

// fn runs when another window changed the claim.
export const onClaimChange = (fn) => onOtherWindowChange([KEYS.owner], fn);
