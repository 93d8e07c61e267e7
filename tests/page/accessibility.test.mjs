// Accessibility of the studio page, checked with axe-core inside Chromium:
// the five screens, the session report, the settings dialog (voice card,
// stream and Discord panels included), the command guide and the camera
// reveal dialog. Moderate, serious and critical findings fail; each open modal
// dialog must also keep the keyboard focus inside itself. Then where the
// keyboard focus goes when a session opens and ends, the names without their
// decorative marks, the pressed states and the live counter.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';
import { openStudio, skipReason, useStudio } from './lib/studio.mjs';
import { KEY, T0, historyRecord } from './lib/training.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const DAY = 86_400_000;
const HISTORY = [
  historyRecord('b', T0 - DAY, [
    { name: 'Squats', status: 'Finished', ms: 65432, reps: 25, completionSource: 'camera' },
    { name: 'Plank', status: 'Skipped', ms: 0 },
  ]),
  historyRecord('a', T0 - 2 * DAY, [{ name: 'Burpees', status: 'Partial', ms: 12000 }]),
];

// The moderate, serious and critical violations inside `scope`, one line each.
async function violations(page, scope) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.addScriptTag({ path: AXE });
  const found = await page.evaluate(async (include) => {
    const result = await window.axe.run(include, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => ['moderate', 'serious', 'critical'].includes(v.impact))
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')} — ${v.nodes[0].failureSummary.replace(/\s+/g, ' ')}`);
  }, scope);
  return found;
}

// Tabs through the open dialog until focus is back on the control that had
// it at the start. Returns the page controls outside the dialog that got
// focus on the way; between rounds the browser's own window may hold it
// (the document then reports its body).
async function focusEscapes(page, dialogId) {
  const limit = await page.evaluate((id) => {
    window.__focusStart = document.activeElement;
    return document.querySelectorAll(`#${id} :is(a[href], button, input, select, textarea, summary, [tabindex])`).length * 2 + 4;
  }, dialogId);
  const outside = [];
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    const at = await page.evaluate((id) => {
      const f = document.activeElement;
      if (f === window.__focusStart) return 'start';
      return f === document.body || document.getElementById(id).contains(f) ? null : `${f.tagName}#${f.id}`;
    }, dialogId);
    if (at === 'start') return outside;
    if (at) outside.push(at);
  }
  assert.fail(`focus did not come round the ${dialogId} dialog in ${limit} presses`);
}

describe('accessibility', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  test('the five screens and the session report', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url, { storage: { [KEY.history]: JSON.stringify(HISTORY) } });
    try {
      const found = {};
      found.home = await violations(page, 'body');
      await page.click('#startTop');
      await page.waitForFunction(() => !document.getElementById('session').hidden);
      found.session = await violations(page, 'body');
      // The live voice panel's hidden parts: the confirmation box and the log.
      await page.evaluate(() => {
        document.getElementById('voiceConfirmText').textContent = 'End entire workout? Say “confirm” or “cancel”.';
        document.getElementById('voiceConfirmBox').hidden = false;
        document.getElementById('speechLog').closest('details').open = true;
      });
      found.voicePanel = await violations(page, '#session');
      for (const [nav, name] of [['navCalendar', 'calendar'], ['navAnalytics', 'analytics'], ['navHistory', 'history']]) {
        await page.click(`#${nav}`);
        await page.waitForFunction((id) => !document.getElementById(id).hidden, name);
        found[name] = await violations(page, 'body');
      }
      assert.ok(await page.locator('#report .reportsummary').isVisible(), 'the report of the latest workout is shown');
      assert.deepEqual(found, { home: [], session: [], voicePanel: [], calendar: [], analytics: [], history: [] });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('the settings dialog, the command guide and the reveal dialog', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    try {
      const found = {};
      const focus = {};
      await page.click('#navSettings');
      await page.waitForFunction(() => document.getElementById('settingsPage').open);
      found.settings = await violations(page, '#settingsPage');
      focus.settings = await focusEscapes(page, 'settingsPage');

      await page.click('#settingsCommands');
      await page.waitForFunction(() => document.getElementById('commandGuide').open);
      found.guide = await violations(page, '#commandGuide');
      focus.guide = await focusEscapes(page, 'commandGuide');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');

      await page.click('#startTop');
      await page.click('#livePrivacy');
      await page.waitForFunction(() => document.getElementById('cameraRevealDialog').open);
      found.reveal = await violations(page, '#cameraRevealDialog');
      focus.reveal = await focusEscapes(page, 'cameraRevealDialog');
      assert.deepEqual(found, { settings: [], guide: [], reveal: [] });
      assert.deepEqual(focus, { settings: [], guide: [], reveal: [] });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
  test('the keyboard after opening and ending a session; names, pressed states and the live counter', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    try {
      page.on('dialog', (d) => d.accept());
      const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
      // Names as a screen reader gets them: no decorative marks.
      const named = (name, extra = {}) => page.getByRole('button', { name, exact: true, ...extra }).count();
      for (const [name, count] of [['Avatar on', 1], ['Settings', 2], ['Previous phase', 1], ['Next phase', 1]]) {
        assert.equal(await named(name), count, name);
      }
      assert.equal(await named('Avatar on', { pressed: true }), 1, 'the avatar is on');
      assert.equal(await page.textContent('#navPrivacy'), '◉ Avatar on', 'the mark is still shown');

      await page.focus('#startTop');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.getElementById('session').hidden);
      assert.equal(await focused(), 'startExercise');
      assert.equal(await page.textContent('#startExercise'), 'Start exercise');
      for (const name of ['Coach settings', 'Finish exercise & next']) assert.equal(await named(name), 1, name);
      // The live panel's privacy button says what it does; it is no toggle
      // that could claim the real camera is shown.
      assert.equal(await named('Show real camera'), 1);
      assert.equal(await page.getAttribute('#livePrivacy', 'aria-pressed'), null);
      // The counter speaks its changes politely, label and count together.
      const live = await page.locator('#repCount').evaluate((n) => {
        const region = n.closest('[aria-live]');
        return region && [region.getAttribute('aria-live'), region.getAttribute('aria-atomic'), region.contains(document.getElementById('repLabel'))];
      });
      assert.deepEqual(live, ['polite', 'true', true]);

      await page.keyboard.press('Enter');
      await page.click('#repPlus');
      await page.focus('#endSession');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.getElementById('history').hidden);
      assert.equal(await focused(), 'reportTitle');
      assert.equal(await page.evaluate(() => document.activeElement.tagName), 'H2');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
