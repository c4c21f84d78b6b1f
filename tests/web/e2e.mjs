// The web page driven in Chromium as a person would, over http.server on
// 127.0.0.1: the title page stands at its cells; the picture fills the window
// at 4:3 with whole-factor enlargement, through resizes and pixel ratios;
// Space starts the candle, whose static parts equal the recorder's frame of
// the same number exactly, with a flame above; a key and a tap make it burn
// faster; Esc (the key or the control) ends the run with status 0; "Run
// again" brings a new title page; the program's keys are kept from the
// browser, the browser's are not; a page held up goes on without a burst of
// frames; no request leaves the page's folder and nothing is logged as an error.
// Usage: node e2e.mjs SITE_DIR RECORDER FONT_CPP WORK_DIR
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { HEIGHT, WIDTH, launch, readPicture, serve, waitState } from './harness.mjs';
import { readIndexedPng } from './png.mjs';

const [site, recorder, fontPath, work] = process.argv.slice(2);
if (!work) {
  console.error('usage: node e2e.mjs SITE_DIR RECORDER FONT_CPP WORK_DIR');
  process.exit(2);
}

class Failure extends Error {}
function check(ok, message) {
  if (!ok) throw new Failure(message);
}
const note = (message) => console.log(`e2e_web: ${message}`);

// The font as scripts/make-font wrote it: 256 glyphs of 14 rows.
function readFont(path) {
  const glyphs = [];
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    const m = /^\s*\{((?:0x[0-9A-F]{2},? ?){14})\},\s*\/\/\s*(\d+)/.exec(line);
    if (m) glyphs[Number(m[2])] = m[1].split(',').map((v) => parseInt(v, 16));
  }
  check(glyphs.filter(Boolean).length === 256, `${path}: not 256 glyphs`);
  return glyphs;
}

// The text screen of `lines` (light grey on black) as colour indices.
function textPicture(lines, glyphs) {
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

function compare(got, want, [x0, y0, x1, y1], what) {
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
function burnDepth(pixels) {
  for (let y = 60; y < 300; ++y) if (pixels[y * WIDTH + 305] === 12) return y - 69;
  return -1;
}

function record(frames, out) {
  const title = join(out, 'title.txt');
  const run = spawnSync(recorder, ['--frames', String(frames), '--title', title, '--out', out],
                        { encoding: 'utf8' });
  check(run.status === 0, `flackershow-record failed (${run.status}): ${run.stderr}`);
  const lines = readFileSync(title).toString('latin1').split('\n').slice(0, 25)
    .map((line) => Buffer.from(line, 'latin1'));
  check(lines.length === 25 && lines.every((l) => l.length === 80),
        `${title}: not 25 lines of 80 characters`);
  const png = readIndexedPng(join(out, `frame-${String(frames).padStart(6, '0')}.png`));
  check(png.width === WIDTH && png.height === HEIGHT, 'the recorded frame is not 640 x 350');
  return { lines, frame: png.pixels };
}

async function checkTitle(page, lines, glyphs) {
  const { pixels, state } = await readPicture(page);
  check(state === 'title', `state is ${state}, not title`);
  check(lines[0].toString('latin1', 32, 47) === '> FLACKERSHOW <',
        "the recorder's title page has no '> FLACKERSHOW <' at row 1, columns 33-47");
  compare(pixels, textPicture(lines, glyphs), [0, 0, WIDTH - 1, HEIGHT - 1], 'title page');
  let lit = 0;
  for (let y = 0; y < 14; ++y) for (let x = 256; x < 376; ++x) lit += pixels[y * WIDTH + x] === 7;
  check(lit > 100, 'the title is not lit in row 1, columns 33-47');
}

// The scene at frame n against the recorder's frame n: the holder, the
// candle top and the body exactly, and a flame above the wick.
function checkScene(pixels, frame) {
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

// Where the canvas stands and what it holds: the 4:3 area of the stage in
// CSS pixels, a backing store of whole multiples of 640 x 350, and in it the
// picture enlarged by nearest neighbour (readPicture checks that).
async function checkLayout(page, want) {
  // A resize reaches the page a moment after the window changes.
  const placed = (w) => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return Math.abs(box.width - w[2]) < 0.01 && Math.abs(box.height - w[3]) < 0.01;
  };
  await page.waitForFunction(placed, want.box, { timeout: 2000 }).catch(() => {});
  const got = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const box = screen.getBoundingClientRect();
    return { box: [box.left, box.top, box.width, box.height], store: [screen.width, screen.height] };
  });
  const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 0.01);
  check(near(got.box, want.box), `canvas at ${got.box} CSS pixels, not ${want.box}`);
  check(near(got.store, want.store), `canvas of ${got.store} pixels, not ${want.store}`);
  return (await readPicture(page)).pixels;
}

