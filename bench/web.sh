#!/usr/bin/env bash
# Measures the web page in Debian's Chromium (headless, software rendering),
# served on 127.0.0.1 by hosts/web/serve.py, in a 960 x 752 window (the
# picture 960 x 720): the page's weight (wasm and js, gzipped), the time from
# navigation to the first title page on the screen, the intervals between
# presented frames over 30 s, and the processor time of all the browser's
# processes while the candle burns. Prints the figures with their targets;
# exits 1 if one is missed. Skipped (status 0) without Chromium, node or npm.
# Usage: bench/web.sh [BUILD_DIR]   (the page is always build-web/site)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
site="$source_dir/build-web/site"
for tool in chromium emcc node npm python3 gzip; do
  command -v "$tool" >/dev/null || { echo "web: $tool is missing; skipped"; exit 0; }
done
setup_failed() {
  echo "web: $*" >&2
  exit 1
}
source "$source_dir/tests/web/setup.sh"
setup_web

weight=$(cat "$site/flackershow.wasm" "$site/flackershow.js" | gzip -9 | wc -c)
wasm=$(gzip -9 <"$site/flackershow.wasm" | wc -c)

HARNESS="$source_dir/tests/web/harness.mjs" SITE="$site" WEIGHT="$weight" WASM="$wasm" \
  node --input-type=module - <<'JS'
import { readFileSync, readdirSync } from 'node:fs';

const { launch, processTree, serve, waitState } = await import(process.env.HARNESS);
const tickMs = 54.92549321979919;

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
const browserPids = () => processTree(process.pid).filter((pid) => {
  try {
    return /chrom/i.test(readFileSync(`/proc/${pid}/comm`, 'utf8'));
  } catch {
    return false;
  }
});
const cpuSnapshot = () => new Map(browserPids().map((pid) => [pid, cpuNs(pid)]));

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

const server = await serve(process.env.SITE);
const browser = await launch();
const viewport = { width: 960, height: 752 };
try {
  // From navigation to the title page's first frame, five times, each in a
  // fresh context (nothing cached).
  const starts = [];
  for (let run = 0; run < 5; ++run) {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.addInitScript(instrument);
    await page.goto(server.url);
    await page.waitForFunction(() => window.titleShown !== undefined, null, { timeout: 5000 });
    starts.push(await page.evaluate(() => window.titleShown));
    await context.close();
  }

  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  await page.addInitScript(instrument);
  await page.goto(server.url);
  await waitState(page, 'title');
  await page.keyboard.press('Space');
  await waitState(page, 'running');
  await page.waitForTimeout(2000);
  const c0 = cpuSnapshot();
  const t0 = performance.now();
  const p0 = await page.evaluate(() => performance.now());
  await page.waitForTimeout(30000);
  const c1 = cpuSnapshot();
  const t1 = performance.now();
  const times = await page.evaluate((from) => window.presented.filter((t) => t >= from), p0);
  await page.keyboard.press('Escape');
  await waitState(page, 'ended');
  await context.close();

  let cpu = 0;
  const byType = new Map();
  for (const [pid, ns] of c1) {
    const used = ns - (c0.get(pid) ?? 0);
    cpu += used;
    let type = 'browser';
    try {
      const m = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8'));
      if (m) type = m[1];
    } catch {
      // gone
    }
    byType.set(type, (byType.get(type) ?? 0) + used);
  }
  const split = [...byType].filter(([, ns]) => ns > 0)
    .map(([type, ns]) => `${type} ${((100 * ns) / ((t1 - t0) * 1e6)).toFixed(2)}%`).join(', ');
  const cpuPercent = (100 * cpu) / ((t1 - t0) * 1e6);
  const intervals = times.slice(1).map((t, i) => t - times[i]);
  const mean = intervals.reduce((a, b) => a + b, 0) / intervals.length;
  const deviations = intervals.map((i) => Math.abs(i - tickMs)).sort((a, b) => a - b);
  const p99 = deviations[Math.min(deviations.length - 1, Math.floor(deviations.length * 0.99))];
  starts.sort((a, b) => a - b);
  const start = starts[2];
  const weight = Number(process.env.WEIGHT);
  const results = [
    [`page weight: ${(weight / 1024).toFixed(1)} KB gzipped (wasm ${(Number(process.env.WASM) / 1024).toFixed(1)} KB)`,
     'at most 64 KB', weight <= 64 * 1024],
    [`navigation to the first title page: ${start.toFixed(1)} ms (median of ${starts.length}, ` +
     `${starts.map((s) => s.toFixed(0)).join('/')})`, 'at most 100 ms', start <= 100],
    [`mean frame interval: ${mean.toFixed(3)} ms over ${intervals.length} frames ` +
     `(${(100 * (mean - tickMs) / tickMs).toFixed(3)}%)`, 'within 0.5% of 54.925 ms',
     Math.abs(mean - tickMs) <= 0.005 * tickMs],
    [`frame interval deviation: p99 ${p99.toFixed(2)} ms, largest ${deviations.at(-1).toFixed(2)} ms`,
     'p99 under 5 ms', p99 < 5],
    [`browser processes while the candle burns: ${cpuPercent.toFixed(2)}% of one core ` +
     `(${split})`, 'at most 5%', cpuPercent <= 5],
  ];
  console.log(`web page ${viewport.width}x${viewport.height} in headless Chromium:`);
  for (const [text, target, ok] of results) {
    console.log(`  ${text}   (target ${target})${ok ? '' : '   MISSED'}`);
  }
  process.exitCode = results.every(([, , ok]) => ok) ? 0 : 1;
} finally {
  await browser.close();
  await server.stop();
}
JS
