#!/usr/bin/env bash
# Measures the web page in Debian's Chromium (headless, software rendering,
# driven by playwright-core), in Firefox ESR (headless, over WebDriver
# BiDi with puppeteer-core) and in WebKitGTK (MiniBrowser on a private Xvfb,
# over WebKitWebDriver), served on 127.0.0.1 by hosts/web/serve.py, in a
# 960 x 752 window (the picture 960 x 720): the page's weight (every file it
# fetches before it runs, gzipped, its service worker and manifest included;
# the icons beside) and what Chromium transferred from serve.py on a first
# visit, in Chromium the time from navigation to the first title page on the
# screen and its processor time with the page in another site's frame, in
# view and scrolled out of it, in Chromium and Firefox the intervals between
# presented frames over 30 s, and the processor time of all the browser's
# processes while the candle burns, side by side with a bare page that changes one
# canvas pixel at every tick of the same clock, in the same browser, taken in
# turns (in all three; WebKitGTK's processes only, its X server apart).
# Prints the figures with their targets; exits 1 if one is missed.
# Skipped (status 0) without Chromium, node or npm; Firefox and WebKitGTK only
# where they are.
# Usage: bench/web.sh [BUILD_DIR]   (the page is always build-web/site)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
site="$source_dir/build-web/site"
# shellcheck source=tests/lib.sh
source "$source_dir/tests/lib.sh" web
skip_status=0
need chromium emcc node npm python3 gzip
source "$source_dir/tests/web/setup.sh"
setup_web

gzipped() {
  local sum=0 file
  for file in "$@"; do sum=$((sum + $(gzip -9 <"$site/$file" | wc -c))); done
  echo "$sum"
}
module=$(cd "$site" && ls flackershow-*.wasm)
module=${module%.wasm}
weight=$(gzipped index.html "$module.js" "$module.wasm" sw.js manifest.webmanifest)
wasm=$(gzipped "$module.wasm")
icons=$(gzipped icon-192.png icon-512.png)

# The bare page: a canvas of the page's size, made as the page makes its own,
# whose one pixel changes at every tick of the PC clock, paced as the program is.
bare=$(mktemp -d)
trap 'rm -rf "$bare"' EXIT
webkit=""
if have WebKitWebDriver Xvfb; then
  source "$source_dir/tests/xvfb.sh" web
  trap 'cleanup; rm -rf "$bare"' EXIT
  webkit=$(command -v WebKitWebDriver)
fi
cat >"$bare/index.html" <<'HTML'
<!doctype html><html lang="en"><title>bare</title>
<body style="margin:0;background:#000;overflow:hidden">
<canvas id="c" width="640" height="700" style="width:960px;height:720px"></canvas>
<script>
  const context = document.getElementById('c').getContext('2d', { alpha: false, desynchronized: true });
  const tickMs = 54.92549321979919;
  const pixel = new ImageData(1, 1);
  let n = 0;
  function tick() {
    pixel.data.set((++n & 1) ? [255, 255, 85, 255] : [255, 85, 85, 255]);
    context.putImageData(pixel, 320, 100);
    const now = Date.now();
    setTimeout(tick, tickMs - (now % tickMs));
  }
  tick();
</script>
HTML

# From tests/web, where the drivers are installed.
cd "$source_dir/tests/web"
HARNESS="$source_dir/tests/web/harness.mjs" WEBDRIVER="$source_dir/tests/web/webdriver.mjs" \
  WEBKIT="$webkit" \
  SITE="$site" BARE="$bare" WEIGHT="$weight" WASM="$wasm" ICONS="$icons" \
  FIREFOX="$(command -v firefox-esr || true)" node --input-type=module - <<'JS'
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const { launch, processTree, serve, waitState } = await import(process.env.HARNESS);
const tickMs = 54.92549321979919;
// Seconds of frames timed, and of processor time taken for each page.
const pace = 30;
const seconds = 20;
const sleep = (ms) => new Promise((done) => { setTimeout(done, ms); });

