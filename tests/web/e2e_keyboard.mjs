// The web page under a real keyboard: Chromium and Firefox ESR with windows
// of their own on a private X server, keys typed through it (xdotool), so the
// browser's own shortcuts act as they do for a person. Ctrl+F opens the
// browser's find bar (the page loses the focus) and the Esc that closes it
// never reaches the program; Ctrl+Minus zooms out and Ctrl+0 back; neither
// makes the candle burn faster, while a plain key does; Tab moves the focus
// to a control, with a ring to see, and Space there works it.
// Usage: node e2e_keyboard.mjs SITE_DIR chromium|firefox EXECUTABLE
import { execFileSync } from 'node:child_process';

import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';

import { readPicture, serve } from './harness.mjs';
import { burnDepth, check, runTest } from './reference.mjs';

const [site, which, executable] = process.argv.slice(2);
if (!executable) {
  console.error('usage: node e2e_keyboard.mjs SITE_DIR chromium|firefox EXECUTABLE');
  process.exit(2);
}
const name = `e2e_keyboard ${which}`;
const note = (message) => console.log(`${name}: ${message}`);
const sleep = (ms) => new Promise((done) => { setTimeout(done, ms); });

// Types `keys` (xdotool's names) into the window that has the focus.
function type(...keys) {
  execFileSync('xdotool', ['key', '--delay', '60', ...keys]);
}

// Polls `what` in the page until it is true, for up to `ms`.
async function until(page, what, ms, arg) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (await page.evaluate(what, arg)) return true;
    await sleep(50);
  }
  return false;
}

async function open(url) {
  if (which === 'chromium') {
    const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--window-position=0,0',
                  '--window-size=960,800'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const browser = await chromium.launch({ executablePath: executable, headless: false, args });
    const page = await browser.newPage({ viewport: null });
    await page.goto(url);
    return { browser, page };
  }
  const browser = await puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi',
                                           executablePath: executable, headless: false,
                                           defaultViewport: null });
  const page = (await browser.pages())[0];
  await page.goto(url);
  return { browser, page };
}

const server = await serve(site);
const { browser, page } = await open(server.url);
await runTest(name, async () => {
  check(await until(page, () => window.flackershow && window.flackershow.state === 'title', 10000),
        'no title page');
  // The browser's window gets the X server's focus, as a click would give it.
  const windows = execFileSync('xdotool', ['search', '--onlyvisible', '--class', which],
                               { encoding: 'utf8' }).trim().split('\n');
  execFileSync('xdotool', ['windowfocus', '--sync', windows.at(-1)]);
  if (!(await until(page, () => document.hasFocus(), 2000))) {
    // Without a window manager, some browsers take the focus only from a click.
    execFileSync('xdotool', ['mousemove', '--window', windows.at(-1), '480', '300', 'click', '1']);
  }
  check(await until(page, () => document.hasFocus(), 5000), 'the page never had the focus');
  await page.evaluate(() => {
    window.seen = [];
    window.addEventListener('keydown', (e) => {
      setTimeout(() => window.seen.push([e.code, e.defaultPrevented]));
    });
  });
  // A click on the picture may have started it already.
  if (await page.evaluate(() => window.flackershow.state === 'title')) type('space');
  check(await until(page, () => window.flackershow.state === 'running', 3000), 'Space: no candle');
  await page.evaluate(() => { window.seen = []; });

  // What is typed after Ctrl+F goes to the find bar, Esc too, not to the page.
  type('ctrl+f');
  await sleep(500);
  type('x', 'Escape');
  await sleep(500);
  const found = await page.evaluate(() => window.seen.map(([code]) => code));
  check(!found.includes('KeyX') && !found.includes('Escape'),
        `Ctrl+F opened no find bar: the page had ${found}`);
  const ratio = await page.evaluate(() => window.devicePixelRatio);
  type('ctrl+minus');
  check(await until(page, (r) => window.devicePixelRatio < r, 3000, ratio), 'Ctrl+Minus: no zoom');
  type('ctrl+0');
  check(await until(page, (r) => window.devicePixelRatio === r, 3000, ratio), 'Ctrl+0: no zoom');
  await sleep(700);
  const after = await page.evaluate(() => ({ state: window.flackershow.state, seen: window.seen }));
  check(after.state === 'running', `the find bar's Esc reached the program: ${after.state}`);
  check(after.seen.every(([, prevented]) => !prevented), `taken: ${JSON.stringify(after.seen)}`);
  check(burnDepth((await readPicture(page)).pixels) === 0, 'a shortcut made the candle burn');
  note('Ctrl+F opens the find bar, whose Esc stays there; Ctrl+Minus and Ctrl+0 zoom; ' +
       'the candle untouched');
  type('a');
  let depth = 0;
  for (let i = 0; i < 40 && depth < 1; ++i) {
    await sleep(50);
    depth = burnDepth((await readPicture(page)).pixels);
  }
  check(depth >= 1, 'a plain key did not make the candle burn faster');

  await page.evaluate(() => document.getElementById('screen').focus());
  type('Tab');
  const focused = await page.evaluate(() => {
    const el = document.activeElement;
    const style = getComputedStyle(el);
    return { id: el.id, ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1 };
  });
  check(focused.id === 'esc' && focused.ring, `Tab: focus on "${focused.id}", ring ${focused.ring}`);
  type('space');
  check(await until(page, () => window.flackershow.state === 'ended', 3000),
        'Space on the Esc control did not end the run');
  note('a plain key burns faster; Tab reaches the Esc control with a ring, and Space works it');
}, async () => {
  await browser.close();
  await server.stop();
});
