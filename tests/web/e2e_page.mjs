// The web page in Chromium where it is not the only thing on the screen: on a
// phone (390 x 844 at 3 device pixels per CSS pixel, touch) in portrait and
// landscape, taps working it and its controls at least 44 x 44 CSS px, the
// picture as large as the screen allows and nothing moving as it loads; when
// it cannot run (opened as a file, its module missing or broken, its script
// missing, no WebAssembly), state "failed", one event and a message saying
// what to do; installable (no installability errors), a new build's cache
// replacing the old and, once loaded, run again with its server gone, with
// and without ?no-title; inside another
// page's frame, as the README's snippet puts it: keys only once it has been
// clicked, Space and the cursor keys never scrolling the page around it,
// full screen allowed.
// Usage: node e2e_page.mjs SITE_DIR
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { launch, launchProfile, readPicture, serve, waitState } from './harness.mjs';
import { Failure, burnDepth, check, runTest, writeEmbeddingPage } from './reference.mjs';

const [site] = process.argv.slice(2);
if (!site) {
  console.error('usage: node e2e_page.mjs SITE_DIR');
  process.exit(2);
}
const note = (message) => console.log(`e2e_page: ${message}`);

// Every state change, and the layout shifts, from the start of each page.
function watch() {
  window.states = [];
  window.addEventListener('flackershowstatechange', (e) => window.states.push(e.detail.state));
  window.shift = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.shift += entry.value;
  }).observe({ type: 'layout-shift', buffered: true });
}

async function waitDepth(page, what) {
  for (let i = 0; i < 40; ++i) {
    if (burnDepth((await readPicture(page)).pixels) >= 1) return;
    await page.waitForTimeout(50);
  }
  throw new Failure(`${what}: the candle did not burn faster`);
}

