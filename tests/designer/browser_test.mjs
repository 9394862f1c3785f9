// The designer's page in a real browser: Debian's chromium driven by
// playwright-core. It moves a slider and sees the picture change, drags the
// muzzle handle and sees `center` and the flash move, sets a key and undoes
// it, saves the project, and checks that torvane-render --project of that
// file renders the pixels of the page's last full frame. It also opens the
// page on the host tests' effect, which the page knows nothing about, and
// writes the screenshots the README shows.
//
//   node browser_test.mjs BUILD_DIR TEST_BUNDLES SCREENSHOT_DIR
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { readExr } from './exr.mjs';
import { chromiumPath, loadPlaywright, check, failures, startDesigner as startDesignerIn } from './harness.mjs';

const [build, bundles, shots] = process.argv.slice(2);
const playwright = await loadPlaywright();
const startDesigner = (args, folder) => startDesignerIn(build, args, folder);

// The brightness-weighted centre of the flash in a frame: pixels brighter
// than the plate ever is.
function flashCentre(frame) {
  let sx = 0, sy = 0, sw = 0;
  for (let y = 0; y < frame.height; ++y)
    for (let x = 0; x < frame.width; ++x) {
      const i = (y * frame.width + x) * 4;
      const v = frame.pixels[i] + frame.pixels[i + 1] + frame.pixels[i + 2];
      if (v > 1.5) { sx += x * v; sy += y * v; sw += v; }
    }
  return sw > 0 ? [sx / sw, sy / sw] : null;
}

const fullFrame = (page, after) => page.waitForFunction(
  (v) => { const f = window.torvaneDesigner.lastFull; return f && f.version >= v && window.torvaneDesigner.shown.quality === 'full'; },
  after, { timeout: 120000 });

const stateOf = (page) => page.evaluate(() => window.torvaneDesigner.state);
const control = (state, name) => state.controls.find((c) => c.name === name);
const lastFull = (page) => page.evaluate(() => {
  const f = window.torvaneDesigner.lastFull;
  return { version: f.version, time: f.time, width: f.width, height: f.height, pixels: Array.from(f.pixels) };
});
const versionOf = (page) => page.evaluate(() => window.torvaneDesigner.state.version);

