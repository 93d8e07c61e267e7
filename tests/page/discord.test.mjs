// Discord presence end to end: the studio page's "Enable presence" through
// the real studio host to the stand-in Discord client (tests/fakes/discord)
// on a private socket folder. The frames the client records carry the
// running session's activity; "Disable presence" during an update sends the
// clearing request after it; refused ids show the page's texts.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { FAKE_DISCORD, startFakeDiscord } from '../fakes/discord/fake-discord.mjs';
import { STUDIO_URL, hostEnv, startHost, tempDir, waitFor } from '../lib/host.mjs';
import { launchBrowser, skipReason } from './lib/studio.mjs';
import { KEY, openClocked, stored, text } from './lib/training.mjs';

const skip = skipReason() ?? (!fs.existsSync(FAKE_DISCORD) ? 'fake Discord client not built' : false);
const ID = '123456789012345678';

const waitText = (page, id, want, timeout = 10000) =>
  page.waitForFunction(([i, w]) => document.getElementById(i)?.textContent === w, [id, want], { timeout });

describe('Discord presence from the studio page', { skip }, () => {
  let dir;
  let discord;
  let host;
  let browser;
  let page;
  let context;
  before(async () => {
    dir = tempDir('kv-discord-page-');
    discord = await startFakeDiscord({ dir });
    host = await startHost({ env: hostEnv({ extra: { XDG_RUNTIME_DIR: dir } }) });
    browser = await launchBrowser();
    ({ context, page } = await openClocked(browser, STUDIO_URL));
  });
  after(async () => {
    await context?.close();
    await browser?.close();
    await host?.stop();
    await discord?.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const activities = () => discord.frames().filter((f) => f.opcode === 1).map((f) => f.json.args.activity);

  test('ids that are not 16 to 22 digits are refused and still saved as typed', async () => {
    await page.click('#navSettings');
    assert.equal(await text(page, 'discordStatus'), 'Off');
    for (const typed of ['  12345 678901234567 ', '123456789012345']) {
      await page.fill('#discordId', typed);
      await page.click('#discordConnect');
      assert.equal(await text(page, 'discordStatus'), 'Enter a valid Discord Application ID.');
      assert.equal((await stored(page, KEY.prefs)).discordId, typed.trim());
    }
    assert.equal(discord.frames().length, 0);
  });

  test('with no session the presence waits for a workout', async () => {
    await page.fill('#discordId', ` ${ID} `);
    await page.click('#discordConnect');
    await waitText(page, 'discordStatus', 'Connected · waiting for workout');
    assert.equal((await stored(page, KEY.prefs)).discordId, ID);
    const frames = discord.frames();
    assert.equal(frames[0].opcode, 0);
    assert.deepEqual(frames[0].json, { client_id: ID, v: 1 });
    assert.deepEqual(activities(), [null]);
  });

  test('the running session follows within one 15 s tick', async () => {
    await page.click('#closeSettings');
    await page.click('#startTop');
    const started = (await stored(page, KEY.active)).started;
    const first = await page.locator('#exerciseName').textContent();
    const entries = Number(/of (\d+)$/.exec(await text(page, 'sessionSub'))[1]);
    await page.clock.runFor(15_000);
    await waitFor(() => activities().length === 2, { what: 'the tick update' });
    assert.deepEqual(activities()[1], {
      details: `${first} · Warm-up`,
      state: `0/${entries} sets · 0% complete`,
      timestamps: { start: Math.floor(started / 1000) },
    });
    // The client records the frame before the host's reply reaches the page.
    await waitText(page, 'discordStatus', 'Connected · sharing workout progress');

    await page.click('#startExercise');
    await page.click('#finishExercise');
    const second = await page.locator('#exerciseName').textContent();
    await page.clock.runFor(15_000);
    await waitFor(() => activities().length === 3, { what: 'the next tick update' });
    assert.deepEqual(activities()[2], {
      details: `${second} · Warm-up`,
      state: `1/${entries} sets · ${Math.round(100 / entries)}% complete`,
      timestamps: { start: Math.floor(started / 1000) },
    });
  });

  test('disabling during an update sends the clear once the update is answered', async () => {
    await discord.queue([]); // the next update is not acknowledged until we say so
    await page.clock.runFor(15_000);
    await waitFor(() => activities().length === 4, { what: 'the held update' });
    await page.click('#navSettings');
    await page.click('#discordDisconnect');
    // Only the update is out; the clear waits for its reply.
    assert.equal(activities().length, 4);
    await discord.act([{ kind: 'ack' }]);
    await waitText(page, 'discordStatus', 'Off');
    const all = activities();
    assert.equal(all.length, 5);
    assert.notEqual(all[3], null);
    assert.equal(all[4], null);
    await waitFor(() => !discord.connected(), { what: 'the host to close the pipe' });

    // Off: ticks send nothing.
    await page.clock.runFor(30_000);
    assert.equal(activities().length, 5);
  });

  test('an id Discord refuses shows its reason', async () => {
    await discord.queue([{ kind: 'reject', text: 'Invalid client id' }]);
    await page.click('#discordConnect');
    await waitText(page, 'discordStatus', 'Discord: Discord rejected activity: Invalid client id');
    // Sharing stays on: the next tick tries again and succeeds.
    await page.clock.runFor(15_000);
    await waitText(page, 'discordStatus', 'Connected · sharing workout progress');
  });

  test('enabling again while the clear is out sends an update once the clear is answered', async () => {
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 5000); // no tick meanwhile
    // The status already reads "Connected" from the test before: blank it, so
    // the wait below ends only when this update is answered and none is out.
    await page.evaluate(() => (document.getElementById('discordStatus').textContent = ''));
    await page.click('#discordConnect');
    await waitText(page, 'discordStatus', 'Connected · sharing workout progress');
    const sent = activities().length;
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route('**/native/discord', async (route) => {
      await held;
      await route.continue();
    });
    await page.click('#discordDisconnect');
    await page.click('#discordConnect');
    release();
    await waitFor(() => activities().length === sent + 2, { what: 'the update after the clear' });
    await page.unroute('**/native/discord');
    assert.equal(activities()[sent], null);
    assert.notEqual(activities()[sent + 1], null);
    await waitText(page, 'discordStatus', 'Connected · sharing workout progress');
  });

  test('a host that answers with something other than JSON ends in the failure text', async () => {
    await page.route('**/native/discord', (route) => route.fulfill({ status: 403, contentType: 'text/plain', body: 'Forbidden\n' }));
    await page.clock.runFor(15_000);
    await page.waitForFunction(() => document.getElementById('discordStatus').textContent.startsWith('Discord connection failed: '));
    await page.unroute('**/native/discord');
    await page.click('#discordDisconnect');
    await waitText(page, 'discordStatus', 'Off');
  });
});
