// The web page in Firefox ESR, driven over WebDriver BiDi (puppeteer-core) as
// a person would: the title page stands at its cells; the browser's shortcuts
// stay the browser's on the title page and while the candle burns, and leave
// it alone, while the program's keys are kept and make it burn faster; Tab
// moves the focus to the controls; each state shows only
// the controls that act in it; Space starts the candle, whose static parts
// equal the recorder's frame of the same number; Esc ends the run with status
// 0; with ?no-title the candle burns at once, frame for frame the recorder's;
// inside another page's frame a click gives it the keys, which never scroll
// the page around it; opened as a file or without WebAssembly, the page fails
// once, saying what to do.
// Usage: node e2e_firefox.mjs SITE_DIR RECORDER FONT_CPP WORK_DIR FIREFOX
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import puppeteer from 'puppeteer-core';

import { readPicture, serve } from './harness.mjs';
import {
  BROWSER_KEYS, PROGRAM_KEYS, WHOLE, burnDepth, check, checkScene, compare, keyPrevented, readFont,
  record, runTest, textPicture, writeEmbeddingPage,
} from './reference.mjs';

const [site, recorder, fontPath, work, firefox] = process.argv.slice(2);
if (!firefox) {
  console.error('usage: node e2e_firefox.mjs SITE_DIR RECORDER FONT_CPP WORK_DIR FIREFOX');
  process.exit(2);
}
const note = (message) => console.log(`e2e_firefox: ${message}`);
const sleep = (ms) => new Promise((done) => { setTimeout(done, ms); });

async function waitState(page, state, timeout = 10000) {
  await page.waitForFunction((s) => window.flackershow && window.flackershow.state === s,
                             { timeout, polling: 10 }, state);
}


async function shownControls(page) {
  return page.evaluate(() => [...document.querySelectorAll('#controls button')]
    .filter((b) => !b.hidden).map((b) => b.id).join(' '));
}

// What every page of the test records from its start.
function watch() {
  window.states = [];
  window.addEventListener('flackershowstatechange', (e) => window.states.push(e.detail.state));
  window.addEventListener('keydown', (e) => {
    setTimeout(() => { window.lastKey = [e.code, e.defaultPrevented]; });
  });
}

async function newPage(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 752 });
  await page.evaluateOnNewDocument(watch);
  return page;
}

const glyphs = readFont(fontPath);
const server = await serve(site);
const browser = await puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi',
                                         executablePath: firefox, headless: true });