const folder = mkdtempSync(join(tmpdir(), 'torvane-designer-browser-'));
const browser = await playwright.chromium.launch({ executablePath: chromiumPath, headless: true });
const running = [];
try {
  if (shots) mkdirSync(shots, { recursive: true });
  const size = ['--width', '960', '--height', '540'];
  const designer = await startDesigner(['--plate', ...size, '--frames', '1-24', '--preset', 'Magnum / full bloom'], folder);
  running.push(designer.child);
  const page = await browser.newPage({ viewport: { width: 1440, height: 860 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('request', (r) => { if (!r.url().startsWith(designer.url.replace(/\/\?.*/, '/'))) errors.push(`request to ${r.url()}`); });
  await page.goto(designer.url);
  await fullFrame(page, 1);
  const first = await lastFull(page);
  check(first.width === 960 && first.height === 540, 'the page shows the full frame at the project size');
  check((await page.locator('.control').count()) > 100, 'controls are built from the effect\'s descriptors');

  // A slider: the picture changes.
  const intensity = page.locator('.control[data-name="intensity"] input[type="range"]');
  const box = await intensity.boundingBox();
  await page.mouse.move(box.x + box.width * 0.1, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.25, box.y + box.height / 2, { steps: 6 });
  await page.mouse.up();
  await fullFrame(page, first.version + 1);
  const brighter = await lastFull(page);
  const differs = brighter.pixels.some((v, i) => v !== first.pixels[i]);
  check(differs, 'moving the intensity slider changes the picture');
  check(control(await stateOf(page), 'intensity').value !== control((await stateOf(page)), 'intensity').default,
        'the slider set intensity');
  const steps = (await stateOf(page)).undo;
  check(typeof steps === 'string' && steps.includes('Intensity'), `the drag is one undo step (${steps})`);

  // The muzzle handle: center and the flash move with it.
  const before = control(await stateOf(page), 'center').value;
  const centreBefore = flashCentre(brighter);
  const dot = page.locator('.handle[data-name="center"] .dot');
  const d = await dot.boundingBox();
  const v0 = await versionOf(page);
  await page.mouse.move(d.x + d.width / 2, d.y + d.height / 2);
  await page.mouse.down();
  await page.mouse.move(d.x + d.width / 2 + 120, d.y + d.height / 2 - 60, { steps: 8 });
  await page.mouse.up();
  await fullFrame(page, v0 + 1);
  const after = control(await stateOf(page), 'center').value;
  check(after[0] > before[0] + 20 && after[1] > before[1] + 10, `dragging the handle moves center (${before} -> ${after})`);
  const moved = await lastFull(page);
  const centreAfter = flashCentre(moved);
  check(centreBefore && centreAfter && centreAfter[0] > centreBefore[0] + 20 && centreAfter[1] < centreBefore[1] - 10,
        `the flash follows the handle (${centreBefore} -> ${centreAfter})`);

  // A key at the current frame, marked on the frame slider; undo takes it away.
  await page.locator('.control[data-name="size"] .key').click();
  await page.waitForFunction(() => window.torvaneDesigner.state.keyTimes.length === 1);
  check((await page.locator('#key-marks span').count()) === 1, 'the key is marked on the frame slider');
  check(control(await stateOf(page), 'size').keyTimes.length === 1, 'size has a key');
  await page.locator('#frame').focus();
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => window.torvaneDesigner.state.keyTimes.length === 0);
  check((await page.locator('#key-marks span').count()) === 0, 'Ctrl+Z takes the key away again');
  await page.keyboard.press('Control+Shift+z');
  await page.waitForFunction(() => window.torvaneDesigner.state.keyTimes.length === 1);
  check(true, 'Ctrl+Shift+Z brings it back');

  // Another frame, so the render of the saved project is at a time of its own.
  await page.locator('#next-frame').click();
  await page.waitForFunction(() => window.torvaneDesigner.shown.time === 2 && window.torvaneDesigner.shown.quality === 'full',
                             null, { timeout: 120000 });
  if (shots) await page.screenshot({ path: join(shots, 'designer.png') });

  // The saved project renders the page's last full frame, bit for bit.
  await page.locator('#project-name').fill('look.json');
  await page.locator('#save').click();
  await page.waitForFunction(() => window.torvaneDesigner.savedProject);
  const shown = await lastFull(page);
  check(shown.time === 2, 'the last full frame is of frame 2');
  const exr = join(folder, 'check.exr');
  execFileSync(join(build, 'torvane-render'),
               ['--plate', ...size, '--project', join(folder, 'look.json'), '--frame', '2', '-o', exr, '-q']);
  const rendered = readExr(exr);
  let different = 0;
  for (let i = 0; i < rendered.pixels.length; ++i) if (!Object.is(rendered.pixels[i], shown.pixels[i])) ++different;
  check(rendered.width === shown.width && rendered.height === shown.height && different === 0,
        `torvane-render --project renders the page's last full frame (${different} values differ)`);

  // The render dialog shows the command lines and writes frames in the folder.
  await page.locator('#show-render').click();
  await page.locator('#render-frames').fill('1-2');
  // The command line follows the File field as it is typed, before it loses focus.
  await page.locator('#render-output').fill('shot.####.exr');
  await page.waitForFunction(() => document.getElementById('command-render').textContent.includes('shot.####.exr'));
  const line = await page.locator('#command-render').textContent();
  check(line.includes('--project') && line.includes('--plate'), `the torvane-render command line is shown (${line})`);
  check((await page.locator('#command-farm').textContent()).includes('farm'), 'the farm command line is shown');
  await page.locator('#render-start').click();
  await page.waitForFunction(() => document.getElementById('render-status').textContent.includes('2 of 2 frames written'),
                             null, { timeout: 120000 });
  const bar = await page.evaluate(() => ({ value: document.getElementById('render-progress').value,
                                           max: document.getElementById('render-progress').max }));
  check(bar.max === 2 * 540 && bar.value === bar.max, `the progress bar counts rows (${bar.value} of ${bar.max})`);
  check(existsSync(join(folder, 'shot.0001.exr')) && existsSync(join(folder, 'shot.0002.exr')),
        'Render writes the frames into the output folder');
  if (shots) await page.screenshot({ path: join(shots, 'designer_render.png') });
  await page.locator('#render-close').click();
  check(errors.length === 0, `no page errors and no request to another address (${errors.join('; ')})`);
  designer.child.kill('SIGTERM');

  // Any effect: the host tests' effect has controls the page has never heard of.
  const other = await startDesigner(['--bundle', join(bundles, 'TestEffect.ofx.bundle'), '--plate', ...size], folder);
  running.push(other.child);
  const page2 = await browser.newPage({ viewport: { width: 1200, height: 700 } });
  await page2.goto(other.url);
  await fullFrame(page2, 1);
  await page2.locator('details[data-name="group"] > summary').click();  // the effect defines it closed
  for (const [name, what] of [['gain', 'input[type="range"]'], ['mode', 'select'], ['apply', 'button.press']])
    check((await page2.locator(`.control[data-name="${name}"] ${what}`).count()) === 1, `the test effect's ${name} is shown`);
  check((await page2.locator('.handle[data-name="point"]').count()) === 1, 'its 2D point is a handle on the image');
  const v1 = await page2.evaluate(() => window.torvaneDesigner.state.version);
  await page2.locator('.control[data-name="apply"] button.press').click();
  await page2.waitForFunction((v) => window.torvaneDesigner.state.version > v, v1);
  const s2 = await page2.evaluate(() => window.torvaneDesigner.state);
  check(control(s2, 'gain').value === 2 && s2.undo === 'Apply test look', `a press is one undo step with the effect's label (${s2.undo})`);
  if (shots) await page2.screenshot({ path: join(shots, 'designer_test_effect.png') });
} finally {
  for (const c of running) c.kill('SIGTERM');
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
}
if (failures.length) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
console.log('all checks passed');
