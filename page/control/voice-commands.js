// The voice commands: one row per command id, from which the grammar
// (voice-grammar.js), the speech steps, the voice card's taught corrections,
// the command guide and the dispatcher (voice-dispatch.js runs each row's
// action) are all made. No DOM: Node imports it for the grammar's tests and
// scripts/voice-intent.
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
//                 everyday  the ways people say the command in their own
//                           words: tried only when no other set of any row
//                           matches, so they never change what the other
//                           sets give
//                 wakeOnly  (everyday sets) words that also come up in
//                           ordinary talk: only after the wake word
//                 label     this set's own label
//                 numbers   number words N accepts; value(t, N) gives `n`
//                 words     a table: the phrase's last word of it is added to
//                           the label and its value is `n`
//   action      the session action it runs (workouts/session-actions.js),
//               the one the training screen's buttons run too
//   guide       the row's examples in the command guide, by card id
//               (GUIDE_CARD_LIST); a remark in brackets is shown, not said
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
import { COUNT_WORDS, DURATION_WORDS, numberOf } from './voice-numbers.js';

const PLAN_WORDS = { foundation: 'easy', standard: 'standard', advanced: 'advanced', custom: 'custom' };
const PAGE_WORDS = { home: 'plan', training: 'session', calendar: 'calendar', analytics: 'analytics', history: 'history', progress: 'analytics' };
const PLAN = '{foundation | standard | advanced | custom}';
const PAGE = '{home | training | calendar | analytics | history | progress}';

// A timed rest: N seconds, or N minutes when the unit is one of minutes;
// 5 s to 10 min.
const REST_UNIT = '{second | seconds | sec | secs | minute | minutes | min | mins}';
const restSeconds = (t, number) => {
  const unit = / (second|seconds|sec|secs|minute|minutes|min|mins)(?= |$)/.exec(` ${t}`)?.[1] ?? '';
  return Math.min(600, Math.max(5, numberOf(number) * (unit.startsWith('m') ? 60 : 1)));
};
// A repetition count: at most 999.
const repCount = (t, number) => Math.min(999, numberOf(number));
const REPS = '[{reps | repetitions}]';

// The smart-correction forms of "end" before a scope word.
const ENDISH = '{and | an | en | in | end | ended | ending | finnish | fin ish}';

