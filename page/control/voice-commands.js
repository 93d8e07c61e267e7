// The voice commands: one row per command id, from which the grammar
// (voice-grammar.js), the speech steps, the voice card's taught corrections,
// the command guide and the dispatcher (voice-dispatch.js attaches what each
// command does) are all made. No DOM: Node imports it for the grammar's tests
// and scripts/voice-intent.
//
// A row:
//   label       the text shown for the command
//   phrases     the phrase sets the grammar matches, in order; a string is a
//               set of patterns separated by ";" (voice-grammar.js describes
//               the notation). An object adds:
//                 legacy    the short phrase table that also checks a phrase
//                           the user wants to teach (legacyVoiceIntent)
//                 misheard  mis-hearings: only with smart correction, and the
//                           result counts as corrected
//                 label     this set's own label
//                 numbers   number words N accepts; value(t, N) gives `n`
//                 words     a table: the phrase's last word of it is added to
//                           the label and its value is `n`
//   layer       "studio": matched before everything else, after the studio
//               corrections; "switch" (the on/off switches of the voice coach
//               and streaming mode): then, after the switch corrections too;
//               otherwise with the session commands after the base
//               corrections; natural mode accepts these without the wake
//               word, except the ambiguous ones
//   teachable   the canonical phrase a taught correction to it is said as
//   answer      answers the end-of-workout question (confirm, cancel): never
//               joined to a fragment, never taken from an alternative
//               transcript, never held back by the repeat guard
//   ambiguous   asks the user to say more: never joined, never taken from an
//               alternative
//   noAlternative  never taken from an alternative transcript
//   scopedEnd   an ambiguous "and" may be read as it when the alternative
//               transcript names a scope (session, exercise, rest, ...)
//   confirmed   runs only after the end-of-workout confirmation

const PLAN_WORDS = { foundation: 'easy', standard: 'standard', advanced: 'advanced', custom: 'custom' };
const PAGE_WORDS = { home: 'plan', training: 'session', calendar: 'calendar', analytics: 'analytics', history: 'history', progress: 'analytics' };

const NUMBER_WORDS = { a: 1, one: 1, two: 2, three: 3, four: 4, five: 5, ten: 10, fifteen: 15, twenty: 20, thirty: 30, forty: 40, fifty: 50, sixty: 60, ninety: 90 };
const REST_NUMBERS = Object.keys(NUMBER_WORDS);
const SET_NUMBERS = ['one', 'two', 'three', 'four', 'five', 'ten', 'fifteen', 'twenty', 'thirty'];

// Digits as a decimal number, or one of the number words.
export function numberOf(word) {
  if (/^\d+$/.test(word)) return Number(word);
  return Object.hasOwn(NUMBER_WORDS, word) ? NUMBER_WORDS[word] : null;
}

// The smart-correction forms of "end" before a scope word.
const ENDISH = '{and | an | en | in | end | ended | ending | finnish | fin ish}';

