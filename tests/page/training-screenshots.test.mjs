// Screenshots of the training screen, the report with its rounds expanded,
// the calendar and the analytics at common window sizes, for people to look at
// (not compared). They go to $KV_ARTIFACTS/screenshots, else
// build/artifacts/screenshots.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { artifactsDir, skipReason, useStudio } from './lib/studio.mjs';
import { KEY, T0, historyRecord, openClocked, standardConfig } from './lib/training.mjs';

const SIZES = [
  [1920, 1080],
  [1440, 900],
  [1366, 768],
  [1280, 720],
  [1050, 700],
  [600, 900],
];
const DAY = 86_400_000;

function sampleHistory() {
  const done = (name, ms, reps, extra = {}) => ({ name, status: 'Finished', ms, reps, ...extra });
  const main = (i, round) => ({ index: 5 + (round - 1) * 8 + i, stage: 'Main circuit', round });
  const first = historyRecord(
    'latest',
    T0 - 3600_000,
    [
      done('Jumping jacks', 52000, 50, { index: 0, completionSource: 'camera' }),
      done('Bodyweight squats', 61000, 20, { index: 1 }),
      done('High knees', 40000, 30, { index: 2 }),
      { name: 'Arm circles', status: 'Skipped', ms: 0, index: 3 },
      done('Burpees', 38000, 5, { index: 4, target: '5 reps' }),
      done('Burpees', 71000, 10, { ...main(0, 1), target: '10 reps' }),
      done('Regular push-ups', 64000, 15, { ...main(1, 1), target: '15 reps' }),
      { name: 'Squats', status: 'Partial', ms: 22000, reps: 11, ...main(2, 1), target: '25 reps' },
    ],
    { difficulty: 'moderate', planSummary: undefined, phasePlanned: undefined },
  );
  for (const r of first.records) if (!r.stage || r.index < 5) r.stage = 'Warm-up';
  const older = [1, 2, 4, 6, 9, 13].map((d, i) =>
    historyRecord(`h${i}`, T0 - d * DAY, Array.from({ length: 6 + i }, (_, k) => done(k % 2 ? 'Squats' : 'Plank', 45000 + k * 4000, k % 2 ? 25 : 0)), {
      difficulty: 'easy',
      heartRate: { average: 118 + i, max: 150 + i, min: 90, samples: 40 },
    }),
  );
  return [first, ...older];
}

describe('training screenshots', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();
  const dir = artifactsDir('screenshots');

  for (const [width, height] of SIZES) {
    test(`training, report, calendar and analytics at ${width}×${height}`, async () => {
      const storage = {
        [KEY.history]: JSON.stringify(sampleHistory()),
        [KEY.calendar]: JSON.stringify({ '2025-03-11': { plan: 'standard' }, '2025-03-12': 'rest', '2025-03-14': { plan: 'custom', config: standardConfig } }),
      };
      const { context, page, errors } = await openClocked(studio.browser, studio.host.url, { storage, viewport: { width, height } });
      const shot = (name, fullPage = false) => page.screenshot({ path: path.join(dir, `${name}-${width}x${height}.png`), fullPage });

      await page.click('#startTop');
      await page.click('#startExercise');
      await page.clock.runFor(8000);
      for (let i = 0; i < 3; i++) await page.click('#finishExercise'), await page.clock.runFor(4000), await page.click('#startExercise');
      for (let i = 0; i < 7; i++) await page.click('#repPlus');
      await page.clock.runFor(2600);
      await page.locator('#liveTools button', { hasText: 'Pause demo' }).click();
      // Every demonstration tool stands inside its panel, and nothing covers it.
      const misplaced = await page.locator('#liveTools button').evaluateAll((buttons) => {
        const panel = document.querySelector('.livedemopanel').getBoundingClientRect();
        return buttons
          .filter((b) => {
            const box = b.getBoundingClientRect();
            const inside = box.top >= panel.top && box.bottom <= panel.bottom + 0.5 && box.left >= panel.left && box.right <= panel.right + 0.5;
            b.scrollIntoView({ block: 'nearest' });
            const now = b.getBoundingClientRect();
            return !inside || document.elementFromPoint(now.x + now.width / 2, now.y + now.height / 2) !== b;
          })
          .map((b) => b.textContent);
      });
      assert.deepEqual(misplaced, []);
      await page.locator('#liveTools button', { hasText: 'Speed 1×' }).click({ timeout: 5000 });
      // Clicks scroll the page; the shot shows it from its top.
      await page.evaluate(() => window.scrollTo(0, 0));
      await shot('training');

      await page.click('#navHistory');
      await page.click('#expandReports');
      assert.equal(await page.locator('#report details.roundblock:not([open])').count(), 0);
      await shot('report', true);

      await page.click('#navCalendar');
      await shot('calendar', true);
      await page.click('#navAnalytics');
      await page.selectOption('#analyticsRange', '36500');
      await shot('analytics', true);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
