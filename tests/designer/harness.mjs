// What the designer's browser tests share: playwright-core and Debian's
// chromium (exit status 77, a skip, without them), checks that print as
// they go, and torvane-designer started on a free port.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

export const chromiumPath = process.env.TORVANE_CHROMIUM || '/usr/bin/chromium';

export async function loadPlaywright() {
  let playwright;
  try {
    playwright = await import('playwright-core');
  } catch (e) {
    console.log('SKIP: playwright-core is not installed (npm ci in tests/designer)');
    process.exit(77);
  }
  if (!existsSync(chromiumPath)) {
    console.log(`SKIP: no chromium at ${chromiumPath} (Debian package chromium)`);
    process.exit(77);
  }
  return playwright;
}

export const failures = [];
export function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

// Starts BUILD/torvane-designer and answers its address once it prints it.
export function startDesigner(build, args, folder) {
  const child = spawn(join(build, 'torvane-designer'), [...args, '--output-folder', folder],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (m) resolve({ child, url: m[0] });
    });
    child.on('exit', (code) => reject(new Error(`torvane-designer exited with ${code}`)));
  });
}
