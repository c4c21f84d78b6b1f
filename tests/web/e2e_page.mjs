// The web page in Chromium where it is not the only thing on the screen: on a
// phone (390 x 844 at 3 device pixels per CSS pixel, touch) in portrait and
// landscape, taps working it and its controls at least 44 x 44 CSS px, the
// picture as large as the screen allows and nothing moving as it loads; ten
// quick taps, every one a key, full screen untouched; when it cannot run
// (opened as a file, its module missing or broken, its script missing, no
// WebAssembly), state "failed", one event and a message saying what to do;
// with reduced motion asked for, ?no-title waits on the title page, saying
// so; its files sent gzipped to a browser that takes them so, plain to one
// that does not; installable (no installability errors); a new build running
// within two loads, no load failing, behind a server that sends Last-Modified
// only and behind one that keeps .js files for a day; two builds on one site,
// each working without its server; a copy whose cache holds a broken module
// mending itself; inside another page's frame, as the README's snippet puts
// it: keys only once it has been clicked, Space and the cursor keys never
// scrolling the page around it, full screen allowed, its state posted to the
// page around it, which can start it, and nothing drawn while it is scrolled
// out of view, the candle going on.
// Usage: node e2e_page.mjs SITE_DIR
import { spawnSync } from 'node:child_process';
import {
  appendFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, utimesSync,
  writeFileSync,
} from 'node:fs';
import { get } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gunzipSync } from 'node:zlib';

import { launch, launchProfile, readPicture, serve, waitState } from './harness.mjs';
import {
  Failure, burnDepth, check, pollState, runTest, writeEmbeddingPage,
} from './reference.mjs';

const [site] = process.argv.slice(2);
if (!site) {
  console.error('usage: node e2e_page.mjs SITE_DIR');
  process.exit(2);
}
const note = (message) => console.log(`e2e_page: ${message}`);
const scratch = mkdtempSync(join(tmpdir(), 'e2e_page.'));

// Another build of the page, `n`, made as the build makes the site from a
// module: this one's script and module, each changed a little (the script
// sets window.testBuild to n; the module has a custom section more), so that
// every file of the new site differs from this one's.
function build(n) {
  const module = join(scratch, `module-${n}`);
  const out = join(scratch, `site-${n}`);
  cpSync(join(site, '..', 'module'), module, { recursive: true });
  appendFileSync(join(module, 'flackershow.js'), `\nwindow.testBuild = ${n};\n`);
  appendFileSync(join(module, 'flackershow.wasm'), Buffer.from([0, 6, 4, ...Buffer.from('test'), n]));
  const source = join(dirname(fileURLToPath(import.meta.url)), '../../hosts/web');
  const made = spawnSync('cmake', [`-DSOURCE=${source}`, `-DMODULE=${module}`, `-DICONS=${site}`,
                                   `-DSITE=${out}`, '-P', join(source, 'site.cmake')],
                         { encoding: 'utf8' });
  check(made.status === 0, `site.cmake failed: ${made.stderr}`);
  return out;
}

// Puts the site `from` in the folder `to` as a deployment does: the old
// files gone, the new ones there, dated `age` seconds ago.
function deploy(from, to, age = 0) {
  rmSync(to, { recursive: true, force: true });
  cpSync(from, to, { recursive: true });
  const when = Date.now() / 1000 - age;
  for (const name of readdirSync(to)) utimesSync(join(to, name), when, when);
}

