// The speech log: the last phrase, the live panel's speech lines and the
// voice card's list of recent phrases with what became of them.
import { $, el } from '../shell/util.js';

const LOG_LINES = 12;

export function logSpeech(raw, label) {
  $('voiceTranscript').textContent = `Last phrase: ${raw}`;
  $('liveSpeech').textContent = raw;
  $('liveCorrection').textContent = label;
  const log = $('speechLog');
  log.prepend(el('li', `${raw} → ${label}`));
  while (log.children.length > LOG_LINES) log.lastElementChild.remove();
}

export const lastPhrase = () => $('voiceTranscript').textContent.replace(/^Last phrase: /, '');

function clearSpeech() {
  $('speechLog').replaceChildren();
  $('liveSpeech').textContent = 'Waiting for speech…';
  $('liveCorrection').textContent = '';
}

export function initVoiceLog() {
  $('clearSpeech').addEventListener('click', clearSpeech);
}
