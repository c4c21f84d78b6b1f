// What the web page's test and benchmark share: the page served on 127.0.0.1
// by hosts/web/serve.py (what `make serve` runs), Debian's Chromium
// driven headless by playwright-core, and the page's picture read back.
import { spawn, execFileSync } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import { delimiter, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const WIDTH = 640;
export const HEIGHT = 350;
export const PALETTE = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];

// The first executable called `name` on PATH, or null.
export function onPath(name) {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    if (!dir) continue;
    const candidate = join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return null;
}

// Serves `site` on 127.0.0.1 at a free port (serve.py's `options`, if any);
// resolves to { url, stop }.
export function serve(site, options = []) {
  return new Promise((resolve, reject) => {
    const script = join(dirname(fileURLToPath(import.meta.url)), '../../hosts/web/serve.py');
    const server = spawn('python3', [script, ...options, site], { stdio: ['ignore', 'pipe', 'pipe'] });
    // However the test ends, the server ends with it.
    const orphan = () => server.kill();
    process.once('exit', orphan);
    let output = '';
    const timer = setTimeout(() => {
      server.kill();
      reject(new Error(`serve.py did not start: ${output}`));
    }, 10000);
    server.stdout.on('data', (chunk) => {
      output += chunk;
      const m = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(output);
      if (m) {
        clearTimeout(timer);
        resolve({
          url: m[1],
          stop: () => new Promise((done) => {
            process.off('exit', orphan);
            if (server.exitCode !== null) return done();
            server.once('exit', done);
            server.kill();
          }),
        });
      }
    });
    server.stderr.on('data', (chunk) => { output += chunk; });
    server.on('error', reject);
  });
}

function chromiumArgs() {
  const args = ['--headless', '--disable-gpu', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--no-first-run'];
  // Chromium's sandbox cannot start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

// Debian's Chromium, headless, with nothing of its own going to the network.
export async function launch(executable = onPath('chromium')) {
  return chromium.launch({ executablePath: executable, args: chromiumArgs() });
}

// The same with a profile of its own in `profile` (a browser context that
// is not off the record, as installing a web app needs), and `options` for
// the context.
export async function launchProfile(profile, options) {
  return chromium.launchPersistentContext(profile, {
    executablePath: onPath('chromium'), args: chromiumArgs(), ...options });
}

// The ids of the processes of the browser started as `pid`, itself included.
export function processTree(pid) {
  const out = execFileSync('ps', ['-e', '-o', 'pid=,ppid='], { encoding: 'utf8' });
  const children = new Map();
  for (const line of out.trim().split('\n')) {
    const [p, pp] = line.trim().split(/\s+/).map(Number);
    if (!children.has(pp)) children.set(pp, []);
    children.get(pp).push(p);
  }
  const all = [];
  const todo = [pid];
  while (todo.length) {
    const p = todo.pop();
    all.push(p);
    todo.push(...(children.get(p) || []));
  }
  return all;
}

// Waits until window.flackershow.state is `state`.
export async function waitState(page, state, timeout = 5000) {
  await page.waitForFunction((s) => window.flackershow && window.flackershow.state === s, state,
                             { timeout, polling: 10 });
}

// The page's 640 x 350 picture as colour indices, read back from the canvas
// (which holds it enlarged by whole factors: every block of fx x fy canvas
// pixels must be one colour of the palette), with the frame number on the
// screen at that moment (read in one go, so the two belong together).
export async function readPicture(page) {
  const result = await page.evaluate(([palette, width, height]) => {
    const canvas = document.getElementById('screen');
    const fx = canvas.width / width;
    const fy = canvas.height / height;
    if (!Number.isInteger(fx) || !Number.isInteger(fy)) {
      return { error: `the canvas is ${canvas.width} x ${canvas.height}, not whole multiples` };
    }
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const index = new Map(palette.map((c, i) => [c, i]));
    const digits = [];
    for (let y = 0; y < canvas.height; ++y) {
      for (let x = 0; x < canvas.width; ++x) {
        const i = 4 * (y * canvas.width + x);
        const j = 4 * (y - (y % fy)) * canvas.width + 4 * (x - (x % fx));
        const rgba = data.slice(i, i + 4).join(', ');
        if (rgba !== data.slice(j, j + 4).join(', ')) {
          return { error: `canvas pixel (${x}, ${y}) differs from its block's: not the ` +
                          `picture enlarged by ${fx} x ${fy}` };
        }
        if (x % fx || y % fy) continue;
        const found = index.get((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
        if (found === undefined || data[i + 3] !== 255) {
          return { error: `picture pixel (${x / fx}, ${y / fy}) is rgba(${rgba}), ` +
                          'not a palette colour' };
        }
        digits.push(found.toString(16));
      }
    }
    return { frames: window.flackershow.frames, state: window.flackershow.state,
             digits: digits.join('') };
  }, [PALETTE, WIDTH, HEIGHT]);
  if (result.error) throw new Error(result.error);
  const pixels = Uint8Array.from(result.digits, (d) => parseInt(d, 16));
  return { frames: result.frames, state: result.state, pixels };
}
