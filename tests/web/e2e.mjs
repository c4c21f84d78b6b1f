// The web page driven in Chromium as a person would, over http.server on
// 127.0.0.1: the title page stands at its cells; the picture fills the window
// at 4:3 with whole-factor enlargement, through resizes and pixel ratios;
// Space starts the candle, whose static parts equal the recorder's frame of
// the same number exactly, with a flame above; the browser's shortcuts stay
// the browser's and leave the candle alone, the program's keys make it burn
// faster; Tab moves the focus with a ring to see, and Space and Enter work the
// control it is on; each state shows only the controls that act in it, with
// tooltips that follow; the title page's words are in the accessibility tree
// in reading order while it shows, each state is announced; Esc (the key or the control) ends the run with status
// 0; "Run again" brings a new title page; a page held up goes on without a
// burst of frames; with ?no-title the candle burns at once, frame for frame
// the recorder's, the title page never shown; nothing moves as the page
// loads; no request leaves the page's folder and nothing is logged as an error.
// Usage: node e2e.mjs SITE_DIR RECORDER FONT_CPP WORK_DIR
import { join } from 'node:path';

import { WIDTH, launch, readPicture, serve, waitState } from './harness.mjs';
import {
  BROWSER_KEYS, Failure, PROGRAM_KEYS, WHOLE, burnDepth, check, checkScene, compare, keyPrevented,
  readFont, record, runTest, textPicture,
} from './reference.mjs';

const [site, recorder, fontPath, work] = process.argv.slice(2);
if (!work) {
  console.error('usage: node e2e.mjs SITE_DIR RECORDER FONT_CPP WORK_DIR');
  process.exit(2);
}
const note = (message) => console.log(`e2e_web: ${message}`);

