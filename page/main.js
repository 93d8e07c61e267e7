// The studio page's entry point. Each module sets itself up in an init
// function; this file calls them once, in this order, when the page loads.
// A feature joins in by importing what it calls and listening to hooks
// (shell/hooks.js); see docs/page-architecture.md.
import './shell/shell.css';
import { initCommandGuide, openCommandGuide } from './control/command-guide.js';
import { initNavigation, studioNavigate } from './shell/navigation.js';
import { bindPrefs, loadPrefs } from './shell/prefs.js';
import { screen } from './shell/screens.js';
import { initSaveNotice } from './shell/save-notice.js';
import { initSessionLink } from './shell/session-link.js';
import { initSettings, openSettings } from './shell/settings.js';
import { read, write } from './shell/storage.js';
import { initStream, studioSetStream } from './shell/stream.js';
import { demos, initDemos, paint, paintAll } from './workouts/demo.js';
import { initHome } from './workouts/home.js';
import { applyPreset, loadConfig } from './workouts/plans.js';
import { initPreview } from './workouts/preview.js';
import { initWellness } from './workouts/wellness.js';
import { initAnalytics } from './workouts/analytics-screen.js';
// The training screen before the first other importer of the session
// engine, so its styles keep their place in the bundled stylesheet.
import { initTrainingScreen } from './workouts/training-screen.js';
import { initBackup } from './workouts/backup-panel.js';
import { initCalendar } from './workouts/calendar.js';
import { initSpokenCues, spokenCues, studioSay } from './workouts/spoken-cues.js';
import { addRecord, replaceHistory } from './workouts/history-store.js';
import { exportCSV, initHistory } from './workouts/history.js';
import * as sessionEngine from './workouts/session.js';
import { freshBpm, hr, initHeartRate } from './sensing/devices/heart-rate.js';
import { avatarPrefs, display as avatarDisplay, initAvatarDisplay, motionSmoother, resetAvatarDisplay } from './sensing/display/avatar-display.js';
import { drawPrivateAvatar } from './sensing/display/avatar-paint.js';
import { camera } from './sensing/camera/camera-state.js';
import { audit, initFormFeedback } from './sensing/counting/form-feedback.js';
import { hands } from './sensing/display/hands.js';
import { clearLearn, initLearn, learner, personalizedPose, saveLearn, startLearn } from './sensing/counting/learn.js';
import { drawMotionLab, initMotionLab } from './sensing/display/motion-lab.js';
import { initPrivacy, lockCameraPrivacy, privacy, requestCameraReveal } from './sensing/display/privacy.js';
import { emit, on } from './shell/hooks.js';
import * as poseTracker from './sensing/camera/pose-tracker.js';
import { initDeviceList } from './sensing/devices/device-list.js';
import { initMicrophone, acquireMic, releaseMic } from './sensing/devices/microphone.js';
import { initDeviceControls } from './sensing/devices/device-controls.js';
import { initCamera, startCamera, stopCamera } from './sensing/camera/camera.js';
import { initCameraSwitch } from './sensing/camera/camera-switch.js';
import { counting } from './sensing/counting/counting.js';
import { handlePose, initPoseFlow } from './sensing/counting/pose-flow.js';
import { initHostBridge, setTrainingDisplay } from './control/host-bridge.js';
import { initDiscord } from './control/discord.js';
import * as streamPublisher from './control/stream-publisher.js';
import { initVoiceControl, receiveFinalSpeech, voice, voiceCommand } from './control/voice-control.js';

// The page's public operations, for the browser console, the browser tests
// and the benchmark. The page's own code imports them instead.
window.kinoventStudio = Object.freeze({
  screen,
  studioNavigate,
  studioSetStream,
  openSettings,
  openCommandGuide,
  applyPreset,
  read,
  write,
  demos,
  paint,
  paintAll,
  session: sessionEngine,
  // The page's hooks, for tests that follow what the engine announces.
  hooks: Object.freeze({ on }),
  studioSay,
  spokenCues,
  exportCSV,
  // The history database's writers, for the benchmark's large histories.
  history: Object.freeze({ add: addRecord, replace: replaceHistory }),
  heartRate: { state: hr, freshBpm },
  devices: { acquireMic, releaseMic },
  camera: { state: camera, counting, startCamera, stopCamera, handlePose },
  setTrainingDisplay,
  streamPublisher,
  voiceControl: { state: voice, receiveFinalSpeech, voiceCommand },
  // Announces camera changes and pose results as the camera and its
  // per-result flow do, for tests and the benchmark that have no camera.
  poseFeed: Object.freeze({
    camera: (on) => emit('camera-changed', { on }),
    result: (detail) => emit('pose-result', detail),
  }),
  pose: poseTracker,
  // The sensing displays; emitPose hands the page a pose result as the
  // per-result flow does after counting.
  sensing: Object.freeze({
    camera,
    emitPose: (detail) => emit('pose-result', detail),
    privacy,
    lockCameraPrivacy,
    requestCameraReveal,
    motionSmoother,
    drawPrivateAvatar,
    avatarPrefs,
    avatarDisplay,
    resetAvatarDisplay,
    hands,
    audit,
    learner: () => learner,
    personalizedPose,
    startLearn,
    saveLearn,
    clearLearn,
    drawMotionLab,
  }),
});

function boot() {
  // Shell.
  initSessionLink(); // before every other listener of the session's hooks
  initSettings();
  initSaveNotice();
  initNavigation();
  initStream();
  initCommandGuide();
  // Workouts: figures, plan configuration, time ranges, then the home screen.
  initDemos();
  loadConfig();
  initPreview();
  initWellness();
  initHome();
  // Session engine and what builds on it: history first (it opens the
  // report when the engine has saved a session), then the engine, its
  // training screen (which makes the start buttons open the session), then
  // the screens that read history.
  initHistory(); // reads the history in the background; screens redraw when it is there
  sessionEngine.initSession({ hidden: () => document.visibilityState === 'hidden' });
  // A window that goes away gives its claim up, so the session can be
  // resumed at once in another window or after a reload.
  window.addEventListener('pagehide', sessionEngine.windowLeaving);
  window.addEventListener('pageshow', (e) => {
    if (e.persisted) sessionEngine.windowReturned();
  });
  initTrainingScreen();
  initCalendar();
  initAnalytics();
  initBackup();
  // Preferences last, once every settings section is in place.
  loadPrefs();
  bindPrefs();
  initSpokenCues(); // after the preferences: it fills the voice select from them
  // Sensing.
  initHeartRate(); // after the session engine and the preferences it reads
  initPrivacy(); // private from the first moment: every page load hides the camera
  initAvatarDisplay();
  poseTracker.initPoseEngineSelects();
  initLearn();
  initFormFeedback();
  initMotionLab();
  initDeviceList();
  initMicrophone();
  initDeviceControls();
  initPoseFlow();
  initCamera();
  initCameraSwitch(); // the camera buttons: above the camera loop, which repaints them
  // Control and integration: the desktop window, voice commands, Discord,
  // the OBS overlay.
  initHostBridge();
  initVoiceControl();
  initDiscord();
  streamPublisher.initStreamPublisher();
}

boot();