// Processor time of a process's threads so far, in nanoseconds (0 once gone).
function cpuNs(pid) {
  try {
    let sum = 0;
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      sum += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
    }
    return sum;
  } catch {
    return 0;
  }
}
// The browser's processes: everything this script started but the servers.
const browserPids = () => processTree(process.pid).filter((pid) => {
  try {
    return pid !== process.pid && !/^(python|node)/.test(readFileSync(`/proc/${pid}/comm`, 'utf8'));
  } catch {
    return false;
  }
});
const cpuSnapshot = () => new Map(browserPids().map((pid) => [pid, cpuNs(pid)]));

// The share of one core the browser used over `seconds`.
async function cpuOver(s) {
  const c0 = cpuSnapshot();
  const t0 = performance.now();
  await sleep(s * 1000);
  const c1 = cpuSnapshot();
  const t1 = performance.now();
  let used = 0;
  for (const [pid, ns] of c1) used += ns - (c0.get(pid) ?? 0);
  return (100 * used) / ((t1 - t0) * 1e6);
}

// Every presentation's time, and the title page's first frame on the screen.
const instrument = () => {
  window.presented = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    window.presented.push(performance.now());
    return put.apply(this, args);
  };
  window.addEventListener('flackershowstatechange', (e) => {
    if (e.detail.state === 'title' && window.titleShown === undefined) {
      requestAnimationFrame(() => { window.titleShown = performance.now(); });
    }
  });
};

// The intervals between presented frames over `pace` seconds of a candle
// started by Space, as figures with their targets (the deviation's only
// where `p99Target` says, in ms).
async function frameIntervals(browser, page, url, p99Target) {
  await page.goto(url);
  await page.waitForFunction(() => window.flackershow && window.flackershow.state === 'title');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.flackershow.state === 'running');
  await sleep(1000);
  const p0 = await page.evaluate(() => performance.now());
  await sleep(pace * 1000);
  const times = await page.evaluate((from) => window.presented.filter((t) => t >= from), p0);
  const intervals = times.slice(1).map((t, i) => t - times[i]);
  const mean = intervals.reduce((a, b) => a + b, 0) / intervals.length;
  const deviations = intervals.map((i) => Math.abs(i - tickMs)).sort((a, b) => a - b);
  const p99 = deviations[Math.min(deviations.length - 1, Math.floor(deviations.length * 0.99))];
  return [
    [`${browser}, mean frame interval: ${mean.toFixed(3)} ms over ${intervals.length} frames ` +
     `(${(100 * (mean - tickMs) / tickMs).toFixed(3)}%)`, 'within 0.5% of 54.925 ms',
     Math.abs(mean - tickMs) <= 0.005 * tickMs],
    [`${browser}, frame interval deviation: p99 ${p99.toFixed(2)} ms, largest ` +
     `${deviations.at(-1).toFixed(2)} ms`,
     p99Target ? `p99 under ${p99Target} ms` : 'none: for information',
     !p99Target || p99 < p99Target],
  ];
}

// The candle and the bare page in turns, twice each, in one page of the
// browser: the two shares of a core, each the mean of its turns.
async function sideBySide(page, site, bare) {
  const share = { candle: 0, bare: 0 };
  for (let turn = 0; turn < 2; ++turn) {
    await page.goto(`${site}?no-title`);
    await page.waitForFunction(() => window.flackershow && window.flackershow.state === 'running');
    await sleep(2000);
    share.candle += (await cpuOver(seconds / 2)) / 2;
    await page.goto(bare);
    await sleep(2000);
    share.bare += (await cpuOver(seconds / 2)) / 2;
  }
  return share;
}

const server = await serve(process.env.SITE);
const bareServer = await serve(process.env.BARE);
// A page of another site (another port) with the candle in a frame above
// more of the page than the window holds.
writeFileSync(join(process.env.BARE, 'around.html'), `<!doctype html><html lang="en">
  <title>around</title><body style="margin:0"><iframe src="${server.url}?no-title"
  title="A burning candle" style="width: 100%; aspect-ratio: 4 / 3; border: 0"></iframe>
  <div style="height: 3000px"></div></body></html>`);
const aroundServer = { url: `${bareServer.url}around.html` };
const results = [];
const viewport = { width: 960, height: 752 };
const weight = Number(process.env.WEIGHT);
results.push([`page weight: ${(weight / 1024).toFixed(1)} KB gzipped with its service worker and ` +
              `manifest (wasm ${(Number(process.env.WASM) / 1024).toFixed(1)} KB; the two icons ` +
              `${(Number(process.env.ICONS) / 1024).toFixed(1)} KB more)`, 'at most 64 KB',
              weight <= 64 * 1024]);
