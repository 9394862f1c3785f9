// From an edit, and from a frame change, to the first changed picture on
// screen in torvane-designer's page, at 1920 x 1080, in Debian's chromium
// through playwright-core, for the default look and the heaviest preset
// ("Action / broad burst" in "Repeated shots"). The page's first picture is
// the small draft its ladder picks to fit a few tens of milliseconds of
// render; finer ones and the exact frame follow. Prints medians and the 90th
// percentile, with the scale of the first pictures and the effect's own
// render time of them.
//
//   node bench/designer_latency.mjs [--threads N] [--edits N] [--look default|heavy|both] [--build DIR]
//
// Needs a build (build/torvane-designer) and tests/designer's npm packages
// (scripts/test installs them). Restrict the CPUs with taskset as well as
// --threads to measure a smaller machine. Only figures of one sitting compare.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const option = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
const threads = option('--threads', '0');
const count = Number(option('--edits', '20'));
const build = option('--build', join(root, 'build'));
const which = option('--look', 'both');
const require = createRequire(join(root, 'tests/designer/package.json'));
const { chromium } = require('playwright-core');

const looks = {
  default: [],
  heavy: ['--preset', 'Action / broad burst', '--set', 'timing=Repeated shots'],
};
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(0)} ms, 90th percentile ${s[Math.floor(s.length * 0.9)].toFixed(0)} ms`;
};
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function measure(browser, name) {
  const folder = mkdtempSync(join(tmpdir(), 'torvane-designer-bench-'));
  const child = spawn(join(build, 'torvane-designer'),
                      ['--plate', '--width', '1920', '--height', '1080', '--frames', '1-48', '--threads', threads,
                       ...looks[name], '--output-folder', folder],
                      { stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    const url = await new Promise((resolve, reject) => {
      let out = '';
      child.stdout.on('data', (d) => { out += d; const m = out.match(/http:\S+token=[0-9a-f]+/); if (m) resolve(m[0]); });
      child.on('exit', (code) => reject(new Error(`torvane-designer exited with ${code}`)));
    });
    const page = await browser.newPage({ viewport: { width: 1600, height: 900 } });
    await page.goto(url);
    await page.waitForFunction(() => window.torvaneDesigner.pictures.length > 0, null, { timeout: 300000 });
    const firstOf = (v, t) => page.evaluate(([v, t]) =>
      window.torvaneDesigner.pictures.find((p) => p.version >= v && p.time === t), [v, t]);

    // Frame changes, as a click on the frame slider sends them: every frame
    // new to the page (none in its cache), the burst's frames first.
    const frames = [];
    for (let i = 0; i < count; ++i) frames.push(2 + ((i * 7) % 23));
    const changed = [], changedScale = [], changedRender = [];
    for (const f of frames) {
      const n = await page.evaluate(() => window.torvaneDesigner.frameLatencies.length);
      await page.evaluate((t) => {
        const slider = document.getElementById('frame');
        slider.value = String(t);
        slider.dispatchEvent(new Event('change'));
      }, f);
      await page.waitForFunction((k) => window.torvaneDesigner.frameLatencies.length > k, n, { timeout: 120000 })
        .catch(async (e) => {
          // What the viewer was doing when no picture came.
          const badge = await page.evaluate(() => document.getElementById('picture-badge').textContent);
          throw new Error(`no picture of frame ${f} (the viewer says "${badge}"): ${e.message}`);
        });
      changed.push(await page.evaluate(() => window.torvaneDesigner.frameLatencies.at(-1)));
      const v = await page.evaluate(() => window.torvaneDesigner.state.version);
      const p = await firstOf(v, f);
      changedScale.push(p.scale);
      changedRender.push(p.seconds * 1000);
    }

    // Edits at the burst's dearest frame: a slider and the muzzle handle in turn, as a drag sends them.
    const editFrame = 24;
    await page.evaluate((t) => {
      const slider = document.getElementById('frame');
      slider.value = String(t);
      slider.dispatchEvent(new Event('change'));
    }, editFrame);
    await page.waitForFunction((t) => window.torvaneDesigner.pictures.at(-1)?.time === t, editFrame, { timeout: 120000 });
    const edited = [], editedScale = [], editedRender = [];
    for (let i = 0; i < count; ++i) {
      const n = await page.evaluate(() => window.torvaneDesigner.draftLatencies.length);
      const v = await page.evaluate(() => window.torvaneDesigner.state.version);
      const body = i % 2 ? { op: 'set', name: 'intensity', value: 1 + (i % 7) * 0.1, gesture: 'bench-a' }
                         : { op: 'set', name: 'center', value: [900 + i * 3, 520 + i], gesture: 'bench-b' };
      await page.evaluate((b) => window.torvaneDesigner.edit(b, true), body);
      await page.waitForFunction((k) => window.torvaneDesigner.draftLatencies.length > k, n, { timeout: 120000 });
      edited.push(await page.evaluate(() => window.torvaneDesigner.draftLatencies.at(-1)));
      const p = await firstOf(v + 1, editFrame);
      if (p) { editedScale.push(p.scale); editedRender.push(p.seconds * 1000); }
    }
    await page.close();
    const scale = (xs) => (xs.length ? `1/${Math.round(1 / median(xs))}` : '?');
    console.log(`${name} look, 1920x1080, ${threads === '0' ? 'all' : threads} CPU(s):`);
    console.log(`  edit to first picture on screen:         ${stats(edited)} (${count} edits; first picture at ${scale(editedScale)}, its render ${median(editedRender).toFixed(0)} ms)`);
    console.log(`  frame change to first picture on screen: ${stats(changed)} (${count} changes; first picture at ${scale(changedScale)}, its render ${median(changedRender).toFixed(0)} ms)`);
  } finally {
    child.kill('SIGTERM');
    rmSync(folder, { recursive: true, force: true });
  }
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
try {
  for (const name of which === 'both' ? ['default', 'heavy'] : [which]) await measure(browser, name);
} finally {
  await browser.close();
}
