// The demonstration figure in a real browser: the preview layer, drag,
// wheel, keys, the tools row and reduced motion.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openStudio, skipReason, useStudio, view } from './lib/studio.mjs';

const near = (a, b, what) => assert.ok(Math.abs(a - b) < 0.002, `${what}: ${a} vs ${b}`);
const pixels = (canvas) => canvas.evaluate((c) => c.toDataURL());
// A moving figure repaints within a few frames; a busy machine may take a
// while to deliver them, so look again until the limit.
const repaintedSince = async (canvas, before, limitMs = 5000) => {
  for (const end = Date.now() + limitMs; Date.now() < end; ) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    if ((await pixels(canvas)) !== before) return true;
  }
  return false;
};

describe('demonstration figure', { skip: skipReason() ?? false }, () => {
  const studio = useStudio();

  test('the preview opens from View and closes by button, backdrop and Escape', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    const open = async () => {
      await page.locator('#exerciseList .exrow button').first().click();
      assert.equal(await page.isVisible('#preview'), true);
    };
    await open();
    assert.equal(await page.textContent('#previewTitle'), 'Jumping jacks · 50 reps');
    assert.equal(
      await page.textContent('#previewText'),
      'Jump feet apart as arms rise overhead, then return. Land softly; step side to side for a lower-impact option.',
    );
    assert.equal(await page.getAttribute('#previewDemo canvas', 'aria-label'), 'Jumping jacks rotatable animated joint figure');
    assert.deepEqual(await page.locator('#previewTools button').allTextContents(), ['Front', 'Side', 'Back', '3/4', '−', '+', 'Reset view', 'Pause demo', 'Speed 1×']);
    await page.click('#closePreview');
    assert.equal(await page.isVisible('#preview'), false);

    await open();
    await page.click('#previewTitle'); // inside the panel: stays open
    assert.equal(await page.isVisible('#preview'), true);
    // Selecting the instruction and letting go past the panel's edge.
    const textBox = await page.locator('#previewText').boundingBox();
    await page.mouse.move(textBox.x + 2, textBox.y + textBox.height / 2);
    await page.mouse.down();
    await page.mouse.move(1432, 892, { steps: 4 }); // the backdrop's bottom right corner
    await page.mouse.up();
    assert.equal(await page.isVisible('#preview'), true, 'a selection ending on the backdrop keeps the preview');
    assert.match(await page.evaluate(() => String(getSelection())), /^Jump feet apart/);
    await page.mouse.click(8, 8); // the dark backdrop
    assert.equal(await page.isVisible('#preview'), false);

    await open();
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#preview'), false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('drag, wheel and keys turn and zoom the figure within limits', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url);
    await page.locator('#exerciseList .exrow button').first().click();
    const canvas = page.locator('#previewDemo canvas');
    const box = await canvas.boundingBox();
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    near((await view(canvas)).yaw, 0.65, 'initial yaw');

    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx + 100, cy + 20, { steps: 4 });
    let v = await view(canvas);
    near(v.yaw, 0.65 - 1.2, 'yaw after 100 px right');
    near(v.pitch, 0.13 + 0.18, 'pitch after 20 px down');
    await page.mouse.move(cx + 100, cy + 2000, { steps: 2 });
    near((await view(canvas)).pitch, 1.15, 'pitch dragged far down');
    await page.mouse.move(cx + 100, cy - 2000, { steps: 2 });
    near((await view(canvas)).pitch, -0.45, 'pitch dragged far up');
    await page.mouse.up();
    await page.mouse.move(cx + 300, cy);
    near((await view(canvas)).yaw, 0.65 - 1.2, 'no drag after release');

    const scroll = await page.evaluate(() => document.querySelector('.previewpanel').scrollTop + window.scrollY);
    await page.mouse.move(cx, cy);
    await page.mouse.wheel(0, -100);
    near((await view(canvas)).zoom, Math.exp(0.1), 'zoom in by the wheel');
    await page.mouse.wheel(0, -5000);
    near((await view(canvas)).zoom, 2.2, 'zoom upper limit');
    await page.mouse.wheel(0, 10000);
    near((await view(canvas)).zoom, 0.65, 'zoom lower limit');
    assert.equal(await page.evaluate(() => document.querySelector('.previewpanel').scrollTop + window.scrollY), scroll, 'the wheel does not scroll');

    await page.click('#previewTools button:text-is("Reset view")');
    await canvas.focus();
    for (const [key, field, want] of [
      ['ArrowLeft', 'yaw', 0.8],
      ['ArrowRight', 'yaw', 0.65],
      ['ArrowRight', 'yaw', 0.5],
      ['ArrowUp', 'pitch', 0.23],
      ['ArrowDown', 'pitch', 0.13],
      ['+', 'zoom', 1.1],
      ['-', 'zoom', 1.0],
    ]) {
      await page.keyboard.press(key);
      near((await view(canvas))[field], want, `${key} ${field}`);
    }
    // Ctrl+"+" and Ctrl+"-" zoom the page, not the figure; Alt+arrow is the browser's too.
    await page.evaluate(() => document.addEventListener('keydown', (e) => (window.keptForBrowser ??= []).push(!e.defaultPrevented)));
    const before = await view(canvas);
    for (const key of ['Control+-', 'Control+Shift+Equal', 'Alt+ArrowLeft', 'Meta+ArrowUp']) await page.keyboard.press(key);
    assert.deepEqual(await view(canvas), before, 'keys with Ctrl, Alt or Meta leave the figure');
    assert.ok((await page.evaluate(() => window.keptForBrowser)).every(Boolean), 'and reach the browser');
    for (let i = 0; i < 20; i++) await page.keyboard.press('ArrowUp');
    near((await view(canvas)).pitch, 1.15, 'keys stop at the pitch limit');
    assert.equal(await page.isVisible('#preview'), true, 'keys on the figure leave the preview open');

    // A small home figure turns too, without tools.
    await page.keyboard.press('Escape');
    const small = page.locator('#exerciseList canvas').first();
    const sbox = await small.boundingBox();
    await page.mouse.move(sbox.x + 30, sbox.y + 30);
    await page.mouse.down();
    await page.mouse.move(sbox.x + 80, sbox.y + 30, { steps: 2 });
    await page.mouse.up();
    near((await view(small)).yaw, 0.65 - 0.6, 'small figure yaw');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('tools row: views, zoom steps, reset, play and speed', async () => {
    const { context, page } = await openStudio(studio.browser, studio.host.url);
    await page.locator('#exerciseList .exrow button').first().click();
    const canvas = page.locator('#previewDemo canvas');
    const tool = (name) => page.locator('#previewTools button').getByText(name, { exact: true });

    await tool('Pause demo').click();
    assert.equal((await view(canvas)).playing, false);
    assert.equal(await page.locator('#previewTools button').nth(7).textContent(), 'Play demo');

    const cases = [
      ['Front', { yaw: 0, pitch: 0 }],
      ['Side', { yaw: Math.PI / 2, pitch: 0 }],
      ['Back', { yaw: Math.PI, pitch: 0 }],
      ['3/4', { yaw: 0.65, pitch: 0.13 }],
      ['+', { zoom: 1.15 }],
      ['−', { zoom: 1.0 }],
    ];
    let before = await pixels(canvas);
    for (const [name, want] of cases) {
      await tool(name).click();
      const v = await view(canvas);
      for (const [field, value] of Object.entries(want)) near(v[field], value, `${name} ${field}`);
      await page.waitForTimeout(120);
      const after = await pixels(canvas);
      assert.notEqual(after, before, `${name} redraws the figure`);
      before = after;
    }
    for (let i = 0; i < 12; i++) await tool('−').click();
    near((await view(canvas)).zoom, 0.65, 'zoom-out limit');
    await tool('Reset view').click();
    const v = await view(canvas);
    near(v.yaw, 0.65, 'reset yaw');
    near(v.pitch, 0.13, 'reset pitch');
    near(v.zoom, 1, 'reset zoom');

    const speed = page.locator('#previewTools button').nth(8);
    for (const [text, value] of [['Speed 0.5×', 0.5], ['Speed 1.5×', 1.5], ['Speed 1×', 1]]) {
      await speed.click();
      assert.equal(await speed.textContent(), text);
      assert.equal((await view(canvas)).speed, value);
    }

    // Paused, the figure holds still; playing, it moves.
    const still = await pixels(canvas);
    await page.waitForTimeout(250);
    assert.equal(await pixels(canvas), still, 'paused figure holds still');
    await tool('Play demo').click();
    await page.waitForTimeout(250);
    assert.notEqual(await pixels(canvas), still, 'playing figure moves');
    await context.close();
  });

  test('reduced motion pauses every figure until Play demo', async () => {
    const { context, page, errors } = await openStudio(studio.browser, studio.host.url, { reducedMotion: 'reduce' });
    const canvases = page.locator('#exerciseList canvas');
    assert.equal(await canvases.count(), 5);
    const states = await canvases.evaluateAll((cs) => cs.map((c) => c.dataset.playing));
    assert.deepEqual(states, ['false', 'false', 'false', 'false', 'false']);
    const first = await canvases.evaluateAll((cs) => cs.map((c) => c.toDataURL()));
    await page.waitForTimeout(300);
    assert.deepEqual(await canvases.evaluateAll((cs) => cs.map((c) => c.toDataURL())), first);

    await page.locator('#exerciseList .exrow button').first().click();
    const big = page.locator('#previewDemo canvas');
    assert.equal(await page.locator('#previewTools button').nth(7).textContent(), 'Play demo');
    const still = await pixels(big);
    await page.waitForTimeout(200);
    assert.equal(await pixels(big), still);
    await page.locator('#previewTools button').nth(7).click();
    assert.ok(await repaintedSince(big, still), 'the figure never moved after Play demo');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('without reduced motion the home figures animate', async () => {
    const { context, page } = await openStudio(studio.browser, studio.host.url);
    const canvas = page.locator('#exerciseList canvas').first();
    assert.equal((await view(canvas)).playing, true);
    assert.ok(await repaintedSince(canvas, await pixels(canvas)), 'the home figure never moved');
    await context.close();
  });
});
