// torvane-designer left running under two pages that edit and scrub: Debian's
// chromium through playwright-core, as the browser test drives it. Each page
// in turn drags a slider, scrubs the frame slider and undoes now and then.
// The server's memory (VmRSS) and open files (/proc/PID/fd) are taken once
// the pages are warm, half-way and at the end; both must stay flat (memory
// over the second half, while the server's threads still take their share
// early on), and both pages must have no errors.
//
//   node soak_test.mjs BUILD_DIR [SECONDS]      (25 s by default; 600 for the long form)
import { mkdtempSync, rmSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromiumPath, loadPlaywright, check, failures, startDesigner } from './harness.mjs';

const [build, secondsArg] = process.argv.slice(2);
const seconds = Number(process.env.TORVANE_SOAK_SECONDS || secondsArg || 25);
const playwright = await loadPlaywright();

function usage(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number((status.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm')) || [0, 0])[1]);
  return { rssMb: kb('VmRSS') / 1024, peakMb: kb('VmHWM') / 1024, files: readdirSync(`/proc/${pid}/fd`).length,
           threads: Number((status.match(/^Threads:\s+(\d+)/m) || [0, 0])[1]) };
}
const shown = (u) => `${u.rssMb.toFixed(1)} MB resident, ${u.files} open files, ${u.threads} threads`;

const folder = mkdtempSync(join(tmpdir(), 'torvane-designer-soak-'));
const { child, url } = await startDesigner(build, ['--plate', '--width', '640', '--height', '360', '--frames', '1-24'],
                                          folder);
const browser = await playwright.chromium.launch({ executablePath: chromiumPath, headless: true });
const errors = [];
let edits = 0, frames = 0;
try {
  const pages = [];
  for (let i = 0; i < 2; ++i) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('request', (r) => { if (r.url().includes('/api/edit')) ++edits; if (r.url().includes('/api/frame')) ++frames; });
    await page.goto(url);
    await page.waitForFunction(() => window.torvaneDesigner.lastFull, null, { timeout: 120000 });
    pages.push(page);
  }

  // One round of a page: a slider dragged to and fro, the frame slider
  // scrubbed, and now and then an undo.
  async function drag(page, selector, from, to, steps) {
    const box = await page.locator(selector).boundingBox();
    if (!box) return;
    await page.mouse.move(box.x + box.width * from, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * to, box.y + box.height / 2, { steps });
    await page.mouse.up();
  }
  const sliders = ['intensity', 'size', 'opacity'];
  let round = 0;
  async function play(page) {
    const name = sliders[round % sliders.length];
    const a = 0.1 + 0.2 * ((round * 7) % 5) / 4;
    await drag(page, `.control[data-name="${name}"] input[type="range"]`, a, a + 0.2, 6);
    await drag(page, '#frame', (round % 3) / 4, 1 - (round % 3) / 4, 8);
    if (round % 5 === 4) {
      await page.locator('#frame').focus();
      await page.keyboard.press('Control+z');
    }
    ++round;
  }

  // Warm: the server's threads each take their memory in the first seconds.
  const warm = Date.now() + Math.max(8, seconds / 10) * 1000;
  while (Date.now() < warm) await play(pages[round % 2]);
  const start = usage(child.pid);
  console.log(`start: ${shown(start)}`);
  const end = Date.now() + seconds * 1000;
  const every = Math.max(5, seconds / 10) * 1000;  // figures along the way
  let next = Date.now() + every;
  let middle = null;
  while (Date.now() < end) {
    await play(pages[round % 2]);
    if (!middle && Date.now() >= end - seconds * 500) middle = usage(child.pid);
    if (Date.now() >= next) {
      console.log(`${Math.round((Date.now() - end) / 1000 + seconds)} s: ${shown(usage(child.pid))}`);
      next += every;
    }
  }
  // The renders the last edits asked for come to rest.
  await new Promise((r) => setTimeout(r, 2000));
  const last = usage(child.pid);
  console.log(`end:   ${shown(last)}; peak ${last.peakMb.toFixed(1)} MB; ${edits} edits, ${frames} frames asked, ` +
              `${round} rounds in ${seconds} s`);
  check(child.exitCode === null, 'the server is still running');
  check(last.files <= start.files + 16, `open files stay flat (${start.files} -> ${last.files})`);
  // The request threads go on taking their share of memory for a while;
  // what must not grow is the second half. A sanitizer's own bookkeeping
  // (AddressSanitizer holds freed memory back) says nothing of ours.
  const flat = `memory stays flat (${start.rssMb.toFixed(1)} -> ${middle.rssMb.toFixed(1)} half-way -> ` +
               `${last.rssMb.toFixed(1)} MB)`;
  if (/lib[at]san/.test(readFileSync(`/proc/${child.pid}/maps`, 'utf8'))) console.log(`skip ${flat}: a sanitizer build`);
  else check(last.rssMb <= middle.rssMb * 1.1 + 24, flat);
  check(edits > 0 && frames > 0, 'the pages edited and fetched frames');
  check(errors.length === 0, `no page errors (${errors.join('; ')})`);
} finally {
  child.kill('SIGTERM');
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
}
if (failures.length) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
console.log('all checks passed');
