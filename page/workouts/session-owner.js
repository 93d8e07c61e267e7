// Which studio window runs the open session. Windows of one browser profile
// share storage, and with it the one stored unfinished session: two windows
// writing it in turn would lose each other's changes and end the same
// session twice. So an open session belongs to one window at a time, named
// in a claim record { window, at } under KEYS.owner:
//
// - the window that opens the session writes its claim; the session engine
//   renews it with every write of the stored copy (at least once a second);
// - another window that finds a fresh claim of someone else does not open
//   the session but offers to take it over; taking over writes its own
//   claim, and the first window, told by the storage event or at its next
//   write at the latest, stops writing and says so;
// - a window that closes or reloads gives its claim up (pagehide); one that
//   crashed leaves a claim nobody renews, which counts as given up once it
//   is STALE_MS old. The limit is generous because a hidden window's timers
//   may run only once a minute; until then the other window asks first, and
//   taking over always works.
//
// A window's id lives only in memory, so a reload is a new window.
import { KEYS, onOtherWindowChange, read, write } from '../shell/storage.js';

export const STALE_MS = 90_000;

export const newWindowId = (now = Date.now(), rand = Math.random) => `${now.toString(36)}-${rand().toString(36).slice(2, 10)}`;

// This window: made once at load.
export const windowId = newWindowId();

const isClaim = (v) => Boolean(v) && typeof v === 'object' && typeof v.window === 'string' && typeof v.at === 'number';

// Who holds the session by the claim at time now, seen from window me:
// "here", "elsewhere" (another window renewed it within STALE_MS) or "free"
// (no claim, or one that is stale or unreadable).
export function claimHolder(claim, me, now) {
  if (!isClaim(claim)) return 'free';
  if (claim.window === me) return 'here';
  return now - claim.at < STALE_MS ? 'elsewhere' : 'free';
}

const storedClaim = () => read(KEYS.owner, null);

// Another live window holds the session: it must not be opened here.
export const claimedElsewhere = (now = Date.now()) => claimHolder(storedClaim(), windowId, now) === 'elsewhere';

// Another window wrote its claim over this window's: the session was taken
// over, whether that window still lives or not.
export function takenOver() {
  const claim = storedClaim();
  return isClaim(claim) && claim.window !== windowId;
}

// Claims (or renews the claim on) the session for this window.
export const claimSession = (now = Date.now()) => write(KEYS.owner, { window: windowId, at: now });

// Gives the claim up, unless another window holds it by now.
export function releaseSession() {
  if (!takenOver()) write(KEYS.owner, null);
}

// fn runs when another window changed the claim.
export const onClaimChange = (fn) => onOtherWindowChange([KEYS.owner], fn);
