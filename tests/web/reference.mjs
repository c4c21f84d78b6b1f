// What the web page's tests check the page against: the recorder's frames
// and title page, and the text screen drawn in the 8 x 14 font.
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { HEIGHT, WIDTH } from './harness.mjs';
import { readIndexedPng } from './png.mjs';

export class Failure extends Error {}
export function check(ok, message) {
  if (!ok) throw new Failure(message);
}

// The font as scripts/make-font wrote it: 256 glyphs of 14 rows.
export function readFont(path) {
  const glyphs = [];
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    const m = /^\s*\{((?:0x[0-9A-F]{2},? ?){14})\},\s*\/\/\s*(\d+)/.exec(line);
    if (m) glyphs[Number(m[2])] = m[1].split(',').map((v) => parseInt(v, 16));
  }
  check(glyphs.filter(Boolean).length === 256, `${path}: not 256 glyphs`);
  return glyphs;
}

// The text screen of `lines` (light grey on black) as colour indices.
export function textPicture(lines, glyphs) {
  const pixels = new Uint8Array(WIDTH * HEIGHT);
  lines.forEach((text, row) => {
    for (let column = 0; column < text.length; ++column) {
      const glyph = glyphs[text[column]];
      for (let line = 0; line < 14; ++line) {
        for (let x = 0; x < 8; ++x) {
          if (glyph[line] & (0x80 >> x)) pixels[(row * 14 + line) * WIDTH + column * 8 + x] = 7;
        }
      }
    }
  });
  return pixels;
}

export const WHOLE = [0, 0, WIDTH - 1, HEIGHT - 1];

// Checks that `got` equals `want` in the rectangle [x0, y0, x1, y1].
export function compare(got, want, [x0, y0, x1, y1], what) {
  let bad = 0;
  let first = null;
  for (let y = y0; y <= y1; ++y) {
    for (let x = x0; x <= x1; ++x) {
      if (got[y * WIDTH + x] !== want[y * WIDTH + x]) {
        ++bad;
        first ??= `(${x}, ${y}): ${got[y * WIDTH + x]} instead of ${want[y * WIDTH + x]}`;
      }
    }
  }
  check(bad === 0, `${what}: ${bad} pixels differ, the first at ${first}`);
}

// How far the candle has burnt down: its light red rim stands on row 69 at first.
export function burnDepth(pixels) {
  for (let y = 60; y < 300; ++y) if (pixels[y * WIDTH + 305] === 12) return y - 69;
  return -1;
}

// The recorder's run with its Space at tick 0 (its default): frame `frames`
// as colour indices, and the title page as 25 lines of 80 characters.
export function record(recorder, frames, out) {
  const title = join(out, 'title.txt');
  const run = spawnSync(recorder, ['--frames', String(frames), '--title', title, '--out', out],
                        { encoding: 'utf8' });
  check(run.status === 0, `flackershow-record failed (${run.status}): ${run.stderr}`);
  const lines = readFileSync(title).toString('latin1').split('\n').slice(0, 25)
    .map((line) => Buffer.from(line, 'latin1'));
  check(lines.length === 25 && lines.every((l) => l.length === 80),
        `${title}: not 25 lines of 80 characters`);
  check(lines[0].toString('latin1', 32, 47) === '> FLACKERSHOW <',
        "the recorder's title page has no '> FLACKERSHOW <' at row 1, columns 33-47");
  const png = readIndexedPng(join(out, `frame-${String(frames).padStart(6, '0')}.png`));
  check(png.width === WIDTH && png.height === HEIGHT, 'the recorded frame is not 640 x 350');
  return { lines, frame: png.pixels };
}