const server = await serve(site);
const browser = await launch();
await runTest('e2e_page', async () => {
  // A phone, upright and on its side.
  for (const [w, h] of [[390, 844], [844, 390]]) {
    const phone = await browser.newContext({ viewport: { width: w, height: h }, deviceScaleFactor: 3,
                                            isMobile: true, hasTouch: true });
    await phone.addInitScript(watch);
    const page = await phone.newPage();
    await page.goto(server.url);
    await waitState(page, 'title');
    await page.tap('#screen');
    await waitState(page, 'running');
    // Apart by more than a double tap's interval, which would be fullscreen.
    await page.waitForTimeout(800);
    check(burnDepth((await readPicture(page)).pixels) === 0, 'burnt before a key');
    await page.tap('#screen');
    await waitDepth(page, 'a tap');
    const got = await page.evaluate(() => {
      const stage = document.getElementById('stage').getBoundingClientRect();
      const screen = document.getElementById('screen').getBoundingClientRect();
      const buttons = [...document.querySelectorAll('#controls button')].filter((b) => !b.hidden)
        .map((b) => [b.id, b.getBoundingClientRect().width, b.getBoundingClientRect().height]);
      return { stage: [stage.width, stage.height], screen: [screen.width, screen.height], buttons,
               shift: window.shift };
    });
    // As large as the window allows: its whole width, or its whole height.
    const fills = Math.abs(got.screen[0] - w) < 0.5 || Math.abs(got.screen[1] - h) < 0.5;
    check(fills, `${w} x ${h}: picture ${got.screen} in a stage of ${got.stage}`);
    check(got.buttons.length > 0 && got.buttons.every(([, bw, bh]) => bw >= 44 && bh >= 44),
          `${w} x ${h}: controls ${JSON.stringify(got.buttons)}, not 44 x 44 CSS px`);
    check(got.shift === 0, `${w} x ${h}: the layout shifted by ${got.shift}`);
    await page.tap('#esc');
    await waitState(page, 'ended');
    note(`phone ${w} x ${h}: taps start it and burn faster, the Esc control ends it; picture ` +
         `${got.screen.map((v) => v.toFixed(1)).join(' x ')} in ${got.stage.join(' x ')}; ` +
         `controls ${got.buttons.map(([id, bw, bh]) => `${id} ${bw.toFixed(0)}x${bh.toFixed(0)}`)}`);
    await phone.close();
  }

  // Every way of failing to start ends in "failed", once, with what to do.
  const failures = [
    ['opened as a file', pathToFileURL(join(site, 'index.html')).href, null, /web server/],
    ['its module missing', server.url, (c) => c.route('**/flackershow.wasm',
                                                      (r) => r.fulfill({ status: 404 })), /reload/],
    ['its module broken', server.url, (c) => c.route('**/flackershow.wasm', (r) => r.fulfill({
      status: 200, contentType: 'application/wasm', body: 'not a module' })), /reload/],
    ['its script missing', server.url, (c) => c.route('**/flackershow.js',
                                                      (r) => r.fulfill({ status: 404 })), /reload/],
    ['no WebAssembly', server.url,
     (c) => c.addInitScript(() => { delete window.WebAssembly; }), /current browser/],
  ];
  for (const [what, url, prepare, advice] of failures) {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    await context.addInitScript(watch);
    if (prepare) await prepare(context);
    const page = await context.newPage();
    await page.goto(url);
    await waitState(page, 'failed');
    await page.waitForTimeout(200);
    const got = await page.evaluate(() => ({
      states: window.states,
      text: document.getElementById('failure').innerText,
      buttons: [...document.querySelectorAll('button')].filter((b) => !b.hidden).length,
    }));
    check(got.states.join(' ') === 'failed', `${what}: state changes ${got.states}`);
    check(advice.test(got.text), `${what}: the page says "${got.text}"`);
    check(got.buttons === 0, `${what}: ${got.buttons} controls shown`);
    note(`${what}: "failed", once: "${got.text}"`);
    await context.close();
  }

  // Installable; a new build's service worker replaces the old one's cache;
  // and run again from the cache with the server gone. The site is a copy,
  // which the new build changes.
  const copy = mkdtempSync(join(tmpdir(), 'e2e_page.'));
  cpSync(site, copy, { recursive: true });
  const own = await serve(copy);
  const profile = mkdtempSync(join(tmpdir(), 'e2e_page.'));
  const context = await launchProfile(profile, { viewport: { width: 800, height: 600 } });
  await context.addInitScript(watch);
  const page = context.pages()[0] ?? await context.newPage();
  await page.goto(own.url);
  await waitState(page, 'title');
  const cdp = await context.newCDPSession(page);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0,
        `installability errors: ${JSON.stringify(installabilityErrors)}`);
  const name = /const CACHE = '([^']+)'/.exec(readFileSync(join(site, 'sw.js'), 'utf8'))[1];
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
                             { timeout: 5000 });
  const caches = await page.evaluate(() => caches.keys());
  check(caches.join(' ') === name, `caches ${caches}, not this build's ${name}`);
  note(`installable (no installability errors); the files cached as ${name}`);
  const worker = join(copy, 'sw.js');
  writeFileSync(worker, readFileSync(worker, 'utf8').replace(name, `${name}-next`));
  await page.reload();
  await waitState(page, 'title');
  await page.waitForFunction((want) => caches.keys().then((k) => k.join(' ') === want),
                             `${name}-next`, { timeout: 10000 })
    .catch(async () => {
      throw new Failure(`a new build left the caches ${await page.evaluate(() => caches.keys())}`);
    });
  note('a new build\'s service worker replaces the old cache with its own');
  await own.stop();
  for (const query of ['', '?no-title']) {
    await page.goto(own.url + query);
    await waitState(page, query ? 'running' : 'title');
    if (!query) {
      await page.keyboard.press('Space');
      await waitState(page, 'running');
    }
    await page.waitForFunction(() => window.flackershow.frames >= 10, null, { timeout: 5000 });
    note(`without its server, ${query || 'the page'} loads and the candle burns`);
  }
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(copy, { recursive: true, force: true });

  // In another page's frame, as the README's snippet has it.
  // The page around it comes from another origin (another port).
  const around = mkdtempSync(join(tmpdir(), 'e2e_page.'));
  writeEmbeddingPage(around, server.url);
  const aroundServer = await serve(around);
  const outer = await browser.newContext({ viewport: { width: 800, height: 600 } });
  const host = await outer.newPage();
  await host.goto(aroundServer.url);
  const frame = await (await host.waitForSelector('iframe')).contentFrame();
  await waitState(frame, 'running');
  await host.keyboard.press('KeyA');
  await host.keyboard.press('Space');
  await host.waitForTimeout(700);
  const scrolled = await host.evaluate(() => window.scrollY);
  check(scrolled > 0, 'Space before a click did not scroll the page around the frame');
  check(burnDepth((await readPicture(frame)).pixels) === 0, 'a key reached the frame unclicked');
  await host.evaluate(() => window.scrollTo(0, 0));
  await frame.click('#screen');
  await waitDepth(frame, 'a click in the frame');
  check(await frame.evaluate(() => document.hasFocus()), 'the frame has no focus after a click');
  for (const key of ['Space', 'PageDown', 'ArrowDown', 'End']) await host.keyboard.press(key);
  await frame.click('#esc');
  await waitState(frame, 'ended');
  for (const key of ['Space', 'PageDown', 'ArrowDown', 'End']) await host.keyboard.press(key);
  await host.waitForTimeout(300);
  const still = await host.evaluate(() => window.scrollY);
  check(still === 0, `keys in the frame scrolled the page around it to ${still}`);
  await frame.click('#fullscreen');
  await frame.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 2000 });
  await frame.evaluate(() => document.exitFullscreen());
  note('in a frame: keys only once clicked, no scrolling of the page around it, full screen');
  await outer.close();
  await aroundServer.stop();
  rmSync(around, { recursive: true, force: true });
}, async () => {
  await browser.close();
  await server.stop();
});
