// The speech log: the last phrase, the live panel's speech lines (and their
// copy on the home screen's device card) and the voice card's list of recent
// phrases with what became of them. The only writer of those lines.
import { $, el } from '../shell/util.js';
import { setText } from '../sensing/set-text.js';

const LOG_LINES = 12;

// The live panel's two speech lines: what was heard and what became of it.
function showSpeech(heard, outcome) {
  $('liveSpeech').textContent = heard;
  $('liveCorrection').textContent = outcome;
  paintHomeSpeech();
}

function paintHomeSpeech() {
  setText('homeSpeech', [$('liveSpeech').textContent, $('liveCorrection').textContent].filter(Boolean).join(' · '));
}

export function logSpeech(raw, label) {
  $('voiceTranscript').textContent = `Last phrase: ${raw}`;
  showSpeech(raw, label);
  const log = $('speechLog');
  log.prepend(el('li', `${raw} → ${label}`));
  while (log.children.length > LOG_LINES) log.lastElementChild.remove();
}

// A phrase still being spoken (the recognizer's interim result).
export const showHeardSoFar = (text) => showSpeech(`${text} …`, 'Listening…');

export const lastPhrase = () => $('voiceTranscript').textContent.replace(/^Last phrase: /, '');

function clearSpeech() {
  $('speechLog').replaceChildren();
  showSpeech('Waiting for speech…', '');
}

export function initVoiceLog() {
  $('clearSpeech').addEventListener('click', clearSpeech);
  paintHomeSpeech();
}
