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
// - the owner's periodic save of the stored copy (its `lastSaved`, at
//   least once a second) shows that it is alive. A window that closes or
//   reloads gives its claim up (pagehide); one that crashed leaves a claim
//   whose last sign of life grows old, and the claim counts as given up
//   once that is STALE_MS ago. The limit is generous because a hidden
//   window's timers may run only once a minute; until then the other window
//   asks first, and taking over always works.
//
// A window's id lives only in memory, so a reload is a new window.
import { KEYS, onOtherWindowChange, read, write } from '../shell/storage.js';
import { finiteOr0 } from '../shell/util.js';

export const STALE_MS = 90_000;

export const newWindowId = (now = Date.now(), rand = Math.random) => `${now.toString(36)}-${rand().toString(36).slice(2, 10)}`;

// This window: made once at load.
export const windowId = newWindowId();

const isClaim = (v) => Boolean(v) && typeof v === 'object' && typeof v.window === 'string' && typeof v.at === 'number';

// Who holds the session, seen from window me at time now: "here",
// "elsewhere" (another window that showed a sign of life, its claim or its
// last save `lastSaved`, within STALE_MS) or "free" (no claim, an
// unreadable one, or one whose window is gone).
export function claimHolder(claim, me, now, lastSaved = 0) {
  if (!isClaim(claim)) return 'free';
  if (claim.window === me) return 'here';
  return now - Math.max(finiteOr0(claim.at), finiteOr0(lastSaved)) < STALE_MS ? 'elsewhere' : 'free';
}

const storedClaim = () => read(KEYS.owner, null);

// Another live window holds the session: it must not be opened here.
export function claimedElsewhere(now = Date.now()) {
  const copy = read(KEYS.active, null);
  return claimHolder(storedClaim(), windowId, now, copy?.lastSaved) === 'elsewhere';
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
