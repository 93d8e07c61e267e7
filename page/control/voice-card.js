// The voice card of Settings: the three grammar switches and the input mode,
// the command test, and the taught corrections (misheard phrase → command).
import { openCommandGuide } from './command-guide.js';
import { SAVE_FAILED, reportSave } from '../shell/save-notice.js';
import { KEYS, read, write } from '../shell/storage.js';
import { $, button, el } from '../shell/util.js';
import { commandTestText } from './speech-steps.js';
import { PERSONAL_ACTIONS } from './voice-commands.js';
import { aliasTable, legacyVoiceIntent, speechParts, voiceSettings } from './voice-grammar.js';
import { lastPhrase } from './voice-log.js';
import { setVoiceStatus, stopVoice, voiceMode } from './voice-recognizer.js';

const REFUSED_PHRASES = new Set(['', 'and', 'end', 'finish', 'start', 'begin', 'confirm', 'yes', 'cancel', '__proto__', 'constructor', 'prototype']);

const aliases = () => aliasTable(read(KEYS.voiceAliases, {}));

export function listAliases() {
  const list = $('aliasList');
  list.replaceChildren();
  const table = aliases();
  for (const phrase of Object.keys(table)) {
    const command = String(table[phrase]);
    const item = el('li', `Vent ${phrase} → ${Object.hasOwn(PERSONAL_ACTIONS, command) ? PERSONAL_ACTIONS[command] : command} `);
    const remove = button('Remove', () => {
      const next = { ...aliases() };
      delete next[phrase];
      reportSave(write(KEYS.voiceAliases, next));
      listAliases();
    });
    item.append(remove);
    list.append(item);
  }
}

function saveAlias() {
  const phrase = speechParts($('aliasPhrase').value).body;
  const command = $('aliasAction').value;
  const feedback = (text) => ($('aliasFeedback').textContent = text);
  if (REFUSED_PHRASES.has(phrase)) {
    feedback('Use a complete, unambiguous phrase with its intended scope.');
    return;
  }
  const known = legacyVoiceIntent(`vent ${phrase}`, { ...voiceSettings(), aliases: {} });
  if (known && known.cmd !== 'ambiguousEnd' && known.cmd !== command) {
    feedback('This phrase is already a recognized command. Choose a different misheard phrase.');
    return;
  }
  // A correction works only with smart correction on, so saving one turns it on.
  if (!write(KEYS.voiceAliases, { ...aliases(), [phrase]: command }) || !write(KEYS.smartVoice, true)) {
    feedback(SAVE_FAILED);
    return;
  }
  $('smartVoice').checked = true;
  feedback('Correction saved. Test it using the command test above.');
  listAliases();
}

const CHECKBOXES = [
  ['shortVoice', KEYS.shortVoice, false],
  ['scopedVoice', KEYS.naturalVoice, true],
  ['smartVoice', KEYS.smartVoice, true],
];

// onNaturalChange: natural mode was switched (a waiting fragment is dropped).
export function initVoiceCard({ onNaturalChange }) {
  for (const [id, key, def] of CHECKBOXES) {
    const box = $(id);
    const stored = read(key, def);
    box.checked = typeof stored === 'boolean' ? stored : def;
    box.addEventListener('change', () => {
      reportSave(write(key, box.checked));
      if (id === 'scopedVoice') onNaturalChange();
    });
  }
  const mode = $('voiceMode');
  mode.value = voiceMode();
  mode.addEventListener('change', () => {
    stopVoice();
    reportSave(write(KEYS.voiceMode, mode.value === 'track' ? 'track' : 'default'));
    setVoiceStatus('Input mode changed. Enable voice commands again.');
  });
  $('tryVoice').addEventListener('click', () => {
    $('voiceTestResult').textContent = commandTestText($('voiceTrial').value, voiceSettings());
  });
  $('aliasUseLast').addEventListener('click', () => {
    $('aliasPhrase').value = lastPhrase();
  });
  $('aliasSave').addEventListener('click', saveAlias);
  $('aliasClear').addEventListener('click', () => {
    const cleared = write(KEYS.voiceAliases, {});
    listAliases();
    $('aliasFeedback').textContent = cleared ? 'Custom corrections cleared.' : SAVE_FAILED;
  });
  $('settingsCommands').addEventListener('click', openCommandGuide);
  listAliases();
}
