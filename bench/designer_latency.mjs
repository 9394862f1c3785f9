// From an edit to its draft frame on screen in torvane-designer's page, at
// 1920 x 1080 (drafts at render scale 0.5), in Debian's chromium through
// playwright-core: the time from the edit leaving the page to the draft
// frame drawn on the canvas, and the same through the HTTP interface alone
// (the edit posted, the draft fetched). Prints medians and the 90th percentile.
//
//   node bench/designer_latency.mjs [--threads N] [--edits N] [--build DIR]
//
// Needs a build (build/torvane-designer) and tests/designer's npm packages
// (scripts/test installs them). Only figures measured on an idle machine
// compare.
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
const edits = Number(option('--edits', '20'));
const build = option('--build', join(root, 'build'));
const require = createRequire(join(root, 'tests/designer/package.json'));
const { chromium } = require('playwright-core');

const folder = mkdtempSync(join(tmpdir(), 'torvane-designer-bench-'));
const child = spawn(join(build, 'torvane-designer'),
                    ['--plate', '--width', '1920', '--height', '1080', '--threads', threads, '--output-folder', folder],
                    { stdio: ['ignore', 'pipe', 'ignore'] });
const url = await new Promise((resolve, reject) => {
  let out = '';
  child.stdout.on('data', (d) => { out += d; const m = out.match(/http:\S+token=[0-9a-f]+/); if (m) resolve(m[0]); });
  child.on('exit', (code) => reject(new Error(`torvane-designer exited with ${code}`)));
});
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(0)} ms, 90th percentile ${s[Math.floor(s.length * 0.9)].toFixed(0)} ms`;
};

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
try {
  const page = await browser.newPage({ viewport: { width: 1600, height: 900 } });
  await page.goto(url);
  await page.waitForFunction(() => window.torvaneDesigner.lastFull, null, { timeout: 300000 });
  const onScreen = [];
  for (let i = 0; i < edits; ++i) {
    const n = await page.evaluate(() => window.torvaneDesigner.draftLatencies.length);
    // A slider and the muzzle handle in turn, as a drag sends them.
    const body = i % 2 ? { op: 'set', name: 'intensity', value: 1 + (i % 7) * 0.1, gesture: 'bench-a' }
                       : { op: 'set', name: 'center', value: [900 + i * 3, 520 + i], gesture: 'bench-b' };
    await page.evaluate((b) => window.torvaneDesigner.edit(b, true), body);
    await page.waitForFunction((k) => window.torvaneDesigner.draftLatencies.length > k, n, { timeout: 60000 });
    onScreen.push(await page.evaluate(() => window.torvaneDesigner.draftLatencies.at(-1)));
  }
  await page.close();

  const token = new URL(url).searchParams.get('token');
  const headers = { 'X-Torvane-Token': token, 'Content-Type': 'application/json' };
  const base = new URL(url).origin;
  const http = [], render = [];
  for (let i = 0; i < edits; ++i) {
    const started = performance.now();
    await fetch(`${base}/api/edit`, { method: 'POST', headers,
      body: JSON.stringify({ op: 'set', name: 'intensity', value: 1 + (i % 7) * 0.1 + 0.05, time: 1 }) });
    const frame = await fetch(`${base}/api/frame?time=1&quality=draft&format=half&viewer=bench`, { headers });
    await frame.arrayBuffer();
    http.push(performance.now() - started);
    render.push(Number(frame.headers.get('X-Torvane-Render-Seconds')) * 1000);
  }
  console.log(`torvane-designer at 1920x1080, drafts at 960x540, ${threads === '0' ? 'all' : threads} CPU(s):`);
  console.log(`  edit to draft frame on screen: ${stats(onScreen)} (${edits} edits)`);
  console.log(`  edit to draft frame over HTTP: ${stats(http)}`);
  console.log(`  of which the effect's render:  ${stats(render)}`);
} finally {
  await browser.close();
  child.kill('SIGTERM');
  rmSync(folder, { recursive: true, force: true });
}
