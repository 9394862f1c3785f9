// The designer's page in a real browser: Debian's chromium driven by
// playwright-core. It moves a slider and sees the picture change, drags the
// muzzle handle and sees `center` and the flash move, checks the handle and
// control rules, sets a key and undoes it, saves the project, and checks that torvane-render --project of that
// file renders the pixels of the page's last full frame (put together from
// bands). On the heaviest look it sees a small draft come at once after a
// frame change, the old picture marked as waiting, finer pictures by bands,
// an edit cutting them short, and the frames whose tracking was refused
// marked. It also opens the page on the host tests' effect, which the page knows nothing about, and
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
  // Every script and the style sheet index.html names must be served: a file left out of the program fails here.
  page.on('response', (r) => {
    const path = new URL(r.url()).pathname;
    if (path.startsWith('/page/') && !r.ok()) errors.push(`${path}: ${r.status()}`);
  });
  await page.goto(designer.url);
  await fullFrame(page, 1);
  const first = await lastFull(page);
  check(first.width === 960 && first.height === 540, 'the page shows the full frame at the project size');
  check((await page.locator('.control').count()) > 100, 'controls are built from the effect\'s descriptors');

  // A slider: the picture changes.
  const intensity = page.locator('.control[data-name="intensity"] input[type="range"]');
  const box = await intensity.boundingBox();
  // Intensity's slider is logarithmic (0 to 10): its upper part brightens.
  await page.mouse.move(box.x + box.width * 0.7, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.85, box.y + box.height / 2, { steps: 6 });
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

  // Handles: one whose control is disabled is hidden; names never overlap.
  const handleShown = (name) => page.locator(`.handle[data-name="${name}"] .dot`).isVisible();
  check(control(await stateOf(page), 'rear').enabled === false && !(await handleShown('rear')),
        'the rear anchor handle is hidden while its control is disabled');
  const v2 = await versionOf(page);
  await page.locator('details[data-name="trackingGroup"] > summary').click();  // closed as the effect defines it
  await page.locator('.control[data-name="tracking"] select').selectOption({ label: 'Built-in position + rotation + scale' });
  await page.waitForFunction((v) => window.torvaneDesigner.state.version > v, v2);
  await page.waitForFunction(() => !document.querySelector('.handle[data-name="rear"]').hidden);
  check(await handleShown('rear'), 'it shows once tracking uses it');
  const labelBoxes = await page.evaluate(() => [...document.querySelectorAll('.handle:not([hidden]) .name')].map((n) => {
    const r = n.getBoundingClientRect();
    return [r.left, r.top, r.right, r.bottom];
  }));
  const overlap = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
  check(labelBoxes.length === 2 && !overlap(labelBoxes[0], labelBoxes[1]),
        `the handles' names do not overlap (${JSON.stringify(labelBoxes)})`);
  const v3 = await versionOf(page);
  await page.locator('#undo').click();
  await page.waitForFunction((v) => window.torvaneDesigner.state.version > v, v3);
  await page.waitForFunction(() => document.querySelector('.handle[data-name="rear"]').hidden);

  // Controls: sliders over useful ranges, whole numbers without decimals, labels whole.
  const sliderKind = (name) => page.locator(`.control[data-name="${name}"] input[type="range"]`).getAttribute('data-scale');
  for (const [name, kind] of [['size', 'log'], ['intensity', 'log'], ['start', 'symlog'], ['shots', 'log'], ['opacity', 'linear'],
                              ['positionX', 'linear']])
    check((await sliderKind(name)) === kind, `the ${name} slider is ${kind} (${await sliderKind(name)})`);
  const shotCount = page.locator('.control[data-name="shots"] input[type="number"]');
  check((await shotCount.inputValue()) === '10' && (await shotCount.getAttribute('step')) === '1',
        `Shot count steps by 1 and shows no decimals (${await shotCount.inputValue()})`);
  const clipped = await page.evaluate(() => [...document.querySelectorAll('#controls details[open] .control label.name')]
    .filter((l) => l.scrollWidth > l.clientWidth + 1 || l.scrollHeight > l.clientHeight + 1).map((l) => l.textContent));
  check(clipped.length === 0, `no control label is clipped (${clipped.join(', ')})`);

  // The numbers Torvane counts with step by 1 and show no decimals; a
  // fraction typed is still taken, and shown as the effect has it.
  const field = (name) => page.locator(`.control[data-name="${name}"] input[type="number"]`);
  for (const name of ['shots', 'jetCount', 'sparkCount', 'historyLayers', 'cpuWorkers', 'seed']) {
    const [value, step] = [await field(name).inputValue(), await field(name).getAttribute('step')];
    check(/^\d+$/.test(value) && step === '1', `${name} steps by 1 and shows no decimals (${value}, step ${step})`);
  }

  // Timing: Torvane's two timing groups are one section, in it the controls
  // of the current mode first and their twins under "Not used in this mode".
  const timingSection = () => page.evaluate(() => {
    const box = document.querySelector('.control[data-name="timing"]').closest('details');
    const rows = [...box.children].filter((e) => e.classList.contains('control') || e.classList.contains('unused'));
    const divider = rows.findIndex((e) => e.classList.contains('unused'));
    const used = rows.slice(0, divider).map((r) => r.dataset.name), unused = rows.slice(divider + 1).map((r) => r.dataset.name);
    const disabled = (names) => names.filter((n) => box.querySelector(`.control[data-name="${n}"]`).classList.contains('disabled'));
    return { section: box.dataset.section, groups: box.dataset.groups, title: box.querySelector('summary').textContent,
             used, unused, usedDisabled: disabled(used), unusedEnabled: unused.filter((n) => !disabled([n]).length),
             ownBoxes: document.querySelectorAll('details[data-name="timingGroup"], details[data-name="camera"]').length };
  });
  const selectIn = async (name, label) => {
    const v = await versionOf(page);
    await page.locator(`.control[data-name="${name}"] select`).selectOption({ label });
    await page.waitForFunction((n) => window.torvaneDesigner.state.version > n, v);
  };
  for (const [name, label, used, unused] of [
    ['timing', 'Repeated shots', ['timing', 'shots', 'timebase', 'flashMs', 'intervalMs'], ['duration', 'interval']],
    ['timebase', 'Legacy frames', ['timing', 'duration', 'interval', 'shots', 'timebase'], ['flashMs', 'intervalMs']],
  ]) {
    await selectIn(name, label);
    const t = await timingSection();
    const what = `${label}: used ${t.used.join(' ')}; not used ${t.unused.join(' ')}`;
    check(t.section === 'Timing' && t.title === 'Timing' && t.groups === 'timingGroup camera' && t.ownBoxes === 0,
          `the timing groups are one "Timing" section (${t.groups})`);
    check(used.every((n) => t.used.includes(n)) && unused.every((n) => t.unused.includes(n)), `in ${what}`);
    check(t.usedDisabled.length === 0 && t.unusedEnabled.length === 0,
          `the used are enabled, the others not (${t.usedDisabled} ${t.unusedEnabled})`);
  }
  // A fraction typed into a whole number is taken as typed, within the hard range.
  {
    const v = await versionOf(page);
    await field('shots').fill('12.5');
    await field('shots').press('Enter');
    await page.waitForFunction((n) => window.torvaneDesigner.state.version > n, v);
    await page.locator('#frame').focus();
    const shown = await field('shots').inputValue();
    check(control(await stateOf(page), 'shots').value === 12.5 && Number(shown) === 12.5,
          `a typed 12.5 is taken and shown as such (${shown})`);
  }
  for (let i = 0; i < 3; ++i) {
    const v = await versionOf(page);
    await page.locator('#undo').click();
    await page.waitForFunction((n) => window.torvaneDesigner.state.version > n, v);
  }
  check(control(await stateOf(page), 'timing').value === 0 && control(await stateOf(page), 'timebase').value === 1,
        'undo takes the timing edits back');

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
  // The bar, read every 20 ms while the render runs: the rows grow, then it is full.
  await page.evaluate(() => {
    const bar = document.getElementById('render-progress');
    window.barSeen = [];
    window.barWatch = setInterval(() => window.barSeen.push([bar.value, bar.max]), 20);
  });
  await page.locator('#render-start').click();
  await page.waitForFunction(() => document.getElementById('render-status').textContent.includes('2 of 2 frames written'),
                             null, { timeout: 120000 });
  const bar = await page.evaluate(() => ({ value: document.getElementById('render-progress').value,
                                           max: document.getElementById('render-progress').max }));
  check(bar.max === 2 * 540 && bar.value === bar.max, `the progress bar counts rows (${bar.value} of ${bar.max})`);
  const barSeen = await page.evaluate(() => { clearInterval(window.barWatch); return window.barSeen; });
  const rowsSeen = [...new Set(barSeen.filter(([, max]) => max === bar.max).map(([value]) => value))];
  check(rowsSeen.some((r) => r > 0 && r < bar.max) && rowsSeen.every((r, i) => i === 0 || r > rowsSeen[i - 1]),
        `while it renders the bar shows the rows done growing (${rowsSeen.join(', ')} of ${bar.max})`);
  check(existsSync(join(folder, 'shot.0001.exr')) && existsSync(join(folder, 'shot.0002.exr')),
        'Render writes the frames into the output folder');
  if (shots) await page.screenshot({ path: join(shots, 'designer_render.png') });
  await page.locator('#render-close').click();
  check(errors.length === 0, `no page errors, every page file served and no request to another address (${errors.join('; ')})`);
  designer.child.kill('SIGTERM');

  // The heaviest look in repeated shots, with built-in tracking and nothing
  // to track in: after a frame change the old picture is marked as waiting,
  // a small draft comes first, finer ones band by band after it, and an edit
  // cuts that work short for a new small draft. The refused tracking marks
  // the frames rendered on the frame slider.
  const heavy = await startDesigner(['--width', '640', '--height', '360', '--frames', '1-24', '--preset', 'Action / broad burst',
                                     '--set', 'timing=Repeated shots', '--set', 'tracking=1'], folder);
  running.push(heavy.child);
  const page3 = await browser.newPage({ viewport: { width: 1200, height: 700 } });
  page3.on('pageerror', (e) => errors.push(e.message));
  await page3.goto(heavy.url);
  await page3.waitForFunction(() => window.torvaneDesigner.pictures.length > 0, null, { timeout: 120000 });
  // The frame changes and the viewer is read in one task, before any answer can come.
  const waiting = await page3.evaluate(() => {
    const slider = document.getElementById('frame');
    slider.value = '12';
    slider.dispatchEvent(new Event('input'));
    slider.dispatchEvent(new Event('change'));
    return { dimmed: document.getElementById('viewport').classList.contains('waiting'),
             badge: document.getElementById('picture-badge').textContent };
  });
  check(waiting.dimmed && waiting.badge.startsWith('waiting for frame 12'), `the old picture is marked as waiting (${waiting.badge})`);
  await page3.waitForFunction(() => window.torvaneDesigner.pictures.some((p) => p.time === 12 && !p.complete),
                              null, { timeout: 300000 });
  const seen = await page3.evaluate(() => window.torvaneDesigner.pictures.filter((p) => p.time === 12));
  // Small, not a given scale: the page picks it by how fast this machine renders.
  check(seen[0].draft && seen[0].complete && seen[0].scale <= 1 / 4,
        `the first picture of frame 12 is a small whole draft (scale ${seen[0].scale})`);
  check(seen.every((p, i) => i === 0 || p.scale >= seen[i - 1].scale), 'then finer pictures, never coarser');
  const banded = seen.find((p) => !p.complete);
  const badge = await page3.locator('#picture-badge').textContent();
  check(banded.bands > 1 && /of \d+ bands|rendering/.test(badge), `slow pictures come band by band, the badge says so (${badge})`);
  check(!(await page3.evaluate(() => document.getElementById('viewport').classList.contains('waiting'))), 'the waiting mark is gone');
  const vHeavy = await page3.evaluate(() => window.torvaneDesigner.state.version);
  const drafts = await page3.evaluate(() => window.torvaneDesigner.draftLatencies.length);
  await page3.evaluate(() => window.torvaneDesigner.edit({ op: 'set', name: 'intensity', value: 2 }, false));
  await page3.waitForFunction((n) => window.torvaneDesigner.draftLatencies.length > n, drafts, { timeout: 120000 });
  const afterEdit = await page3.evaluate((v) => window.torvaneDesigner.pictures.filter((p) => p.version > v), vHeavy);
  check(afterEdit.length > 0 && afterEdit[0].scale < 1 && afterEdit[0].draft,
        `an edit cuts the refinement short for a new small draft (scale ${afterEdit[0]?.scale})`);
  // A scrub across the burst: pictures keep coming along the way (each
  // one's first small draft is let through), the last of the frame it stops at.
  const scrubFrom = await page3.evaluate(() => window.torvaneDesigner.pictures.length);
  for (let t = 13; t <= 20; ++t) {
    await page3.evaluate((f) => {
      const slider = document.getElementById('frame');
      slider.value = String(f);
      slider.dispatchEvent(new Event('input'));
    }, t);
    await page3.waitForTimeout(20);
  }
  await page3.waitForFunction(() => window.torvaneDesigner.pictures.at(-1).time === 20, null, { timeout: 120000 });
  const scrubbed = await page3.evaluate((k) => window.torvaneDesigner.pictures.slice(k).map((p) => p.time), scrubFrom);
  check(new Set(scrubbed).size >= 2 && scrubbed.at(-1) === 20, `a scrub shows pictures along the way (frames ${[...new Set(scrubbed)]})`);
  // Back to a frame seen with these settings: its kept picture is on screen at once, before any request.
  await page3.waitForFunction(() => document.getElementById('picture-badge').dataset.state === 'done', null, { timeout: 120000 });
  const seenFrame = scrubbed.find((t) => t !== 20);
  const back = await page3.evaluate((f) => {
    const slider = document.getElementById('frame');
    slider.value = String(f);
    slider.dispatchEvent(new Event('input'));
    return { picture: window.torvaneDesigner.pictures.at(-1),
             waiting: document.getElementById('viewport').classList.contains('waiting') };
  }, seenFrame);
  check(back.picture.time === seenFrame && !back.waiting,
        `a frame seen before shows its kept picture at once (${back.picture.time} for ${seenFrame})`);
  await page3.waitForFunction(() => document.querySelectorAll('#warning-marks span').length >= 2, null, { timeout: 60000 });
  const marks = await page3.evaluate(() => [...document.querySelectorAll('#warning-marks span')].map((m) => [Number(m.dataset.time), m.title]));
  check(marks.some(([t, title]) => t === 12 && title.includes('tracking not accepted on frame 12')) && marks.some(([t]) => t === 1),
        `frames whose tracking was not accepted are marked on the frame slider (${marks.map((m) => m[0])})`);
  await page3.close();
  heavy.child.kill('SIGTERM');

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