export const COMMANDS = Object.freeze({
  // Studio layer.
  studioCamOn: { label: 'Enable private camera', layer: 'studio', phrases: ['{enable | open | turn on | activate | start | switch on} [{the | my | ai}] {camera | webcam}'] },
  studioCamOff: { label: 'Disable camera', layer: 'studio', phrases: ['{disable | close | turn off | deactivate | stop | switch off} [{the | my | ai}] {camera | webcam}'] },
  studioPlan: {
    label: 'Select',
    layer: 'studio',
    phrases: [{ say: '{select | choose | use | load | switch to | change to} [the] {foundation | standard | advanced | custom} [[training] plan]', words: PLAN_WORDS }],
  },
  studioNav: {
    label: 'Open',
    layer: 'studio',
    phrases: [{ say: '{go to | go back to | go | open | show | display | switch to | view} [{the | my}] {home | training | calendar | analytics | history | progress} [page]', words: PAGE_WORDS }],
  },
  studioNext: { label: 'Announce next exercise', layer: 'studio', phrases: ['{whats | what is} next [exercise]'] },
  studioReps: { label: 'Announce remaining reps', layer: 'studio', phrases: ['{how many | what are the number of} {reps | repetitions} {left | remaining}'] },
  studioTime: { label: 'Announce remaining time', layer: 'studio', phrases: ['how much time [is] {left | remaining}; time left; remaining time'] },
  studioHeart: { label: 'Announce heart rate', layer: 'studio', phrases: ['what is my heart rate; whats my heart rate; heart rate; current heart rate'] },
  studioSpeakOn: {
    label: 'Enable voice coach',
    layer: 'switch',
    phrases: ['{enable | turn on | switch on | start | activate | unmute | resume} [{the | my}] [ai] [voice] coach [{voice | voice model | model}]; coach on'],
  },
  studioSpeakOff: {
    label: 'Disable voice coach',
    layer: 'switch',
    phrases: ['{disable | turn off | switch off | shut off | shut down | stop | deactivate | mute | silence} [{the | my}] [ai] [voice] coach [{voice | voice model | model}]; coach off'],
  },
  studioStreamOn: { label: 'Enter private streaming mode', layer: 'switch', phrases: ['[{enable | open | start | enter | turn on}] streaming mode'] },
  studioStreamOff: { label: 'Exit streaming mode', layer: 'switch', phrases: ['{exit | disable | close | stop | turn off | leave} streaming mode'] },

  // Screens, the guide and the session.
  help: {
    label: 'Show commands',
    teachable: 'show commands',
    phrases: [
      '{show | display | open | list | bring up | pull up | show me | let me see} [{me | the | all | available}]* [voice] commands [{guide | list | menu}]; voice help; command help',
      { legacy: true, say: 'show commands; voice help; help; command list' },
    ],
  },
  hideHelp: {
    label: 'Hide commands',
    teachable: 'hide commands',
    phrases: [
      '{hide | close | dismiss | remove | turn off | put away | put off | get rid of | exit | minimize | stop showing} [{the | all | voice}]* commands [{guide | list | menu}]; commands off; close help; hide help; close command guide; hide command guide',
    ],
  },
  normalScreen: {
    label: 'Normal workout screen',
    teachable: 'normal screen',
    phrases: [
      '[{go | switch | return | back | change | set | restore} [back] [to] [the]] {normal screen | normal view | normal mode | windowed mode | window mode | regular screen}; {exit | leave | quit | close | disable | turn off} [the] {full screen | fullscreen} [mode]; back to normal; restore screen; small screen; minimize screen; make [the] screen normal; make it normal; normal size',
      { legacy: true, say: 'normal screen; exit full screen; exit fullscreen; back to normal screen; back to normal; small screen; restore screen; minimize screen; back to normal view' },
    ],
  },
  bigScreen: {
    label: 'Desktop fullscreen',
    teachable: 'full screen',
    phrases: [
      '[{go | switch | enter | enable | turn on | change | set} [to] [the]] {full screen | fullscreen} [mode]; make {it | the screen} full screen; maximize [the] screen',
      { legacy: true, say: 'full screen; fullscreen; go full screen; enter full screen; maximize screen' },
    ],
  },
  largePage: {
    label: 'Large workout screen',
    teachable: 'bigger screen',
    phrases: [
      'bigger screen; big screen; large screen; back bigger screen; back to big screen; make [the] screen bigger; make it bigger; enlarge [the] screen; theater mode; theatre mode',
      { legacy: true, say: 'bigger screen; big screen; make screen bigger; back bigger screen; back to big screen; large screen; theater mode; theatre mode' },
    ],
  },
  startWorkout: {
    label: 'Start new session (session clock only)',
    noAlternative: true,
    phrases: [
      // "open workout" opens the existing one; only "open new ..." creates.
      { say: '{start | begin | launch | create | open} [{a | the | my | another | brand | new | guided}]* {session | workout} [session]', openNeedsNew: true },
      { legacy: true, say: '{start | begin | launch} [{the | my | a | new | guided}] {workout | work out | session} [session]' },
    ],
  },
  resumeWorkout: {
    label: 'Resume session',
    teachable: 'resume session',
    phrases: [
      '{resume | continue | reopen | return to | go back to} [{the | my | last | current | existing | unfinished | previous}]* {session | workout | training}',
      { legacy: true, label: 'Resume workout', say: '{resume | continue} [{the | my | last | unfinished}] {workout | work out | session | training}' },
    ],
  },
  openWorkout: {
    label: 'Open existing session',
    phrases: [
      '{open | prepare} [{the | my | existing | current | unfinished}]* {session | workout | training}',
      { legacy: true, label: 'Open workout', say: '{open | prepare} [{the | my | a | guided}] {workout | session | training}; get [{the | my}] workout ready' },
    ],
  },
  end: {
    label: 'End entire workout & save',
    teachable: 'end session',
    scopedEnd: true,
    confirmed: true,
    phrases: [
      '{end | finish | complete | stop | save | close} [{the | my | this | current | whole | entire | full | all}]* {session | workout | training} [and save]; call it a day; im done for today; done for today; finish everything; end everything',
      {
        legacy: true,
        say: '{end | finish | complete | stop | save | close} [{the | my | this | whole | entire | full | all}] {workout | work out | session | training | whole workout | entire workout} [and save]; call it a day; im done for today; done for today; all done; finish everything; end everything; finish whole workout',
      },
      {
        legacy: true,
        misheard: true,
        say: `${ENDISH} [{the | my | this | whole | entire | full | current | all}] {session | sessions | section | cession | secession | succession | workout | work out | workouts | training} [and save]`,
      },
    ],
  },
  ambiguousEnd: {
    label: 'Say end session, exercise or rest',
    ambiguous: true,
    phrases: [
      'and; an; en; in; ant; end; finish; finnish; fin ish; send',
      { legacy: true, misheard: true, label: 'Say end session or end exercise', say: 'and; an; en; ended; ending' },
    ],
  },

  // Learned motions, the confirmation, the live camera panel.
  learn: { label: 'Calibrate movement', phrases: [{ legacy: true, say: 'calibrate; calibrate movement; teach movement; learn movement; calibrate exercise' }] },
  saveLearn: { label: 'Save movement pattern', phrases: [{ legacy: true, say: 'save calibration; save pattern; finish calibration' }] },
  clearLearn: { label: 'Reset movement pattern', phrases: [{ legacy: true, say: 'reset calibration; reset pattern; forget movement' }] },
  cancel: { label: 'Cancel', answer: true, phrases: [{ legacy: true, say: 'cancel; cancel that; never mind; no' }] },
  confirm: {
    label: 'Confirm end workout',
    answer: true,
    phrases: [{ legacy: true, say: 'confirm; confirm end; confirm end workout; confirm end session; yes; yes end workout; yes save workout' }],
  },
  expand: { label: 'Expand camera', phrases: [{ legacy: true, say: 'expand camera; enlarge camera; make camera bigger; bigger camera; expand coach' }] },
  collapse: { label: 'Shrink camera', phrases: [{ legacy: true, say: 'minimize camera; shrink camera; close camera view; collapse camera' }] },

  // Rest, exercise and count.
  finishRest: {
    label: 'Finish exercise & start rest',
    phrases: [{ legacy: true, say: '{finish | done | next | complete} [{this | the | current}] [{exercise | set}] [{and | then | take a}] {rest | break}' }],
  },
  pauseRest: { label: 'Pause rest', phrases: [{ legacy: true, say: '{pause | hold} [the] {rest | break}' }] },
  resumeRest: { label: 'Resume rest', phrases: [{ legacy: true, say: '{resume | continue} [the] {rest | break}' }] },
  resetRest: { label: 'Reset rest', phrases: [{ legacy: true, say: '{reset | restart} [the] {rest | break} [timer]' }] },
  endRest: {
    label: 'End rest & resume',
    teachable: 'end rest',
    scopedEnd: true,
    phrases: [
      { legacy: true, misheard: true, say: '{and | an | en | in | ended | ending | finnish | fin ish} [the] {rest | break}' },
      { legacy: true, say: '{end | finish | stop | skip | cancel} [the] {rest | break}; back to work; break over; rest over; rest is over' },
    ],
  },
  rest: {
    label: 'Start rest',
    teachable: 'start rest',
    phrases: [
      {
        legacy: true,
        label: 'Start timed rest',
        say: '[{start | take | give me}] [a] {rest | break} [for] N {second | seconds | sec | secs | minute | minutes | min | mins}',
        numbers: REST_NUMBERS,
        // Seconds, or minutes when the unit begins with m; 5 s to 10 min.
        value: (t, number) => Math.min(600, Math.max(5, numberOf(number) * (/ m[a-z]*$/.test(t) ? 60 : 1))),
      },
      { legacy: true, say: 'rest; break; start rest; start break; take a break; take a rest; give me a break; rest time; time to rest' },
      { legacy: true, misheard: true, say: 'wrist; start wrist; take a brake' },
    ],
  },
  skip: { label: 'Skip exercise', teachable: 'skip exercise', phrases: [{ legacy: true, say: 'skip; skip exercise; skip this exercise; skip this set; skip set' }] },
  finish: {
    label: 'Finish exercise & next',
    teachable: 'finish exercise',
    scopedEnd: true,
    phrases: [
      { legacy: true, misheard: true, say: `${ENDISH} [{the | my | this | current}] {exercise | exercises | exercize | exer size | set}` },
      {
        legacy: true,
        say: '{finish | finished | end | done | complete | completed | next} [{the | this | current | next}] [{exercise | set | rep}]; move on; go next; next one; im done; thats it; thats done; finish and next; finish exercise and next',
      },
      { legacy: true, misheard: true, say: 'fin ish; finnish; make it; nex; neckst; don; end it' },
    ],
  },
  start: {
    label: 'Start / resume exercise',
    teachable: 'start exercise',
    phrases: [
      { legacy: true, say: '{start | begin | resume | continue} [{the | this | current | next}] [{exercise | set | timer}]; go; ready; ready to go; start training' },
      { legacy: true, misheard: true, label: 'Start exercise', say: 'star; stat; st art' },
    ],
  },
  pause: {
    label: 'Pause exercise',
    teachable: 'pause exercise',
    phrases: [
      { legacy: true, say: 'pause; hold on; wait; freeze; pause exercise; pause timer; stop timer' },
      { legacy: true, misheard: true, say: 'paws; paws exercise' },
    ],
  },
  add: { label: 'Add repetition', phrases: [{ legacy: true, say: '{add | plus | one more} [{one | a}] [{rep | repetition}]' }] },
  remove: { label: 'Remove repetition', phrases: [{ legacy: true, say: '{remove | minus | subtract} [{one | a}] [{rep | repetition}]' }] },
  set: {
    label: 'Set repetitions',
    phrases: [{ legacy: true, say: '{set reps [to] | count} N [reps]', numbers: SET_NUMBERS, value: (t, number) => Math.min(999, numberOf(number)) }],
  },
});