async function checkTitle(page, lines, glyphs) {
  const { pixels, state } = await readPicture(page);
  check(state === 'title', `state is ${state}, not title`);
  compare(pixels, textPicture(lines, glyphs), WHOLE, 'title page');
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


// The controls shown, each with its label, tooltip and size.
function controls(page) {
  return page.evaluate(() => [...document.querySelectorAll('#controls button')]
    .filter((b) => !b.hidden).map((b) => {
      const box = b.getBoundingClientRect();
      return { id: b.id, text: b.textContent, title: b.title, w: box.width, h: box.height };
    }));
}

async function checkControls(page, ids, what) {
  const shown = await controls(page);
  check(shown.map((c) => c.id).join(' ') === ids, `${what}: controls ${shown.map((c) => c.id)}, ` +
        `not ${ids}`);
  for (const c of shown) {
    check(c.w >= 24 && c.h >= 24, `${what}: control ${c.id} is ${c.w} x ${c.h} CSS px`);
  }
  return shown;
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
await runTest('e2e_web', async () => {
  const context = await browser.newContext({ viewport: { width: 960, height: 752 } });
  const page = await context.newPage();
  const errors = [];
  const outside = [];
  context.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  context.on('weberror', (e) => errors.push(`page error: ${e.error().message}`));
  context.on('request', (r) => { if (!r.url().startsWith(server.url)) outside.push(r.url()); });
  context.on('requestfailed', (r) => errors.push(`request failed: ${r.url()}`));
  context.on('response', (r) => { if (r.status() >= 400) errors.push(`HTTP ${r.status()}: ${r.url()}`); });
  await context.addInitScript(() => {
    window.states = [];
    window.addEventListener('flackershowstatechange', (e) => window.states.push(e.detail));
    // Read once the event has been through every listener.
    window.addEventListener('keydown', (e) => {
      setTimeout(() => { window.lastKey = [e.code, e.defaultPrevented]; });
    });
    window.shift = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.shift += entry.value;
    }).observe({ type: 'layout-shift', buffered: true });
  });

  // The title page, and the picture on the canvas at three window shapes.
  await page.goto(server.url);
  await waitState(page, 'title');
  const reference = record(recorder, 40, work);
  await checkTitle(page, reference.lines, glyphs);
  note('title page: the recorder\'s text screen, drawn in the 8 x 14 font, at its cells');
  // Its words for a screen reader, line after line, and the state said.
  const words = reference.lines.map((l) => l.toString('latin1').replace(/\s+/g, ' ').trim())
    .filter((l) => /[A-Za-z0-9]/.test(l));
  const tree = await page.locator('body').ariaSnapshot();
  let at = 0;
  for (const line of words) {
    const found = tree.indexOf(line, at);
    check(found >= 0, `the accessibility tree lacks "${line}" after what came before:\n${tree}`);
    at = found + line.length;
  }
  const said = async () => page.evaluate(() => document.getElementById('announce').textContent);
  check(/title page/.test(await said()), `on the title page the live region says "${await said()}"`);
  note(`the title page's ${words.length} lines of words in the accessibility tree, in order`);
  const title = textPicture(reference.lines, glyphs);
  compare(await checkLayout(page, { box: [0, 0, 960, 720], store: [640, 700] }), title, WHOLE,
          'title page at 960 x 720');
  const loaded = await page.evaluate(() => ({
    shift: window.shift,
    description: document.querySelector('meta[name="description"]')?.content ?? '',
  }));
  check(loaded.shift === 0, `the layout shifted by ${loaded.shift} while the page loaded`);
  check(loaded.description.length > 40, 'no meta description');
  await page.setViewportSize({ width: 1000, height: 700 });
  compare(await checkLayout(page, { box: [54, 0, 891, 668], store: [640, 350] }), title, WHOLE,
          'title page at 891 x 668');
  const sharp = await browser.newContext({ viewport: { width: 700, height: 557 },
                                          deviceScaleFactor: 2 });
  const hidpi = await sharp.newPage();
  await hidpi.goto(server.url);
  await waitState(hidpi, 'title');
  compare(await checkLayout(hidpi, { box: [0, 0, 700, 525], store: [1280, 1050] }), title, WHOLE,
          'title page at 1400 x 1050 device pixels');
  await sharp.close();
  await page.setViewportSize({ width: 960, height: 752 });
  await checkLayout(page, { box: [0, 0, 960, 720], store: [640, 700] });
  note('the canvas fills the window at 4:3, enlarged by whole factors, at pixel ratios 1 and 2; ' +
       'no layout shift, a meta description');

  // The title page acts only on Space: no Esc control there.
  const onTitle = await checkControls(page, 'fullscreen', 'title page');
  check(onTitle[0].title.startsWith('Full screen'), `fullscreen tooltip "${onTitle[0].title}"`);
  for (const combo of BROWSER_KEYS) {
    check(!(await keyPrevented(page, combo)), `${combo} on the title page: taken from the browser`);
  }
  check(await page.evaluate(() => window.flackershow.state) === 'title', 'a shortcut left the title');

  // Space starts the candle; its picture is the recorder's of the same frame.
  check(await keyPrevented(page, 'Space'), 'Space was left to the browser');
  await waitState(page, 'running');
  await waitFrames(page, 20);
  const scene = await readPicture(page);
  check(scene.frames >= 20 && scene.frames <= 60, `frame ${scene.frames} read, not 20-60`);
  const recorded = scene.frames === 40 ? reference
    : record(recorder, scene.frames, join(work, 'again'));
  checkScene(scene.pixels, recorded.frame);
  const burningTree = await page.locator('body').ariaSnapshot();
  check(!burningTree.includes('FLACKERSHOW'), `the title page's words stay:\n${burningTree}`);
  check(/candle burns/.test(await said()), `while it burns the live region says "${await said()}"`);
  note(`frame ${scene.frames}: holder, candle top and body as recorded, a flame above`);
  await checkControls(page, 'esc fullscreen', 'running');

  // The browser's shortcuts are the browser's and leave the candle alone; the
  // program's keys are kept from the browser and make it burn faster.
  for (const combo of BROWSER_KEYS) {
    check(!(await keyPrevented(page, combo)), `${combo}: taken from the browser`);
  }
  await page.waitForTimeout(700);
  check(burnDepth((await readPicture(page)).pixels) === 0, 'a browser shortcut made it burn');
  for (const combo of PROGRAM_KEYS) {
    check(await keyPrevented(page, combo), `${combo}: left to the browser`);
  }
  await waitDepth(page, 'a key');
  note(`keys: ${BROWSER_KEYS.length} shortcuts left to the browser, the candle untouched; ` +
       'the program\'s keys kept and burning faster');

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

  // Tab moves the focus to the controls, with a ring to see; Enter there is
  // the control's: the Esc control ends the run with status 0.
  await page.focus('#screen');
  check(!(await keyPrevented(page, 'Tab')), 'Tab was taken from the browser');
  const focused = await page.evaluate(() => {
    const el = document.activeElement;
    const style = getComputedStyle(el);
    return { id: el.id, ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1 };
  });
  check(focused.id === 'esc' && focused.ring, `Tab: focus on "${focused.id}", ring ${focused.ring}`);
  await page.keyboard.press('Enter');
  await waitState(page, 'ended', 2000);
  const end = await page.evaluate(() => ({ exitStatus: window.flackershow.exitStatus,
                                           focus: document.activeElement.id }));
  check(end.exitStatus === 0, `exit status ${end.exitStatus} after Esc`);
  check(end.focus === 'again', `focus on "${end.focus}" at the end, not "Run again"`);
  await checkControls(page, 'again fullscreen', 'ended');
  check(await said() === 'The run has ended.', `at the end the live region says "${await said()}"`);
  const left = await readPicture(page);
  check(left.pixels.every((c) => c === 0), 'the screen is not blank after Esc');
  note('Tab reaches the controls with a focus ring; Enter on Esc: exitStatus 0, state "ended", ' +
       'a blank screen and "Run again" focused');

  // Run again by Space on its control: a new title page; then the Esc key.
  await page.keyboard.press('Space');
  await waitState(page, 'title');
  await checkTitle(page, reference.lines, glyphs);
  await page.keyboard.press('Space');
  await waitState(page, 'running');
  await page.keyboard.press('Escape');
  await waitState(page, 'ended', 2000);

  // Fullscreen by the control and by Alt+Enter; its label and tooltip follow.
  await page.click('#again');
  await waitState(page, 'title');
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 2000 });
  // The label follows on the fullscreenchange event, which may come a moment
  // after fullscreenElement is set.
  await page.waitForFunction(
      () => document.getElementById('fullscreen').textContent.trim() === 'Leave full screen', null,
      { timeout: 2000 }).catch(() => {});
  const full = (await controls(page)).find((c) => c.id === 'fullscreen');
  check(full.text === 'Leave full screen' && full.title.startsWith('Leave full screen'),
        `in full screen the control says "${full.text}" ("${full.title}")`);
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 2000 });
  // A double click is two taps (Space, then a key), never full screen;
  // Alt+Enter is.
  await page.dblclick('#screen');
  await waitState(page, 'running');
  await page.waitForTimeout(300);
  check(await page.evaluate(() => document.fullscreenElement === null),
        'a double click on the picture went full screen');
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 2000 });
  await page.evaluate(() => document.exitFullscreen());
  note('fullscreen: the control and Alt+Enter, not a double click; the control\'s label and ' +
       'tooltip following');
  await page.click('#esc');
  await waitState(page, 'ended', 2000);
  const states = await page.evaluate(() => window.states.map((s) => s.state).join(' '));
  check(states === 'title running ended title running ended title running ended',
        `state changes: ${states}`);
  note(`state changes: ${states}`);

  // ?no-title: the candle at once, the recorder's frames of a run whose Space
  // came at tick 0, and the title page never on the canvas.
  const lit = title.findIndex((c) => c === 7);
  const burning = await context.newPage();
  await burning.addInitScript(([x, y]) => {
    window.titleShown = false;
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      put.apply(this, args);
      const fx = this.canvas.width / 640;
      const fy = this.canvas.height / 350;
      const [r, g, b] = this.getImageData(x * fx, y * fy, 1, 1).data;
      if (r === 0xaa && g === 0xaa && b === 0xaa) window.titleShown = true;
    };
  }, [lit % WIDTH, Math.floor(lit / WIDTH)]);
  await burning.goto(`${server.url}?no-title`);
  await waitState(burning, 'running');
  await waitFrames(burning, 20);
  const first = await readPicture(burning);
  const frame = record(recorder, first.frames, join(work, 'burning')).frame;
  compare(first.pixels, frame, WHOLE, `?no-title, frame ${first.frames}`);
  const seen = await burning.evaluate(() => ({ shown: window.titleShown,
                                               states: window.states.map((s) => s.state) }));
  check(!seen.shown, '?no-title: the title page was presented');
  check(seen.states.join(' ') === 'running', `?no-title: state changes ${seen.states}`);
  note(`?no-title: frame ${first.frames} is the recorder's exactly, the title page never shown`);
  await burning.close();

  check(outside.length === 0, `requests outside the page's folder: ${outside.join(', ')}`);
  check(errors.length === 0, errors.join('\n'));
  note('no request left the page\'s folder, no error logged');
  await context.close();
}, async () => {
  await browser.close();
  await server.stop();
});