const ratioLine = (browser, share) => [
  `${browser}: ${share.candle.toFixed(2)}% of one core while the candle burns, the bare page ` +
  `${share.bare.toFixed(2)}%: ${(share.candle / share.bare).toFixed(3)} x`,
  'at most 1.15 x', share.candle <= 1.15 * share.bare];

let browser = await launch();
try {
  // From navigation to the title page's first frame, five times, each in a
  // fresh context (nothing cached).
  const starts = [];
  let sent = null;
  for (let run = 0; run < 5; ++run) {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.addInitScript(instrument);
    await page.goto(server.url);
    await page.waitForFunction(() => window.titleShown !== undefined, null, { timeout: 5000 });
    starts.push(await page.evaluate(() => window.titleShown));
    // What came over the network, as the browser counts it (headers and all).
    sent ??= await page.evaluate(() => {
      const entries = [...performance.getEntriesByType('navigation'),
                       ...performance.getEntriesByType('resource')];
      const sum = (list) => list.reduce((total, e) => total + e.transferSize, 0);
      return { page: sum(entries.filter((e) => !/icon-|sw\.js/.test(e.name))), all: sum(entries) };
    });
    await context.close();
  }
  results.push([`Chromium, first visit transferred from serve.py: ${(sent.page / 1024).toFixed(1)} ` +
                `KB for the page, script and module (${(sent.all / 1024).toFixed(1)} KB with ` +
                'the manifest and an icon)', 'at most 64 KB', sent.page <= 64 * 1024]);
  starts.sort((a, b) => a - b);
  results.push([`Chromium, navigation to the first title page: ${starts[2].toFixed(1)} ms ` +
                `(median of ${starts.length}, ${starts.map((s) => s.toFixed(0)).join('/')})`,
                'at most 100 ms', starts[2] <= 100]);

  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  await page.addInitScript(instrument);
  results.push(...await frameIntervals('Chromium', page, server.url, 5));
  results.push(ratioLine('Chromium', await sideBySide(page, server.url, bareServer.url)));
  // In another site's frame, in view and scrolled out of it, in turns.
  await page.goto(`${aroundServer.url}`);
  await sleep(2000);
  const seen = { in: 0, out: 0 };
  for (let turn = 0; turn < 2; ++turn) {
    for (const [where, y] of [['in', 0], ['out', 2800]]) {
      await page.evaluate((top) => window.scrollTo(0, top), y);
      await sleep(1500);
      seen[where] += (await cpuOver(seconds / 2)) / 2;
    }
  }
  results.push([`Chromium, in another site's frame: ${seen.in.toFixed(2)}% of one core in view, ` +
                `${seen.out.toFixed(2)}% scrolled out of view`, 'out of view at most half',
                seen.out <= seen.in / 2]);
  await context.close();
} finally {
  await browser.close();
}

if (process.env.FIREFOX) {
  const { default: puppeteer } = await import('puppeteer-core');
  browser = await puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi',
                                     executablePath: process.env.FIREFOX, headless: true });
  try {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    await page.evaluateOnNewDocument(instrument);
    results.push(...await frameIntervals('Firefox', page, server.url, null));
    results.push(ratioLine('Firefox', await sideBySide(page, server.url, bareServer.url)));
  } finally {
    await browser.close();
  }
} else {
  console.log('web: firefox-esr is missing; its figures skipped');
}

if (process.env.WEBKIT) {
  const { startWebKit } = await import(process.env.WEBDRIVER);
  const page = await startWebKit(process.env.WEBKIT);
  try {
    results.push(ratioLine(`WebKitGTK ${page.version}`,
                           await sideBySide(page, server.url, bareServer.url)));
  } finally {
    await page.close();
  }
} else {
  console.log('web: WebKitWebDriver or Xvfb is missing; WebKitGTK\'s figures skipped');
}
await server.stop();
await bareServer.stop();

console.log(`web page ${viewport.width}x${viewport.height}, headless:`);
for (const [text, target, ok] of results) {
  console.log(`  ${text}   (target ${target})${ok ? '' : '   MISSED'}`);
}
process.exitCode = results.every(([, , ok]) => ok) ? 0 : 1;
JS