const idsWhere = (test) => Object.freeze(new Set(Object.keys(COMMANDS).filter((cmd) => test(COMMANDS[cmd]))));

// The commands a taught correction may point to, with their canonical phrase.
export const PERSONAL_ACTIONS = Object.freeze(
  Object.fromEntries(Object.entries(COMMANDS).filter(([, row]) => row.teachable).map(([cmd, row]) => [cmd, row.teachable])),
);

// Commands allowed without the wake word in natural mode.
export const SCOPED_STANDALONE = idsWhere((row) => !row.layer && !row.ambiguous);

// The speech steps' sets (speech-steps.js).
export const NOT_JOINED = idsWhere((row) => row.answer || row.ambiguous);
export const NOT_FROM_ALTERNATIVE = idsWhere((row) => row.answer || row.ambiguous || row.noAlternative);
export const SCOPED_ENDS = idsWhere((row) => row.scopedEnd);
export const NEVER_REPEAT_GUARDED = idsWhere((row) => row.answer);

// The voice command guide's cards: a small heading, a title, example
// phrases (a remark in brackets is shown, not said) and a closing note.
export const GUIDE_CARDS = Object.freeze([
  { heading: 'Voice coach', title: 'Turn spoken coaching on or off', examples: ['turn on coach', 'enable AI coach', 'unmute coach', 'shut off coach', 'turn off coach', 'mute voice coach', 'coach off'], note: 'Microphone commands remain enabled.' },
  { heading: 'DEVICES / PRIVACY', title: 'Camera', examples: ['enable camera', 'open camera', 'disable camera (private avatar only)'] },
  {
    heading: 'NAVIGATION / PLANS',
    title: 'Navigate',
    examples: ['go home', 'open training', 'open calendar', 'open analytics', 'open history', 'select foundation plan', 'select standard plan', 'select advanced plan', 'select custom plan'],
  },
  {
    heading: 'COACH / STREAMING',
    title: 'Voice coach',
    examples: ['what’s next', 'how many reps left', 'how much time is left', 'what is my heart rate', 'enable voice coach', 'disable voice coach', 'streaming mode', 'exit streaming mode'],
  },
  { heading: 'Screen / Display', title: 'Large workout screen', examples: ['full screen (desktop window)', 'bigger screen (page only)', 'make screen bigger', 'theater mode'] },
  { heading: 'Screen / Display', title: 'Restore normal screen', examples: ['normal screen', 'exit full screen', 'back to normal', 'restore screen'] },
  { heading: 'Session / Home / History', title: 'Start new session (session clock only)', examples: ['start new session', 'start new workout', 'start workout', 'begin workout', 'start session', 'begin session'] },
  { heading: 'Session / Home', title: 'Resume unfinished workout', examples: ['resume workout', 'continue workout', 'resume session', 'continue session'] },
  { heading: 'Session / Home', title: 'Open an existing session only', examples: ['open workout', 'open session', 'get workout ready'] },
  { heading: 'Exercise', title: 'Finish & next', examples: ['finish exercise', 'next', 'done', 'end exercise', 'complete this set', 'move on', 'and exercise', 'make it'] },
  { heading: 'Exercise', title: 'Start or resume', examples: ['start exercise', 'begin', 'resume exercise', 'continue', 'let’s go', 'ready to go'] },
  { heading: 'Exercise', title: 'Pause active timer', examples: ['pause exercise', 'hold on', 'wait', 'freeze'] },
  { heading: 'Exercise', title: 'Skip without marking completed', examples: ['skip exercise', 'skip this set'] },
  { heading: 'Rest', title: 'Start rest (selected duration)', examples: ['start rest', 'take a break', 'rest', 'give me a break'] },
  { heading: 'Rest', title: 'Rest for a chosen duration', examples: ['rest 30 seconds', 'rest for one minute', 'rest 90 seconds', 'rest for two minutes'] },
  { heading: 'Rest', title: 'Finish exercise, then rest', examples: ['finish and rest', 'done take a break', 'next and rest'] },
  { heading: 'Rest', title: 'End rest and resume exercise', examples: ['end rest', 'back to work', 'break over'] },
  { heading: 'Rest', title: 'Pause / resume / reset rest', examples: ['pause rest', 'resume rest', 'reset rest'] },
  { heading: 'Reps', title: 'Add a rep', examples: ['add rep', 'one more rep', 'plus one'] },
  { heading: 'Reps', title: 'Remove a rep', examples: ['remove rep', 'minus one', 'subtract rep'] },
  { heading: 'Reps', title: 'Set counted reps', examples: ['set reps to 10', 'count 15 reps'] },
  {
    heading: 'Session',
    title: 'End entire workout and save (confirmation required)',
    examples: ['end workout', 'finish whole workout', 'end session', 'and session (smart correction)', 'save workout', 'call it a day', 'im done for today'],
  },
  { heading: 'Session', title: 'Confirm or cancel ending', examples: ['confirm end workout', 'confirm', 'cancel', 'never mind'] },
  { heading: 'Display', title: 'Enlarge or shrink live coach', examples: ['expand camera', 'make camera bigger', 'minimize camera', 'close camera view'] },
  { heading: 'AI calibration', title: 'Teach your movement', examples: ['calibrate movement', 'teach movement', 'learn movement'] },
  { heading: 'AI calibration', title: 'Save or reset the movement pattern', examples: ['save calibration', 'save pattern', 'reset calibration', 'reset pattern'] },
  { heading: 'Display', title: 'Open / close voice guide', examples: ['show commands', 'display commands', 'bring up commands', 'hide commands', 'close commands', 'dismiss commands', 'turn off commands'] },
]);

// A card's example line as the guide shows it.
export const guideLine = (card) => `${card.examples.join(' · ')}${card.note ? `. ${card.note}` : ''}`;
