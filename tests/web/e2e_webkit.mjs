// The web page in WebKitGTK (MiniBrowser, over W3C WebDriver) as a person
// would: the title page stands at its cells; Space starts the candle, whose
// static parts equal the recorder's frame of the same number, and whose
// frames keep to the PC clock over 20 s; Esc ends the run with status 0 and a
// blank screen; where it cannot run (opened as a file, its module missing or
// broken, its script missing) state "failed", once, saying what to do; once
// visited, it runs again with its server gone.
// Usage: node e2e_webkit.mjs SITE_DIR RECORDER FONT_CPP WORK_DIR WEBKITWEBDRIVER
import { cpSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { readPicture, serve } from './harness.mjs';
import {
  WHOLE, check, checkScene, compare, pollState, readFont, record, runTest, textPicture,
} from './reference.mjs';
import { startWebKit } from './webdriver.mjs';

const [site, recorder, fontPath, work, driver] = process.argv.slice(2);
if (!driver) {
  console.error('usage: node e2e_webkit.mjs SITE_DIR RECORDER FONT_CPP WORK_DIR WEBKITWEBDRIVER');
  process.exit(2);
}
const note = (message) => console.log(`e2e_webkit: ${message}`);
const sleep = (ms) => new Promise((done) => { setTimeout(done, ms); });
const TICK_HZ = 18.20648193359375;

// WebDriver runs no script before the page's own: the state is polled.
const waitState = pollState;

const glyphs = readFont(fontPath);
const server = await serve(site);
const page = await startWebKit(driver);
const copies = [];
await runTest('e2e_webkit', async () => {
  note(`WebKitGTK ${page.version} (MiniBrowser) over WebDriver`);
  await page.goto(server.url);
  await waitState(page, 'title');
  const reference = record(recorder, 40, work);
  compare((await readPicture(page)).pixels, textPicture(reference.lines, glyphs), WHOLE,
          'title page');
  note('title page: the recorder\'s text screen, drawn in the 8 x 14 font, at its cells');

  await page.keyboard.press('Space');
  await waitState(page, 'running');
  await page.waitForFunction(() => window.flackershow.frames >= 20);
  const scene = await readPicture(page);
  checkScene(scene.pixels, record(recorder, scene.frames, join(work, 'scene')).frame);
  note(`frame ${scene.frames}: holder, candle top and body as recorded, a flame above`);

  // The PC clock's rate over 20 s: frames counted against the page's clock.
  const rate = async () => page.evaluate(() => [window.flackershow.frames, performance.now()]);
  const [f0, t0] = await rate();
  await sleep(20000);
  const [f1, t1] = await rate();
  const hz = (f1 - f0) / ((t1 - t0) / 1000);
  check(Math.abs(hz - TICK_HZ) < 0.25, `${hz.toFixed(3)} frames a second over 20 s, not 18.2`);
  note(`${f1 - f0} frames in ${((t1 - t0) / 1000).toFixed(2)} s: ${hz.toFixed(3)} Hz`);

  await page.keyboard.press('Escape');
  await waitState(page, 'ended');
  const end = await page.evaluate(() => window.flackershow.exitStatus);
  check(end === 0, `exit status ${end} after Esc`);
  check((await readPicture(page)).pixels.every((c) => c === 0), 'the screen is not blank after Esc');
  note('Esc ends the run: exit status 0, a blank screen');

  // Every way of failing to start ends in "failed", once, with what to do:
  // copies of the site with a file missing or broken.
  const module = readdirSync(site).find((n) => n.endsWith('.wasm'));
  const script = readdirSync(site).find((n) => /^flackershow-.*\.js$/.test(n));
  const failures = [
    ['opened as a file', null, /web server/],
    ['its module missing', (dir) => rmSync(join(dir, module)), /reload/],
    ['its module broken', (dir) => writeFileSync(join(dir, module), 'not a module'), /reload/],
    ['its script missing', (dir) => rmSync(join(dir, script)), /reload/],
  ];
  for (const [what, spoil, advice] of failures) {
    let url = pathToFileURL(join(site, 'index.html')).href;
    if (spoil) {
      const dir = mkdtempSync(join(work, 'spoilt.'));
      cpSync(site, dir, { recursive: true });
      // Served plain, so that the spoilt file is the one sent.
      for (const name of readdirSync(dir)) if (name.endsWith('.gz')) rmSync(join(dir, name));
      spoil(dir);
      const copy = await serve(dir);
      copies.push(copy);
      url = copy.url;
    }
    await page.goto(url);
    await waitState(page, 'failed');
    await sleep(200);
    const got = await page.evaluate(() => ({
      state: window.flackershow.state, text: document.getElementById('failure').textContent,
      buttons: [...document.querySelectorAll('button')].filter((b) => !b.hidden).length,
    }));
    check(advice.test(got.text), `${what}: the page says "${got.text}"`);
    check(got.buttons === 0, `${what}: ${got.buttons} controls shown`);
    note(`${what}: "failed": "${got.text}"`);
  }

  // Once visited, it runs again with its server gone.
  const offline = mkdtempSync(join(work, 'offline.'));
  cpSync(site, offline, { recursive: true });
  const own = await serve(offline);
  await page.goto(own.url);
  await waitState(page, 'title');
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await own.stop();
  await page.goto(`${own.url}?no-title`);
  await waitState(page, 'running');
  await page.waitForFunction(() => window.flackershow.frames >= 10);
  note('without its server, the page loads from its worker\'s cache and the candle burns');
}, async () => {
  await page.close();
  for (const copy of copies) await copy.stop();
  await server.stop();
});
