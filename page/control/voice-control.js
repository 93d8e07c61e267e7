// Voice commands, put together: the recognizer (voice-recognizer.js) hands
// each final result to the dispatcher (voice-dispatch.js), which runs the
// command of the table (voice-commands.js) as the grammar (voice-grammar.js)
// reads it; ending the workout waits for voice-confirm.js; the Settings card
// is voice-card.js and the speech log voice-log.js.
import { initVoiceCard } from './voice-card.js';
import { initVoiceConfirm } from './voice-confirm.js';
import { dropFragment, receiveFinalSpeech, voiceCommand } from './voice-dispatch.js';
import { initVoiceLog } from './voice-log.js';
import { initRecognizer, voice } from './voice-recognizer.js';
import './voice-control.css';

export { receiveFinalSpeech, voice, voiceCommand };

export function initVoiceControl() {
  initVoiceCard({ onNaturalChange: dropFragment });
  initRecognizer(receiveFinalSpeech);
  initVoiceConfirm();
  initVoiceLog();
}