await runTest('e2e_firefox', async () => {
  note(`${await browser.version()} over WebDriver BiDi`);
  const page = await newPage(browser);
  const errors = [];
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  await page.goto(server.url);
  await waitState(page, 'title');
  const reference = record(recorder, 40, work);
  compare((await readPicture(page)).pixels, textPicture(reference.lines, glyphs), WHOLE,
          'title page');
  check(await shownControls(page) === 'fullscreen', `title page: ${await shownControls(page)}`);
  for (const combo of BROWSER_KEYS) {
    check(!(await keyPrevented(page, combo)), `${combo} on the title page: taken from the browser`);
  }
  check(await page.evaluate(() => window.flackershow.state) === 'title', 'a shortcut left the title');
  note('title page: the recorder\'s text screen; the shortcuts left to the browser');

  check(await keyPrevented(page, 'Space'), 'Space was left to the browser');
  await waitState(page, 'running');
  await page.waitForFunction(() => window.flackershow.frames >= 20, { timeout: 10000 });
  const scene = await readPicture(page);
  checkScene(scene.pixels, record(recorder, scene.frames, join(work, 'scene')).frame);
  check(await shownControls(page) === 'esc fullscreen', `running: ${await shownControls(page)}`);
  for (const combo of BROWSER_KEYS) {
    check(!(await keyPrevented(page, combo)), `${combo}: taken from the browser`);
  }
  await sleep(700);
  check(burnDepth((await readPicture(page)).pixels) === 0, 'a browser shortcut made it burn');
  for (const combo of PROGRAM_KEYS) {
    check(await keyPrevented(page, combo), `${combo}: left to the browser`);
  }
  let depth = 0;
  for (let i = 0; i < 40 && depth < 1; ++i) {
    await sleep(50);
    depth = burnDepth((await readPicture(page)).pixels);
  }
  check(depth >= 1, 'the program\'s keys did not make it burn faster');
  note(`frame ${scene.frames}: the recorder's scene; ${BROWSER_KEYS.length} shortcuts left to ` +
       'the browser, the candle untouched; the program\'s keys burning it faster');

  // The focus ring itself is checked in Chromium: a headless Firefox window
  // never has the system's focus, so :focus matches nothing in it.
  await page.focus('#screen');
  check(!(await keyPrevented(page, 'Tab')), 'Tab was taken from the browser');
  const focused = await page.evaluate(() => document.activeElement.id);
  check(focused === 'esc', `Tab: focus on "${focused}", not the Esc control`);
  // Activating a control by a key needs the window's focus too: Esc itself.
  await page.keyboard.press('Escape');
  await waitState(page, 'ended');
  check(await page.evaluate(() => window.flackershow.exitStatus) === 0, 'exit status after Esc');
  check(await shownControls(page) === 'again fullscreen', `ended: ${await shownControls(page)}`);
  const states = await page.evaluate(() => window.states.join(' '));
  check(states === 'title running ended', `state changes: ${states}`);
  note('Tab reaches the Esc control; Esc ends the run with status 0');

  await page.goto(`${server.url}?no-title`);
  await waitState(page, 'running');
  await page.waitForFunction(() => window.flackershow.frames >= 20, { timeout: 10000 });
  const burning = await readPicture(page);
  compare(burning.pixels, record(recorder, burning.frames, join(work, 'burning')).frame, WHOLE,
          `?no-title, frame ${burning.frames}`);
  check(await page.evaluate(() => window.states.join(' ')) === 'running', '?no-title: states');
  note(`?no-title: frame ${burning.frames} is the recorder's exactly`);
  check(errors.length === 0, errors.join('\n'));
  await page.close();

  // In another page's frame (another origin), as the README's snippet has
  // it: a click gives it the keys, which then never scroll the page around it.
  const around = mkdtempSync(join(work, 'around.'));
  writeEmbeddingPage(around, server.url);
  const aroundServer = await serve(around);
  try {
    const host = await newPage(browser);
    await host.goto(aroundServer.url);
    const frame = await (await host.waitForSelector('iframe')).contentFrame();
    await waitState(frame, 'running');
    await frame.click('#screen');
    await sleep(200);
    for (const key of ['Space', 'PageDown', 'ArrowDown', 'End', 'Space']) {
      check(await keyPrevented(host, key, frame), `${key} in the frame: left to the browser`);
    }
    await sleep(300);
    const scrolled = await host.evaluate(() => window.scrollY);
    check(scrolled === 0, `keys in the frame scrolled the page around it to ${scrolled}`);
    note('in a frame: a click gives it the keys, which never scroll the page around it');
    await host.close();
  } finally {
    await aroundServer.stop();
  }

  for (const [what, url, prepare, advice] of [
    ['opened as a file', pathToFileURL(join(site, 'index.html')).href, null, /web server/],
    ['no WebAssembly', server.url, () => { delete window.WebAssembly; }, /current browser/],
  ]) {
    const failing = await newPage(browser);
    if (prepare) await failing.evaluateOnNewDocument(prepare);
    await failing.goto(url);
    await waitState(failing, 'failed');
    await sleep(200);
    const got = await failing.evaluate(() => ({
      states: window.states.join(' '), text: document.getElementById('failure').textContent }));
    check(got.states === 'failed' && advice.test(got.text), `${what}: ${JSON.stringify(got)}`);
    note(`${what}: "failed", once, saying what to do`);
    await failing.close();
  }
}, async () => {
  await browser.close();
  await server.stop();
});
