// The shell and the home screen need to know whether a session is open or
// waiting to be resumed, and the start buttons need to open one. The session
// engine sits above them, so it connects itself here at start-up instead of
// being imported from below. Until it does, there is never a session.
import { emit } from './hooks.js';

const link = {
  connected: false,
  isOpen: () => false, // a session is open now
  isWaiting: () => false, // an unfinished session is stored and can be resumed
  start: () => false, // startSession(allowCreate): true when a session is open afterwards
};

export function connectSession({ isOpen, isWaiting, start }) {
  Object.assign(link, { connected: true, isOpen, isWaiting, start });
  emit('session-opened', { created: false, announce: false });
}

export const sessionConnected = () => link.connected;
export const sessionOpen = () => Boolean(link.isOpen());
export const sessionWaiting = () => Boolean(link.isWaiting());
export const startSession = (allowCreate) => Boolean(link.start(allowCreate));
