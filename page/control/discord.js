// Discord Rich Presence: on the user's request, the current workout is
// posted to the studio host every 15 s, which relays it to the Discord
// desktop client. Sharing is off at every page start; only the application
// id is remembered (studioPrefs.discordId).
import { tokenHeader } from '../../common/constants.json';
import { on } from '../shell/hooks.js';
import { setPref, studioPrefs } from '../shell/prefs.js';
import { $ } from '../shell/util.js';
import { getSession } from '../workouts/session.js';
import { presenceActivity, validAppId } from './discord-activity.js';
import './discord.css';

// Launch token for /native/discord, kept in this module; the window relay in
// index.html holds the other copy. The bootstrap puts the real one here.
const discordToken = "__LUMARET_TOKEN__";

let studioDiscord = false; // sharing is on
let studioDiscordBusy = false; // a request is in flight

const appId = () => String(studioPrefs.discordId ?? '').trim();

function showStatus(text) {
  const line = $('discordStatus');
  if (line) line.textContent = text;
}

// Sends one update, or with clear the request that clears the activity and
// lets the host close its pipe. At most one request is in flight; a tick
// that meets one is dropped. A clear asked for meanwhile follows at once,
// and so does an update when sharing was switched on again during a clear.
export async function studioPresence(clear = false) {
  if (studioDiscordBusy) return;
  if (!studioDiscord && !clear) return;
  studioDiscordBusy = true;
  const activity = clear ? null : presenceActivity(getSession());
  try {
    const reply = await fetch('/native/discord', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', [tokenHeader]: discordToken },
      body: JSON.stringify({ id: appId(), enabled: !clear, activity }),
      cache: 'no-store',
      signal: AbortSignal.timeout(7000),
    });
    const answer = await reply.json();
    if (answer?.ok === true) showStatus(clear ? 'Off' : `Connected · ${activity ? 'sharing workout progress' : 'waiting for workout'}`);
    else showStatus(`Discord: ${typeof answer?.error === 'string' ? answer.error : 'request failed'}`);
  } catch (err) {
    showStatus(`Discord connection failed: ${err?.message ?? err}`);
  } finally {
    studioDiscordBusy = false;
    // The user changed their mind while this request was out: follow at once.
    if (!clear && !studioDiscord) studioPresence(true);
    else if (clear && studioDiscord) studioPresence();
  }
}

function connect() {
  const id = String($('discordId').value).trim();
  setPref('discordId', id);
  if (!validAppId(id)) {
    showStatus('Enter a valid Discord Application ID.');
    return;
  }
  studioDiscord = true;
  studioPresence();
}

function disconnect() {
  studioDiscord = false;
  studioPresence(true);
}

export function initDiscord() {
  $('discordConnect')?.addEventListener('click', connect);
  $('discordDisconnect')?.addEventListener('click', disconnect);
  // A finished workout shows at once rather than at the next tick.
  on('session-ended', () => studioPresence());
  setInterval(() => studioPresence(), 15000);
}