// The name of the cache of build `folder`'s service worker, for `scope`.
function cacheName(folder, scope) {
  const version = /const CACHE = `\$\{PREFIX\}([^`]+)`/.exec(readFileSync(join(folder, 'sw.js'), 'utf8'));
  check(version, `${folder}/sw.js names no cache`);
  return `flackershow ${scope} ${version[1]}`;
}

// A GET of `url` from node with the Accept-Encoding `encoding` (none if
// null): the status, headers and body as sent.
function fetchRaw(url, encoding) {
  return new Promise((resolve, reject) => {
    const headers = encoding === null ? {} : { 'Accept-Encoding': encoding };
    get(url, { headers }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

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
    if (w < h) {
      // Ten taps 120 ms apart: each one a key (one pixel burnt at once, the
      // next due only half a second later), and full screen never touched.
      await page.evaluate(() => {
        window.fullscreenChanges = 0;
        document.addEventListener('fullscreenchange', () => { ++window.fullscreenChanges; });
      });
      await page.tap('#again');
      await waitState(page, 'title');
      await page.tap('#screen');
      await waitState(page, 'running');
      for (let i = 0; i < 10; ++i) {
        await page.tap('#screen');
        await page.waitForTimeout(120);
      }
      let depth = -1;
      for (let i = 0; i < 40 && depth < 10; ++i) {
        depth = burnDepth((await readPicture(page)).pixels);
        if (depth < 10) await page.waitForTimeout(25);
      }
      check(depth >= 10 && depth <= 12, `10 quick taps burnt ${depth} pixels, not 10`);
      const full = await page.evaluate(() => [window.fullscreenChanges,
                                              document.fullscreenElement !== null]);
      check(full[0] === 0 && !full[1], `10 quick taps: full screen changed ${full[0]} times`);
      note(`phone: 10 taps 120 ms apart burnt ${depth} pixels, full screen untouched`);
    }
    note(`phone ${w} x ${h}: taps start it and burn faster, the Esc control ends it; picture ` +
         `${got.screen.map((v) => v.toFixed(1)).join(' x ')} in ${got.stage.join(' x ')}; ` +
         `controls ${got.buttons.map(([id, bw, bh]) => `${id} ${bw.toFixed(0)}x${bh.toFixed(0)}`)}`);
    await phone.close();
  }

  // Every way of failing to start ends in "failed", once, with what to do.
  const failures = [
    ['opened as a file', pathToFileURL(join(site, 'index.html')).href, null, /web server/],
    ['its module missing', server.url, (c) => c.route('**/flackershow-*.wasm',
                                                      (r) => r.fulfill({ status: 404 })), /reload/],
    ['its module broken', server.url, (c) => c.route('**/flackershow-*.wasm', (r) => r.fulfill({
      status: 200, contentType: 'application/wasm', body: 'not a module' })), /reload/],
    ['its script missing', server.url, (c) => c.route('**/flackershow-*.js',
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

  // With reduced motion asked for, ?no-title waits on the title page, and
  // says why; Space starts the candle.
  {
    const calm = await browser.newContext({ viewport: { width: 800, height: 600 },
                                           reducedMotion: 'reduce' });
    const page = await calm.newPage();
    await page.goto(`${server.url}?no-title`);
    await waitState(page, 'title');
    const said = await page.evaluate(() => [document.getElementById('message').textContent,
                                            document.getElementById('announce').textContent]);
    check(said.every((t) => /[Rr]educed motion/.test(t)), `reduced motion: the page says ${said}`);
    await page.keyboard.press('Space');
    await waitState(page, 'running');
    note(`reduced motion: ?no-title waits on the title page, saying "${said[0]}"`);
    await calm.close();
  }

  // Compressed when the browser takes it so, with what it transferred; plain
  // otherwise; either way "Vary: Accept-Encoding".
  {
    const fresh = await browser.newContext({ viewport: { width: 960, height: 752 } });
    const page = await fresh.newPage();
    await page.goto(server.url);
    await waitState(page, 'title');
    const sizes = await page.evaluate(() => [...performance.getEntriesByType('navigation'),
                                             ...performance.getEntriesByType('resource')]
      .map((e) => ({ name: new URL(e.name).pathname, sent: e.transferSize,
                     encoded: e.encodedBodySize, decoded: e.decodedBodySize })));
    for (const kind of [/\/$/, /\.js$/, /\.wasm$/]) {
      const entry = sizes.find((e) => kind.test(e.name) && !e.name.endsWith('sw.js'));
      check(entry && entry.encoded < entry.decoded * 0.6,
            `${entry?.name ?? kind}: ${entry?.encoded} bytes sent for ${entry?.decoded}`);
    }
    const sent = sizes.reduce((sum, e) => sum + e.sent, 0);
    note(`a first visit transferred ${(sent / 1000).toFixed(1)} kB: ${sizes.map((e) =>
      `${e.name} ${e.encoded}/${e.decoded}`).join(', ')}`);
    await fresh.close();
    const wasm = readdirSync(site).find((n) => n.endsWith('.wasm'));
    const plain = readFileSync(join(site, wasm));
    for (const [encoding, packed] of [['gzip, deflate, br', true], ['br;q=1, gzip;q=0.5', true],
                                      ['*', true], ['gzip;q=0', false], ['br', false],
                                      [null, false]]) {
      const got = await fetchRaw(server.url + wasm, encoding);
      const body = packed ? gunzipSync(got.body) : got.body;
      check(got.status === 200 && (got.headers['content-encoding'] === 'gzip') === packed &&
            got.headers.vary === 'Accept-Encoding' && body.equals(plain) &&
            got.headers['content-type'] === 'application/wasm',
            `Accept-Encoding ${encoding}: ${got.status} ${JSON.stringify(got.headers)}`);
    }
    note('the module gzipped where Accept-Encoding admits gzip, plain otherwise, with Vary');
  }

  // A new build running within two loads, whatever the server
  // says about caching. The first build's files are a month old, which a
  // browser may keep for days without asking; v2 is deployed over it.
  const v2 = build(2);
  const v3 = build(3);
  for (const [kind, options] of [['Last-Modified only', []],
                                 ['.js kept for a day', ['--js-max-age', '86400']]]) {
    const folder = join(scratch, `served-${options.length}`);
    deploy(site, folder, 30 * 86400);
    const own = await serve(folder, options);
    const profile = mkdtempSync(join(tmpdir(), 'e2e_page.'));
    const context = await launchProfile(profile, { viewport: { width: 800, height: 600 } });
    await context.addInitScript(watch);
    const page = context.pages()[0] ?? await context.newPage();
    await page.goto(own.url);
    await waitState(page, 'title');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
                               { timeout: 5000 });
    const first = cacheName(folder, own.url);
    check((await page.evaluate(() => caches.keys())).join(' ') === first,
          `${kind}: caches ${await page.evaluate(() => caches.keys())}, not ${first}`);
    await page.goto(own.url);
    await waitState(page, 'title');
    // Its check for a new build (which Chromium makes 2 s after the load)
    // done before the new build comes.
    await page.waitForLoadState('load');
    await page.waitForTimeout(4000);
    deploy(v2, folder);
    let loads = 0;
    let running = null;
    while (running !== 2 && loads < 2) {
      ++loads;
      await page.goto(own.url);
      await pollState(page, 'title');
      running = await page.evaluate(() => window.testBuild ?? 1);
      // The new build installs in the background of this load. (Asked from
      // here: a page busy polling its caches keeps Chromium's old worker
      // from giving way.)
      const want = cacheName(v2, own.url);
      for (let i = 0; running !== 2 && i < 30; ++i) {
        if ((await page.evaluate(() => caches.keys())).join(' ') === want) break;
        await page.waitForTimeout(500);
      }
    }
    const files = await page.evaluate(() => performance.getEntriesByType('resource')
      .map((e) => new URL(e.name).pathname.slice(1)).filter((n) => /^flackershow-/.test(n)));
    const want = readdirSync(v2).filter((n) => /^flackershow-.*\.(js|wasm)$/.test(n));
    const worker = await page.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      return [await caches.keys(), r && r.active && r.active.state, r && r.installing, r && r.waiting];
    });
    check(running === 2 && want.every((n) => files.includes(n)),
          `${kind}: build ${running} (${files}) after ${loads} loads, not build 2 (${want}); ` +
          `worker ${JSON.stringify(worker)}, waited for ${cacheName(v2, own.url)}`);
    note(`${kind}: the new build running at load ${loads} after it was deployed, no load failing`);
    await context.close();
    await own.stop();
    rmSync(profile, { recursive: true, force: true });
  }

  // Two builds on one site, in /a/ and /b/: each keeps its own cache, and
  // both run without their server, with and without ?no-title. A broken
  // module in a copy's cache mends itself, once, from the server.
  const both = join(scratch, 'both');
  deploy(v2, join(both, 'a'));
  deploy(v3, join(both, 'b'));
  const shared = await serve(both);
  const profile = mkdtempSync(join(tmpdir(), 'e2e_page.'));
  const context = await launchProfile(profile, { viewport: { width: 800, height: 600 } });
  await context.addInitScript(watch);
  const page = context.pages()[0] ?? await context.newPage();
  for (const copy of ['a', 'b']) {
    await page.goto(`${shared.url}${copy}/`);
    await waitState(page, 'title');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
                               { timeout: 5000 });
  }
  const names = [cacheName(v2, `${shared.url}a/`), cacheName(v3, `${shared.url}b/`)];
  await page.waitForFunction((want) => caches.keys().then((k) => k.sort().join('\n') === want),
                             names.sort().join('\n'), { timeout: 5000 })
    .catch(async () => {
      throw new Failure(`two copies: caches ${await page.evaluate(() => caches.keys())}`);
    });
  await page.goto(`${shared.url}a/`);
  await waitState(page, 'title');
  await page.evaluate(async (name) => {
    const cache = await caches.open(name);
    const wasm = (await cache.keys()).find((r) => r.url.endsWith('.wasm'));
    await cache.put(wasm, new Response('not a module',
                                       { headers: { 'Content-Type': 'application/wasm' } }));
  }, names.find((n) => n.includes('/a/')));
  await page.goto(`${shared.url}a/`);
  await pollState(page, 'title');
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
                             { timeout: 5000 });
  await page.waitForFunction((want) => caches.keys().then((k) => k.length === 2 &&
    k.includes(want)), names.find((n) => n.includes('/a/')), { timeout: 5000 });
  note('a broken module in a copy\'s cache: the copy loads itself afresh and runs');
  // (Chromium's own check, which keeps the worker busy for a while.)
  const cdp = await context.newCDPSession(page);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0,
        `installability errors: ${JSON.stringify(installabilityErrors)}`);
  note('installable: no installability errors');
  await shared.stop();
  for (const copy of ['a', 'b']) {
    for (const query of ['', '?no-title']) {
      await page.goto(`${shared.url}${copy}/${query}`);
      await waitState(page, query ? 'running' : 'title');
      if (!query) {
        await page.keyboard.press('Space');
        await waitState(page, 'running');
      }
      await page.waitForFunction(() => window.flackershow.frames >= 10, null, { timeout: 5000 });
    }
  }
  note('two builds on one site (/a/, /b/): each its own cache, both run without their server');
  await context.close();
  rmSync(profile, { recursive: true, force: true });

  // In another page's frame, as the README's snippet has it.
  // The page around it comes from another origin (another port).
  const around = mkdtempSync(join(tmpdir(), 'e2e_page.'));
  writeEmbeddingPage(around, server.url);
  const aroundServer = await serve(around);
  const outer = await browser.newContext({ viewport: { width: 800, height: 600 } });
  await outer.addInitScript(() => {
    if (window === window.top) {
      window.messages = [];
      window.addEventListener('message', (e) => window.messages.push({ origin: e.origin, ...e.data }));
    } else {
      window.puts = 0;
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        ++window.puts;
        return put.apply(this, args);
      };
    }
  });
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

  // Its state changes, posted to the page around it, from the page's origin
  // (the last one: Space on "Run again", focused at the end).
  const posted = await host.evaluate(() => window.messages);
  const origin = new URL(server.url).origin;
  check(posted.map((m) => `${m.type} ${m.state} ${m.exitStatus}`).join(', ') ===
        'flackershowstatechange running null, flackershowstatechange ended 0, ' +
        'flackershowstatechange running null' &&
        posted.every((m) => m.origin === origin), `posted to the page around it: ${JSON.stringify(posted)}`);
  note(`posted to the page around it: ${posted.map((m) => m.state).join(', ')}`);

  // Scrolled out of view, nothing is drawn and the candle goes on; back in
  // view, the picture is the candle's at once.
  await waitState(frame, 'running');
  await host.evaluate(() => window.scrollTo(0, 2500));
  await host.waitForTimeout(300);
  const away = await frame.evaluate(() => [window.puts, window.flackershow.frames]);
  await host.waitForTimeout(1000);
  const gone = await frame.evaluate(() => [window.puts, window.flackershow.frames]);
  check(gone[0] === away[0] && gone[1] - away[1] >= 14,
        `out of view: ${gone[0] - away[0]} pictures drawn, ${gone[1] - away[1]} frames in 1 s`);
  await host.evaluate(() => window.scrollTo(0, 0));
  await frame.waitForFunction((n) => window.puts > n, gone[0], { timeout: 2000 });
  check(burnDepth((await readPicture(frame)).pixels) >= 0, 'back in view: no candle on the canvas');
  note(`out of view: nothing drawn, ${gone[1] - away[1]} frames in 1 s; back in view, the candle`);

  // The page around it starts it with a message; the frame's own messages
  // (or any but its parent's) do not.
  writeFileSync(join(around, 'title.html'), `<!doctype html><html lang="en"><title>Around</title>
    <iframe src="${server.url}" title="A candle" style="width: 640px; height: 480px"></iframe>`);
  await host.goto(`${aroundServer.url}title.html`);
  const titled = await (await host.waitForSelector('iframe')).contentFrame();
  await waitState(titled, 'title');
  await titled.evaluate(() => window.postMessage({ type: 'flackershowstart' }, '*'));
  await host.waitForTimeout(300);
  check(await titled.evaluate(() => window.flackershow.state) === 'title',
        'a message not from the page around it started the candle');
  await host.evaluate(() => document.querySelector('iframe').contentWindow
    .postMessage({ type: 'flackershowstart' }, '*'));
  await waitState(titled, 'running');
  const told = await host.evaluate(() => window.messages.map((m) => m.state).join(' '));
  check(told === 'title running', `posted: ${told}`);
  note('a message from the page around it starts the candle; the frame\'s own does not');
  await outer.close();
  await aroundServer.stop();
  rmSync(around, { recursive: true, force: true });
}, async () => {
  await browser.close();
  await server.stop();
  rmSync(scratch, { recursive: true, force: true });
});