export const COMMANDS = Object.freeze({
  // Studio layer.
  studioCamOn: {
    label: 'Enable private camera',
    layer: 'studio',
    guide: { camera: ['enable camera', 'open camera'] },
    phrases: [
      '{enable | open | turn on | activate | start | switch on} [{the | my | ai}] {camera | webcam}',
      { everyday: true, say: '[{the | my}] {camera | webcam} on; {turn | switch | put} [{the | my}] {camera | webcam} on' },
      { everyday: true, wakeOnly: true, say: '{start | open | turn on} [{the | my}] {video | cam}' },
    ],
  },
  studioCamOff: {
    label: 'Disable camera',
    layer: 'studio',
    guide: { camera: ['disable camera (private avatar only)'] },
    phrases: [
      '{disable | close | turn off | deactivate | stop | switch off} [{the | my | ai}] {camera | webcam}',
      { everyday: true, say: '[{the | my}] {camera | webcam} off; {turn | switch | shut} [{the | my}] {camera | webcam} off; {shut off | shut down | kill} [{the | my}] {camera | webcam}' },
      { everyday: true, wakeOnly: true, say: '{stop | close | turn off} [{the | my}] {video | cam}' },
    ],
  },
  studioPlan: {
    label: 'Select',
    layer: 'studio',
    guide: { navigate: ['select foundation plan', 'select standard plan', 'select advanced plan', 'select custom plan'] },
    phrases: [
      { say: `{select | choose | use | load | switch to | change to} [the] ${PLAN} [[training] plan]`, words: PLAN_WORDS },
      { everyday: true, say: `{pick | go with | do | start | try | give me | i want} [the] ${PLAN} [training] plan`, words: PLAN_WORDS },
    ],
  },
  studioNav: {
    label: 'Open',
    layer: 'studio',
    guide: { navigate: ['go home', 'open training', 'open calendar', 'open analytics', 'open history'] },
    phrases: [
      { say: `{go to | go back to | go | open | show | display | switch to | view} [{the | my}] ${PAGE} [page]`, words: PAGE_WORDS },
      { everyday: true, say: `{take me | bring me} [{to | back to}] [{the | my}] ${PAGE} [page]; {show me | let me see | open up | pull up} [{the | my}] ${PAGE} [page]; back to [the] home [page]`, words: PAGE_WORDS },
      { everyday: true, wakeOnly: true, say: `[{the | my}] {calendar | analytics | history | progress} [page]; home page`, words: PAGE_WORDS },
    ],
  },
  studioNext: {
    label: 'Announce next exercise',
    layer: 'studio',
    guide: { coach: ['what’s next'] },
    phrases: [
      '{whats | what is} next [exercise]',
      { everyday: true, wakeOnly: true, say: '{whats | what is} {up | coming} next; {whats | what is} coming up [next]; {whats | what is} after {this | that} [{one | exercise}]; {what | which} exercise is next; {what | which} exercise comes next; what do i do next' },
    ],
  },
  studioReps: {
    label: 'Announce remaining reps',
    layer: 'studio',
    guide: { coach: ['how many reps left'] },
    phrases: [
      '{how many | what are the number of} {reps | repetitions} {left | remaining}',
      {
        everyday: true,
        wakeOnly: true,
        say: `how many [more] ${REPS} {left | remaining | to go}; how many more ${REPS}; how many ${REPS} [do] i have left; how many ${REPS} {are | is} left; {reps | repetitions} {left | remaining}`,
      },
    ],
  },
  studioTime: {
    label: 'Announce remaining time',
    layer: 'studio',
    guide: { coach: ['how much time is left'] },
    phrases: [
      'how much time [is] {left | remaining}; time left; remaining time',
      {
        everyday: true,
        wakeOnly: true,
        say: 'how much [{time | longer}] [is] {left | remaining | to go}; how much longer; how long [is] {left | remaining | to go}; how many {seconds | minutes} [are] {left | remaining | to go}; {time | seconds} remaining; seconds left',
      },
    ],
  },
  studioHeart: {
    label: 'Announce heart rate',
    layer: 'studio',
    guide: { coach: ['what is my heart rate'] },
    phrases: [
      'what is my heart rate; whats my heart rate; heart rate; current heart rate',
      { everyday: true, wakeOnly: true, say: '{whats | what is | hows | how is | check} my {pulse | heart rate | heartrate | bpm}; [my] pulse; [my] heartrate; how fast is my heart [beating]' },
    ],
  },
  studioSpeakOn: {
    label: 'Enable voice coach',
    layer: 'switch',
    guide: { coachSwitch: ['turn on coach', 'enable AI coach', 'unmute coach'], coach: ['enable voice coach'] },
    phrases: [
      '{enable | turn on | switch on | start | activate | unmute | resume} [{the | my}] [ai] [voice] coach [{voice | voice model | model}]; coach on',
      { everyday: true, say: '{turn | switch} [{the | my}] [voice] coach on; voice coach on; {unmute | turn on} [{the | my}] voice' },
      { everyday: true, wakeOnly: true, say: '{talk | speak} to me [again]; {start | resume} {talking | speaking}; you can talk [again]; voice on' },
    ],
  },
  studioSpeakOff: {
    label: 'Disable voice coach',
    layer: 'switch',
    guide: { coachSwitch: ['shut off coach', 'turn off coach', 'mute voice coach', 'coach off'], coach: ['disable voice coach'] },
    phrases: [
      '{disable | turn off | switch off | shut off | shut down | stop | deactivate | mute | silence} [{the | my}] [ai] [voice] coach [{voice | voice model | model}]; coach off',
      { everyday: true, say: '{turn | switch} [{the | my}] [voice] coach off; voice coach off; {mute | silence | turn off} [{the | my}] voice' },
      { everyday: true, wakeOnly: true, say: 'be quiet; quiet [please]; {stop | quit} {talking | speaking}; shut up; hush; no more talking; enough talking; voice off; mute' },
    ],
  },
  studioStreamOn: {
    label: 'Enter private streaming mode',
    layer: 'switch',
    guide: { coach: ['streaming mode'] },
    phrases: [
      '[{enable | open | start | enter | turn on}] streaming mode',
      { everyday: true, wakeOnly: true, say: '{start | begin} streaming; streaming [mode] on; go live' },
    ],
  },
  studioStreamOff: {
    label: 'Exit streaming mode',
    layer: 'switch',
    guide: { coach: ['exit streaming mode'] },
    phrases: [
      '{exit | disable | close | stop | turn off | leave} streaming mode',
      { everyday: true, wakeOnly: true, say: '{stop | end | quit} streaming; streaming [mode] off; go offline' },
    ],
  },

  // Screens, the guide and the session.
  help: {
    label: 'Show commands',
    teachable: 'show commands',
    guide: { guide: ['show commands', 'display commands', 'bring up commands'] },
    phrases: [
      '{show | display | open | list | bring up | pull up | show me | let me see} [{me | the | all | available}]* [voice] commands [{guide | list | menu}]; voice help; command help',
      { legacy: true, say: 'show commands; voice help; help; command list' },
      { everyday: true, wakeOnly: true, say: 'commands; what {can | do} i say; what are [the] [voice] commands; which commands [are there]; i need help; [{show | open}] [{me | the}]* help' },
    ],
  },
  hideHelp: {
    label: 'Hide commands',
    teachable: 'hide commands',
    guide: { guide: ['hide commands', 'close commands', 'dismiss commands', 'turn off commands'] },
    phrases: [
      '{hide | close | dismiss | remove | turn off | put away | put off | get rid of | exit | minimize | stop showing} [{the | all | voice}]* commands [{guide | list | menu}]; commands off; close help; hide help; close command guide; hide command guide',
      { everyday: true, say: '{hide | close | dismiss} [{the | this}] {guide | help | list}' },
    ],
  },
  normalScreen: {
    label: 'Normal workout screen',
    teachable: 'normal screen',
    guide: { normalScreen: ['normal screen', 'exit full screen', 'back to normal', 'restore screen'] },
    phrases: [
      '[{go | switch | return | back | change | set | restore} [back] [to] [the]] {normal screen | normal view | normal mode | windowed mode | window mode | regular screen}; {exit | leave | quit | close | disable | turn off} [the] {full screen | fullscreen} [mode]; back to normal; restore screen; small screen; minimize screen; make [the] screen normal; make it normal; normal size',
      { legacy: true, say: 'normal screen; exit full screen; exit fullscreen; back to normal screen; back to normal; small screen; restore screen; minimize screen; back to normal view' },
      { everyday: true, say: 'smaller screen; make [the] screen smaller; {restore | shrink} [the] window; {get out of | come out of} [the] {full screen | fullscreen} [mode]' },
    ],
  },
  bigScreen: {
    label: 'Desktop fullscreen',
    teachable: 'full screen',
    guide: { largeScreen: ['full screen (desktop window)'] },
    phrases: [
      '[{go | switch | enter | enable | turn on | change | set} [to] [the]] {full screen | fullscreen} [mode]; make {it | the screen} full screen; maximize [the] screen',
      { legacy: true, say: 'full screen; fullscreen; go full screen; enter full screen; maximize screen' },
      { everyday: true, say: '{maximize | maximise} [the] {window | app}; maximise [the] screen; make {it | the screen | the window} fullscreen; make the window full screen' },
    ],
  },
  largePage: {
    label: 'Large workout screen',
    teachable: 'bigger screen',
    guide: { largeScreen: ['bigger screen (page only)', 'make screen bigger', 'theater mode'] },
    phrases: [
      'bigger screen; big screen; large screen; back bigger screen; back to big screen; make [the] screen bigger; make it bigger; enlarge [the] screen; theater mode; theatre mode',
      { legacy: true, say: 'bigger screen; big screen; make screen bigger; back bigger screen; back to big screen; large screen; theater mode; theatre mode' },
      { everyday: true, say: 'larger screen; make [the] screen larger; {bigger | larger} {page | layout}' },
    ],
  },
  startWorkout: {
    label: 'Start new session (session clock only)',
    noAlternative: true,
    guide: { newSession: ['start new session', 'start new workout', 'start workout', 'begin workout', 'start session', 'begin session'] },
    phrases: [
      // "open workout" opens the existing one; only "open new ..." creates.
      { say: '{start | begin | launch | create | open} [{a | the | my | another | brand | new | guided}]* {session | workout} [session]', openNeedsNew: true },
      { legacy: true, say: '{start | begin | launch} [{the | my | a | new | guided}] {workout | work out | session} [session]' },
      { everyday: true, say: '{kick off | get going with | set up} [{a | the | my | new | todays}]* {session | workout}' },
      // "new session" alone is the second half of "start … new session".
      { everyday: true, wakeOnly: true, say: '[a] {new | fresh} {session | workout}; {time | ready} {to | for} [a] workout; {im | i am} ready to workout' },
    ],
  },
  resumeWorkout: {
    label: 'Resume session',
    teachable: 'resume session',
    guide: { resume: ['resume workout', 'continue workout', 'resume session', 'continue session'] },
    phrases: [
      '{resume | continue | reopen | return to | go back to} [{the | my | last | current | existing | unfinished | previous}]* {session | workout | training}',
      { legacy: true, label: 'Resume workout', say: '{resume | continue} [{the | my | last | unfinished}] {workout | work out | session | training}' },
      { everyday: true, say: '{pick up | carry on with | get back to} [{the | my | last | unfinished | previous}]* {session | workout} [from before]' },
      { everyday: true, wakeOnly: true, say: '{pick up | carry on | continue} where i left off' },
    ],
  },
  openWorkout: {
    label: 'Open existing session',
    guide: { openSession: ['open workout', 'open session', 'get workout ready'] },
    phrases: [
      '{open | prepare} [{the | my | existing | current | unfinished}]* {session | workout | training}',
      { legacy: true, label: 'Open workout', say: '{open | prepare} [{the | my | a | guided}] {workout | session | training}; get [{the | my}] workout ready' },
    ],
  },
  end: {
    label: 'End entire workout & save',
    action: 'endWorkout',
    teachable: 'end session',
    scopedEnd: true,
    confirmed: true,
    guide: { endWorkout: ['end workout', 'finish whole workout', 'end session', 'and session (smart correction)', 'save workout', 'call it a day', 'im done for today'] },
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
      { everyday: true, say: '{quit | wrap up} [{the | my | this | whole | entire}]* {session | workout | training} [for today]; {end | finish | stop} [{the | my | this}] {session | workout} for today; {im | i am} {done | finished} with [{the | my | this}] {session | workout | training}' },
      { everyday: true, wakeOnly: true, say: 'i am done for today; {im | i am} finished for today; {thats | that is} {it | all} for today; done for the day; {wrap | wrap it} up' },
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
  learn: {
    label: 'Calibrate movement',
    guide: { teach: ['calibrate movement', 'teach movement', 'learn movement'] },
    phrases: [
      { legacy: true, say: 'calibrate; calibrate movement; teach movement; learn movement; calibrate exercise' },
      { everyday: true, say: '{calibrate | learn | teach} [{the | my | this}] {movement | motion | exercise}; learn how i move; teach [the] [ai] my movement' },
    ],
  },
  saveLearn: {
    label: 'Save movement pattern',
    guide: { saveTeach: ['save calibration', 'save pattern'] },
    phrases: [
      { legacy: true, say: 'save calibration; save pattern; finish calibration' },
      { everyday: true, say: '{save | keep} [{the | my | this}] {calibration | pattern | movement pattern | movement}; {finish | done} calibrating' },
    ],
  },
  clearLearn: {
    label: 'Reset movement pattern',
    guide: { saveTeach: ['reset calibration', 'reset pattern'] },
    phrases: [
      { legacy: true, say: 'reset calibration; reset pattern; forget movement' },
      { everyday: true, say: '{reset | clear | forget | delete} [{the | my | this}] {calibration | pattern | movement pattern | movement}' },
    ],
  },
  cancel: {
    label: 'Cancel',
    answer: true,
    guide: { confirm: ['cancel', 'never mind'] },
    phrases: [
      { legacy: true, say: 'cancel; cancel that; never mind; no' },
      { everyday: true, wakeOnly: true, say: 'nope; nah; forget it; scratch that; cancel it; no keep going' },
    ],
  },
  confirm: {
    label: 'Confirm end workout',
    answer: true,
    guide: { confirm: ['confirm end workout', 'confirm'] },
    phrases: [
      { legacy: true, say: 'confirm; confirm end; confirm end workout; confirm end session; yes; yes end workout; yes save workout' },
      { everyday: true, wakeOnly: true, say: 'yeah; yep; yes {im | i am} sure; {im | i am} sure; yes [please] {end | save} it; confirmed' },
    ],
  },
  expand: {
    label: 'Expand camera',
    guide: { livePanel: ['expand camera', 'make camera bigger'] },
    phrases: [
      { legacy: true, say: 'expand camera; enlarge camera; make camera bigger; bigger camera; expand coach' },
      { everyday: true, say: '{expand | enlarge} [{the | my}] {camera | video} [view]; make [{the | my}] {camera | video} {bigger | larger}; {bigger | larger} {camera | video}' },
    ],
  },
  collapse: {
    label: 'Shrink camera',
    guide: { livePanel: ['minimize camera', 'close camera view'] },
    phrases: [
      { legacy: true, say: 'minimize camera; shrink camera; close camera view; collapse camera' },
      { everyday: true, say: '{minimize | minimise | shrink | collapse} [{the | my}] {camera | video} [view]; make [{the | my}] {camera | video} smaller; smaller {camera | video}; close the camera view' },
    ],
  },

  // Rest, exercise and count.
  finishRest: {
    label: 'Finish exercise & start rest',
    action: 'finishAndRest',
    guide: { finishRest: ['finish and rest', 'done take a break', 'next and rest'] },
    phrases: [
      { legacy: true, say: '{finish | done | next | complete} [{this | the | current}] [{exercise | set}] [{and | then | take a}] {rest | break}' },
      { everyday: true, say: '{finish | finished | done | done with | complete} [{this | the | current}] [{exercise | set | one}] {and | then} {take | have | start} a {rest | break}' },
    ],
  },
  pauseRest: {
    label: 'Pause rest',
    action: 'pauseRest',
    guide: { restControls: ['pause rest'] },
    phrases: [
      { legacy: true, say: '{pause | hold} [the] {rest | break}' },
      { everyday: true, say: '{pause | hold} [the] {rest | break} {timer | clock}' },
    ],
  },
  resumeRest: {
    label: 'Resume rest',
    action: 'resumeRest',
    guide: { restControls: ['resume rest'] },
    phrases: [
      { legacy: true, say: '{resume | continue} [the] {rest | break}' },
      { everyday: true, say: '{resume | continue | unpause} [the] {rest | break} [{timer | clock}]; unpause the {rest | break}' },
    ],
  },
  resetRest: {
    label: 'Reset rest',
    action: 'resetRest',
    guide: { restControls: ['reset rest'] },
    phrases: [
      { legacy: true, say: '{reset | restart} [the] {rest | break} [timer]' },
      { everyday: true, say: '{reset | restart} [the] {rest | break} clock; start the {rest | break} over [again]' },
    ],
  },
  endRest: {
    label: 'End rest & resume',
    action: 'endRest',
    teachable: 'end rest',
    scopedEnd: true,
    guide: { endRest: ['end rest', 'back to work', 'break over'] },
    phrases: [
      { legacy: true, misheard: true, say: '{and | an | en | in | ended | ending | finnish | fin ish} [the] {rest | break}' },
      { legacy: true, say: '{end | finish | stop | skip | cancel} [the] {rest | break}; back to work; break over; rest over; rest is over' },
      { everyday: true, say: '[the] {break | rest} is over; {done | finished} resting; enough rest; {end | stop | skip} [the] {rest | break} {timer | clock}; {im | i am} rested' },
      { everyday: true, wakeOnly: true, say: '[{get | time to get}] back to it; {im | i am} ready to go again' },
    ],
  },
  rest: {
    label: 'Start rest',
    action: 'beginRest',
    teachable: 'start rest',
    guide: { rest: ['start rest', 'take a break', 'rest', 'give me a break'], timedRest: ['rest 30 seconds', 'rest for one minute', 'rest 90 seconds', 'rest for two minutes'] },
    phrases: [
      {
        legacy: true,
        label: 'Start timed rest',
        say: `[{start | take | give me}] [a] {rest | break} [for] N ${REST_UNIT}`,
        numbers: DURATION_WORDS,
        value: restSeconds,
      },
      { legacy: true, say: 'rest; break; start rest; start break; take a break; take a rest; give me a break; rest time; time to rest' },
      { legacy: true, misheard: true, say: 'wrist; start wrist; take a brake' },
      {
        everyday: true,
        label: 'Start timed rest',
        say: `[{start | take | have | give me}] [a] N ${REST_UNIT} {rest | break}; {take | have} [a] {rest | break} [for] N ${REST_UNIT}; {let me | i need to} rest [for] N ${REST_UNIT}; i need [a] N ${REST_UNIT} {rest | break}`,
        numbers: DURATION_WORDS,
        value: restSeconds,
      },
      { everyday: true, wakeOnly: true, label: 'Start timed rest', say: `give me N ${REST_UNIT}; i need N ${REST_UNIT}`, numbers: DURATION_WORDS, value: restSeconds },
      { everyday: true, say: '{take | have | start} a {short | quick} {rest | break}; {take | have} a breather; {have | start} a {rest | break}; break time; i need a {rest | break}' },
      { everyday: true, wakeOnly: true, say: 'let me rest; i need to rest; breather; {time | ready} for a {rest | break}' },
    ],
  },
  skip: {
    label: 'Skip exercise',
    action: 'skipExercise',
    teachable: 'skip exercise',
    guide: { skip: ['skip exercise', 'skip this set'] },
    phrases: [
      { legacy: true, say: 'skip; skip exercise; skip this exercise; skip this set; skip set' },
      { everyday: true, say: 'skip {this | that | the} [{one | exercise | set}]; skip {this | that} {exercise | set} [please]; skip [{this | that}] one; skip to the next [{one | exercise}]' },
      { everyday: true, wakeOnly: true, say: 'skip ahead; skip it; pass [on] [{this | that}] [{one | exercise}]; {i | ill} skip {this | that} [one]' },
    ],
  },
  finish: {
    label: 'Finish exercise & next',
    action: 'finishExercise',
    teachable: 'finish exercise',
    scopedEnd: true,
    guide: { finish: ['finish exercise', 'next', 'done', 'end exercise', 'complete this set', 'move on', 'and exercise', 'make it'] },
    phrases: [
      { legacy: true, misheard: true, say: `${ENDISH} [{the | my | this | current}] {exercise | exercises | exercize | exer size | set}` },
      {
        legacy: true,
        say: '{finish | finished | end | done | complete | completed | next} [{the | this | current | next}] [{exercise | set | rep}]; move on; go next; next one; im done; thats it; thats done; finish and next; finish exercise and next',
      },
      { legacy: true, misheard: true, say: 'fin ish; finnish; make it; nex; neckst; don; end it' },
      {
        everyday: true,
        say: '{finish | finished | done | done with | complete | completed} {this | that} one; done with {this | that | the} {exercise | set}; {finish | complete} [{this | the}] {exercise | set} now; move on to [the] next [{one | exercise | set}]; on to the next [{one | exercise}]; next exercise please',
      },
      { everyday: true, wakeOnly: true, say: '{im | i am} finished; i am done; {im | i am} {done | finished} with {this | that} [{one | exercise | set}]; {that | this} {one | exercise | set} is done; {thats | that is} {done | enough}; {that | this} {one | exercise | set} is finished' },
    ],
  },
  start: {
    label: 'Start / resume exercise',
    action: 'startExercise',
    teachable: 'start exercise',
    guide: { start: ['start exercise', 'begin', 'resume exercise', 'continue', 'let’s go', 'ready to go'] },
    phrases: [
      { legacy: true, say: '{start | begin | resume | continue} [{the | this | current | next}] [{exercise | set | timer}]; go; ready; ready to go; start training' },
      { legacy: true, misheard: true, label: 'Start exercise', say: 'star; stat; st art' },
      { everyday: true, say: '{start | begin | resume | restart} [{the | my}] clock; {start | begin} {this | the next} one; {unpause | un pause} [{the | this}] [{exercise | set | timer}]; {start | resume} [{the | this}] {exercise | set} {again | now}' },
      { everyday: true, wakeOnly: true, say: 'keep going; carry on; {im | i am} ready; here we go; do it; go go go; {start | begin} {exercising | counting}' },
    ],
  },
  pause: {
    label: 'Pause exercise',
    action: 'pauseExercise',
    teachable: 'pause exercise',
    guide: { pause: ['pause exercise', 'hold on', 'wait', 'freeze'] },
    phrases: [
      { legacy: true, say: 'pause; hold on; wait; freeze; pause exercise; pause timer; stop timer' },
      { legacy: true, misheard: true, say: 'paws; paws exercise' },
      { everyday: true, say: '{stop | pause | freeze | hold} [{the | my}] {timer | clock}; pause [{the | this}] {exercise | set}; {stop | pause} the exercise' },
      { everyday: true, wakeOnly: true, say: '{hold on | wait | hang on} [a] {second | sec | moment | minute}; {one | a} {second | sec | moment}; hang on; hold it; pause it; stop' },
    ],
  },
  add: {
    label: 'Add repetition',
    action: 'addRep',
    guide: { add: ['add rep', 'one more rep', 'plus one'] },
    phrases: [
      { legacy: true, say: '{add | plus | one more} [{one | a}] [{rep | repetition}]' },
      { everyday: true, say: '{add | count} another {rep | repetition}; add {one | a} more {rep | repetition}; {add | count} that {rep | one}' },
      { everyday: true, wakeOnly: true, say: 'another {one | rep}; {you | it} missed {one | a rep}; that {one | rep} counts; count it' },
    ],
  },
  remove: {
    label: 'Remove repetition',
    action: 'removeRep',
    guide: { remove: ['remove rep', 'minus one', 'subtract rep'] },
    phrases: [
      { legacy: true, say: '{remove | minus | subtract} [{one | a}] [{rep | repetition}]' },
      { everyday: true, say: '{take away | take off | delete | drop | undo} {one | a | the last | that} {rep | repetition}; {remove | delete} the last {rep | repetition | one}; one {rep | repetition} less' },
      { everyday: true, wakeOnly: true, say: 'one less; that {one | rep} {doesnt | didnt} count; too many [reps]; undo [that]' },
    ],
  },
  set: {
    label: 'Set repetitions',
    action: 'setCount',
    guide: { setReps: ['set reps to 10', 'count 15 reps'] },
    phrases: [
      { legacy: true, say: '{set reps [to] | count} N [reps]', numbers: COUNT_WORDS, value: repCount },
      { everyday: true, say: `{set | change | make} [{the | my}] {reps | repetitions | count | rep count} {to | at} N ${REPS}; set {it | count} to N ${REPS}; count {is | at} N ${REPS}`, numbers: COUNT_WORDS, value: repCount },
      {
        everyday: true,
        wakeOnly: true,
        say: `{i | ive | i have} {did | done | made | got} N ${REPS}; {that | thats | that is | that was} N ${REPS}; {i | we} {did | got} N ${REPS} [{there | that time}]; N {reps | repetitions} [done]; make it N`,
        numbers: COUNT_WORDS,
        value: repCount,
      },
    ],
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

// The voice command guide's cards, in order: a small heading, a title, the
// rows whose examples for the card it shows, in that order, and a closing
// note.
const GUIDE_CARD_LIST = [
  { id: 'coachSwitch', heading: 'Voice coach', title: 'Turn spoken coaching on or off', rows: ['studioSpeakOn', 'studioSpeakOff'], note: 'Microphone commands remain enabled.' },
  { id: 'camera', heading: 'DEVICES / PRIVACY', title: 'Camera', rows: ['studioCamOn', 'studioCamOff'] },
  { id: 'navigate', heading: 'NAVIGATION / PLANS', title: 'Navigate', rows: ['studioNav', 'studioPlan'] },
  {
    id: 'coach',
    heading: 'COACH / STREAMING',
    title: 'Voice coach',
    rows: ['studioNext', 'studioReps', 'studioTime', 'studioHeart', 'studioSpeakOn', 'studioSpeakOff', 'studioStreamOn', 'studioStreamOff'],
  },
  { id: 'largeScreen', heading: 'Screen / Display', title: 'Large workout screen', rows: ['bigScreen', 'largePage'] },
  { id: 'normalScreen', heading: 'Screen / Display', title: 'Restore normal screen', rows: ['normalScreen'] },
  { id: 'newSession', heading: 'Session / Home / History', title: 'Start new session (session clock only)', rows: ['startWorkout'] },
  { id: 'resume', heading: 'Session / Home', title: 'Resume unfinished workout', rows: ['resumeWorkout'] },
  { id: 'openSession', heading: 'Session / Home', title: 'Open an existing session only', rows: ['openWorkout'] },
  { id: 'finish', heading: 'Exercise', title: 'Finish & next', rows: ['finish'] },
  { id: 'start', heading: 'Exercise', title: 'Start or resume', rows: ['start'] },
  { id: 'pause', heading: 'Exercise', title: 'Pause active timer', rows: ['pause'] },
  { id: 'skip', heading: 'Exercise', title: 'Skip without marking completed', rows: ['skip'] },
  { id: 'rest', heading: 'Rest', title: 'Start rest (selected duration)', rows: ['rest'] },
  { id: 'timedRest', heading: 'Rest', title: 'Rest for a chosen duration', rows: ['rest'] },
  { id: 'finishRest', heading: 'Rest', title: 'Finish exercise, then rest', rows: ['finishRest'] },
  { id: 'endRest', heading: 'Rest', title: 'End rest and resume exercise', rows: ['endRest'] },
  { id: 'restControls', heading: 'Rest', title: 'Pause / resume / reset rest', rows: ['pauseRest', 'resumeRest', 'resetRest'] },
  { id: 'add', heading: 'Reps', title: 'Add a rep', rows: ['add'] },
  { id: 'remove', heading: 'Reps', title: 'Remove a rep', rows: ['remove'] },
  { id: 'setReps', heading: 'Reps', title: 'Set counted reps', rows: ['set'] },
  { id: 'endWorkout', heading: 'Session', title: 'End entire workout and save (confirmation required)', rows: ['end'] },
  { id: 'confirm', heading: 'Session', title: 'Confirm or cancel ending', rows: ['confirm', 'cancel'] },
  { id: 'livePanel', heading: 'Display', title: 'Enlarge or shrink live coach', rows: ['expand', 'collapse'] },
  { id: 'teach', heading: 'AI calibration', title: 'Teach your movement', rows: ['learn'] },
  { id: 'saveTeach', heading: 'AI calibration', title: 'Save or reset the movement pattern', rows: ['saveLearn', 'clearLearn'] },
  { id: 'guide', heading: 'Display', title: 'Open / close voice guide', rows: ['help', 'hideHelp'] },
];

export const GUIDE_CARDS = Object.freeze(
  GUIDE_CARD_LIST.map(({ id, heading, title, rows, note }) => ({ heading, title, examples: rows.flatMap((cmd) => COMMANDS[cmd].guide[id]), note })),
);

// A card's example line as the guide shows it.
export const guideLine = (card) => `${card.examples.join(' · ')}${card.note ? `. ${card.note}` : ''}`;

// Every example of the guide as said, with the row it belongs to: the
// remarks in brackets left out.
export const GUIDE_EXAMPLES = Object.freeze(
  Object.entries(COMMANDS).flatMap(([cmd, row]) =>
    Object.values(row.guide ?? {}).flatMap((examples) => examples.map((example) => ({ phrase: example.replace(/ *\([^)]*\)/g, ''), cmd }))),
  ),
);