// The scene at frame n against the recorder's frame n: the holder, the
// candle top and the body exactly, and a flame above the wick.
export function checkScene(pixels, frame) {
  compare(pixels, frame, [185, 250, 414, 349], 'holder');
  compare(pixels, frame, [303, 67, 335, 73], 'candle top');
  compare(pixels, frame, [304, 74, 334, 249], 'candle body');
  const seen = new Set();
  for (let y = 35; y <= 66; ++y) {
    for (let x = 300; x <= 338; ++x) {
      const c = pixels[y * WIDTH + x];
      if ([14, 12, 1, 9].includes(c)) seen.add(c);
    }
  }
  check(seen.has(14) && seen.size >= 2, 'no flame above the candle');
}

// The browser's shortcuts the page must leave to the browser (each is
// modifiers and a key as the drivers name them), and keys it takes.
export const BROWSER_KEYS = [
  'Control+KeyF', 'Control+KeyP', 'Control+KeyS', 'Control+KeyD', 'Control+Minus',
  'Control+Equal', 'Control+KeyG', 'F3', 'F6', 'F7', 'Alt+KeyD', 'Control+KeyH', 'Control+KeyJ',
  'Control+KeyU', 'Control+KeyO', 'Control+KeyK', 'Control+KeyE', 'Control+KeyA',
  'Control+KeyC', 'Control+Shift+KeyK', 'F12', 'Control+KeyR', 'Shift',
];
export const PROGRAM_KEYS = ['KeyA', 'Shift+KeyA', 'ArrowDown', 'Digit7', 'Enter'];

// Presses `combo` ("Control+Shift+KeyK") on the keyboard of `page` (a
// playwright or a puppeteer page) and says whether the document of `frame`
// (the page itself, or one of its frames, whose keydown listener sets
// window.lastKey to [code, defaultPrevented] once every listener has seen it)
// kept the browser's default action from it.
export async function keyPrevented(page, combo, frame = page) {
  await frame.evaluate(() => { window.lastKey = null; });
  const keys = combo.split('+');
  for (const key of keys.slice(0, -1)) await page.keyboard.down(key);
  await page.keyboard.press(keys.at(-1));
  for (const key of keys.slice(0, -1).reverse()) await page.keyboard.up(key);
  for (let i = 0; i < 200; ++i) {
    const seen = await frame.evaluate(() => window.lastKey);
    if (seen) return seen[1];
    await new Promise((done) => { setTimeout(done, 10); });
  }
  throw new Failure(`${combo}: no keydown reached the page`);
}

// Waits until the page's state is `state`, asking it again and again (the
// page may load itself anew meanwhile; `page` needs only evaluate, as every
// driver has it); "failed" ends the wait at once, with what the page says.
export async function pollState(page, state, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const now = await page.evaluate(() => window.flackershow && window.flackershow.state)
      .catch(() => null);
    if (now === state) return;
    if (now === 'failed' && state !== 'failed') {
      const text = await page.evaluate(() => document.getElementById('failure').innerText);
      throw new Failure(`failed, not ${state}: ${text}`);
    }
    if (Date.now() > end) throw new Failure(`state ${now}, not ${state}, after ${timeout} ms`);
    await new Promise((done) => { setTimeout(done, 25); });
  }
}

// Runs the test `body`, then `cleanup`; reports a failure as NAME: FAIL and
// exits with 0 or 1.
export async function runTest(name, body, cleanup) {
  let status = 0;
  try {
    await body();
    console.log(`${name}: passed`);
  } catch (e) {
    console.error(`${name}: FAIL: ${e instanceof Failure ? e.message : e.stack}`);
    status = 1;
  } finally {
    await cleanup();
  }
  process.exit(status);
}

// Writes into `folder` a page of another site that embeds the page at `url`
// with the README's snippet, the candle above more of the page than the
// window holds, so that a key which scrolls would show.
export function writeEmbeddingPage(folder, url) {
  writeFileSync(join(folder, 'index.html'), `<!doctype html>
    <html lang="en"><title>A page with a candle</title><body style="margin:0">
    <iframe src="${url}?no-title" title="A burning candle"
            allow="fullscreen" style="width: 100%; aspect-ratio: 4 / 3; border: 0"></iframe>
    <div style="height: 3000px">More of the page</div></body></html>`);
}