async function keyPrevented(page, key) {
  await page.evaluate(() => { window.lastKey = null; });
  await page.keyboard.press(key);
  await page.waitForFunction(() => window.lastKey !== null, null, { timeout: 2000 });
  return page.evaluate(() => window.lastKey);
}

async function waitFrames(page, n) {
  await page.waitForFunction((k) => window.flackershow.frames >= k, n, { timeout: 10000 });
}

async function waitDepth(page, what) {
  for (let i = 0; i < 40; ++i) {
    const { pixels } = await readPicture(page);
    if (burnDepth(pixels) >= 1) return;
    await page.waitForTimeout(50);
  }
  throw new Failure(`${what}: the candle did not burn faster`);
}

const glyphs = readFont(fontPath);
const server = await serve(site);
const browser = await launch();
let status = 0;
try {
  const context = await browser.newContext({ viewport: { width: 960, height: 752 }, hasTouch: true });
  const page = await context.newPage();
  const errors = [];
  const outside = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  page.on('request', (r) => { if (!r.url().startsWith(server.url)) outside.push(r.url()); });
  page.on('requestfailed', (r) => errors.push(`request failed: ${r.url()}`));
  page.on('response', (r) => { if (r.status() >= 400) errors.push(`HTTP ${r.status()}: ${r.url()}`); });
  await page.addInitScript(() => {
    window.states = [];
    window.addEventListener('flackershowstatechange', (e) => window.states.push(e.detail));
    // Read once the event has been through every listener.
    window.addEventListener('keydown', (e) => {
      setTimeout(() => { window.lastKey = [e.code, e.defaultPrevented]; });
    });
  });

  // The title page, and the picture on the canvas at three window shapes.
  await page.goto(server.url);
  await waitState(page, 'title');
  const reference = record(40, work);
  await checkTitle(page, reference.lines, glyphs);
  note('title page: the recorder\'s text screen, drawn in the 8 x 14 font, at its cells');
  const title = textPicture(reference.lines, glyphs);
  const whole = [0, 0, WIDTH - 1, HEIGHT - 1];
  compare(await checkLayout(page, { box: [0, 0, 960, 720], store: [640, 700] }), title, whole,
          'title page at 960 x 720');
  await page.setViewportSize({ width: 1000, height: 600 });
  compare(await checkLayout(page, { box: [121, 0, 757, 568], store: [640, 350] }), title, whole,
          'title page at 757 x 568');
  const sharp = await browser.newContext({ viewport: { width: 700, height: 557 },
                                          deviceScaleFactor: 2 });
  const hidpi = await sharp.newPage();
  await hidpi.goto(server.url);
  await waitState(hidpi, 'title');
  compare(await checkLayout(hidpi, { box: [0, 0, 700, 525], store: [1280, 1050] }), title, whole,
          'title page at 1400 x 1050 device pixels');
  await sharp.close();
  await page.setViewportSize({ width: 960, height: 752 });
  await checkLayout(page, { box: [0, 0, 960, 720], store: [640, 700] });
  note('the canvas fills the window at 4:3, enlarged by whole factors, at pixel ratios 1 and 2');

  // Space starts the candle; its picture is the recorder's of the same frame.
  check((await keyPrevented(page, 'Space'))[1] === true, 'Space was left to the browser');
  await waitState(page, 'running');
  await waitFrames(page, 20);
  const scene = await readPicture(page);
  check(scene.frames >= 20 && scene.frames <= 60, `frame ${scene.frames} read, not 20-60`);
  const recorded = scene.frames === 40 ? reference : record(scene.frames, join(work, 'again'));
  checkScene(scene.pixels, recorded.frame);
  note(`frame ${scene.frames}: holder, candle top and body as recorded, a flame above`);

  // The program's keys are kept from the browser, the browser's are not.
  for (const [key, kept] of [['F12', false], ['Shift', false], ['Control+KeyR', false],
                             ['Tab', true], ['ArrowDown', true], ['KeyA', true]]) {
    const seen = await keyPrevented(page, key);
    check(seen && seen[1] === kept, `${key}: default action ${kept ? 'not ' : ''}kept`);
  }
  await waitDepth(page, 'a key');
  note('keys: the program\'s kept from the browser, the browser\'s left to it; a key burns faster');

  // A page held up for 2 s (as a hidden tab's timers are) goes on from the
  // clock, without a burst of the frames it missed.
  const held = await page.evaluate(() => {
    const frames = window.flackershow.frames;
    const start = performance.now();
    while (performance.now() - start < 2000) {
      // the page's thread is busy
    }
    return frames;
  });
  await page.waitForTimeout(100);
  const before = await page.evaluate(() => window.flackershow.frames);
  await page.waitForTimeout(1000);
  const after = await page.evaluate(() => window.flackershow.frames);
  check(before - held <= 4, `${before - held} frames at once after the page was held up for 2 s`);
  check(after - before >= 14 && after - before <= 22,
        `${after - before} frames in the second after the page was held up`);
  note(`held up for 2 s: ${before - held} frame(s) at once, then ${after - before} in a second`);

  // Esc ends the run with status 0, and the page says so.
  await page.keyboard.press('Escape');
  await waitState(page, 'ended', 2000);
  const end = await page.evaluate(() => ({ exitStatus: window.flackershow.exitStatus,
                                           again: !document.getElementById('again').hidden }));
  check(end.exitStatus === 0, `exit status ${end.exitStatus} after Esc`);
  check(end.again, 'no "Run again" control at the end');
  const left = await readPicture(page);
  check(left.pixels.every((c) => c === 0), 'the screen is not blank after Esc');
  note('Esc: exitStatus 0, state "ended", a blank screen and "Run again"');

  // Run again: a new title page; a tap is Space there and a key while it burns.
  await page.click('#again');
  await waitState(page, 'title');
  await checkTitle(page, reference.lines, glyphs);
  await page.tap('#screen');
  await waitState(page, 'running');
  // Apart by more than a double click's interval, which would be fullscreen.
  await waitFrames(page, 15);
  check(burnDepth((await readPicture(page)).pixels) === 0, 'burnt before a key');
  await page.tap('#screen');
  await waitDepth(page, 'a tap');
  note('Run again: a new title page; a tap starts the candle, and makes it burn faster');

  // Fullscreen by the control and by a double click.
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 2000 });
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 2000 });
  await page.dblclick('#screen');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 2000 });
  await page.evaluate(() => document.exitFullscreen());
  note('fullscreen: the control and a double click');

  // The Esc control ends the run too.
  await page.click('#esc');
  await waitState(page, 'ended', 2000);
  check(await page.evaluate(() => window.flackershow.exitStatus) === 0, 'Esc control: status');
  const states = await page.evaluate(() => window.states.map((s) => s.state).join(' '));
  check(states === 'title running ended title running ended', `state changes: ${states}`);
  note(`the Esc control ends the run; state changes: ${states}`);

  check(outside.length === 0, `requests outside the page's folder: ${outside.join(', ')}`);
  check(errors.length === 0, errors.join('\n'));
  note('no request left the page\'s folder, no error logged');
  await context.close();
  note('passed');
} catch (e) {
  console.error(`e2e_web: FAIL: ${e instanceof Failure ? e.message : e.stack}`);
  status = 1;
} finally {
  await browser.close();
  await server.stop();
}
process.exit(status);
