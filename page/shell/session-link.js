// Whether a session is open, for the shell and the home screen: they sit
// below the session engine and never import it, so they follow its
// session-opened / session-ended hooks instead. Set up before any other
// listener of those hooks, so those read the new state.
import { on } from './hooks.js';

let open = false;

export const sessionOpen = () => open;

export function initSessionLink() {
  on('session-opened', () => (open = true));
  on('session-ended', () => (open = false));
}
