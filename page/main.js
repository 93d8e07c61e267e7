// The studio page's entry point. Each module sets itself up in an init
// function; this file calls them once, in this order, when the page loads.
// A feature joins in by importing what it calls and listening to hooks
// (shell/hooks.js); see docs/page-architecture.md.
import './shell/shell.css';
import { discordToken } from './control/discord.js';
import { obsBase, bridgeUnavailableNotice, bridgeUnavailableStatus } from './control/stream-config.js';
import { initNavigation, studioNavigate } from './shell/navigation.js';
import { bindPrefs, loadPrefs } from './shell/prefs.js';
import { screen } from './shell/screens.js';
import { initSettings, openSettings } from './shell/settings.js';
import { read, write } from './shell/storage.js';
import { initStream, studioSetStream } from './shell/stream.js';
import { demos, initDemos, paint, paintAll } from './workouts/demo.js';
import { initHome } from './workouts/home.js';
import { applyPreset, loadConfig } from './workouts/plans.js';
import { initPreview } from './workouts/preview.js';
import { initWellness } from './workouts/wellness.js';

// Until the Discord and stream publisher code arrives, keep the integration
// constants reachable for diagnostics (and so the bundler keeps them).
window.kinoventBoot = Object.freeze({
  discordToken,
  obsBase,
  bridgeUnavailableStatus,
  bridgeUnavailableNotice,
});

// The page's public operations, for the browser console, the browser tests
// and the benchmark. The page's own code imports them instead.
window.kinoventStudio = Object.freeze({
  screen,
  studioNavigate,
  studioSetStream,
  openSettings,
  applyPreset,
  read,
  write,
  demos,
  paint,
  paintAll,
});

function boot() {
  // Shell.
  initSettings();
  initNavigation();
  initStream();
  // Workouts: figures, plan configuration, time ranges, then the home screen.
  initDemos();
  loadConfig();
  initPreview();
  initWellness();
  initHome();
  // Preferences last, once every settings section is in place.
  loadPrefs();
  bindPrefs();
}

boot();
