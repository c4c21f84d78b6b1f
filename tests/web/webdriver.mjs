// A W3C WebDriver session in WebKitGTK's MiniBrowser, through Debian's
// WebKitWebDriver, with what the web page's tests ask of a browser: go to an
// address, run a script in the page (evaluate, as the other drivers name
// it), press keys, click. The driver runs on 127.0.0.1 at a free port on the
// display in $DISPLAY, and ends with the session.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// The keys the tests press, as WebDriver names them.
const KEYS = { Space: ' ', Escape: '\uE00C', Enter: '\uE007', Tab: '\uE004', KeyA: 'a' };

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.unref();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Starts the driver and a session; resolves to the session.
export async function startWebKit(driver) {
  const port = await freePort();
  const process_ = spawn(driver, [`--port=${port}`, '--host=local'],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  process_.stdout.on('data', (c) => { output += c; });
  process_.stderr.on('data', (c) => { output += c; });
  const orphan = () => process_.kill();
  process.once('exit', orphan);
  const base = `http://127.0.0.1:${port}`;
  async function call(method, path, body) {
    const response = await fetch(base + path, {
      method, headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) {
      throw new Error(`WebDriver ${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
    }
    return answer.value;
  }
  let created = null;
  for (let i = 0; i < 100 && !created; ++i) {
    try {
      created = await call('POST', '/session', {
        capabilities: { alwaysMatch: {
          'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
        } },
      });
    } catch (e) {
      if (process_.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${output}`);
      if (!/fetch failed|ECONNREFUSED/.test(String(e.cause ?? e))) throw e;
      await new Promise((done) => { setTimeout(done, 100); });
    }
  }
  if (!created) throw new Error(`WebKitWebDriver did not answer: ${output}`);
  const session = `/session/${created.sessionId}`;
  const press = (value) => call('POST', `${session}/actions`, { actions: [{
    type: 'key', id: 'keyboard',
    actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }],
  }] });
  return {
    version: created.capabilities.browserVersion,
    goto: (url) => call('POST', `${session}/url`, { url }),
    // Runs `fn` in the page with `args`; a promise it returns is waited for.
    evaluate: (fn, ...args) => call('POST', `${session}/execute/sync`, {
      script: `return (${fn}).apply(null, arguments);`, args }),
    // Resolves once `fn` (run in the page with `arg`) is true.
    async waitForFunction(fn, arg, { timeout = 10000 } = {}) {
      const until = Date.now() + timeout;
      while (!(await this.evaluate(fn, arg).catch(() => false))) {
        if (Date.now() > until) throw new Error(`timed out waiting for ${fn}`);
        await new Promise((done) => { setTimeout(done, 25); });
      }
    },
    keyboard: { press: (key) => press(KEYS[key] ?? key) },
    async click(selector) {
      const element = await call('POST', `${session}/element`, { using: 'css selector', value: selector });
      await call('POST', `${session}/element/${Object.values(element)[0]}/click`, {});
    },
    async close() {
      process.off('exit', orphan);
      await call('DELETE', session).catch(() => {});
      if (process_.exitCode === null) {
        const ended = new Promise((done) => { process_.once('exit', done); });
        process_.kill();
        await ended;
      }
    },
  };
}
