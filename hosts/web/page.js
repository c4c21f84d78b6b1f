// The page around the program (joined to flackershow.js before the module's
// own code): the canvas and its sharp scaling, the keys, taps and controls,
// and what window.flackershow reports (flackershowStatus, index.html).
//
// The canvas #screen holds the program's 640 x 350 picture enlarged by whole
// factors, nearest neighbour (the module does that, into its memory); the
// browser then takes it, linearly filtered, to the largest 4:3 area of the
// window in device pixels, with black bars around it.
//
// Keys reach the program while the page has the focus (inside another page's
// frame: once it has been clicked or tabbed to), except Space and Enter on a
// focused control, which are the control's. Every tap or click on the picture
// is a key too; full screen comes from its control and Alt+Enter only.
//
// While the text screen is shown, its words are in #text-screen for screen
// readers; #announce says each change of state. Out of sight (the tab hidden,
// or the canvas scrolled out of the window) nothing is drawn, the program
// going on by the clock.
var flackershowPage = (function () {
  const WIDTH = 640;
  const HEIGHT = 350;
  const STATES = ['title', 'running', 'ended'];
  // The kinds flackershow_key_down returns (hosts/web/web_keys.h).
  const KEY_PRESS = 0;
  const KEY_BROWSER = 1;
  const KEY_FULLSCREEN = 2;
  // Keys that would scroll the page (or the page around its frame).
  const SCROLL_KEYS = new Set(['Space', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
                               'PageUp', 'PageDown', 'Home', 'End']);

  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const escButton = document.getElementById('esc');
  const againButton = document.getElementById('again');
  const fullscreenButton = document.getElementById('fullscreen');
  const message = document.getElementById('message');
  const textScreen = document.getElementById('text-screen');
  const announce = document.getElementById('announce');
  // Honoured by waiting on the title page for Space even with ?no-title.
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  const noTitle = new URLSearchParams(location.search).has('no-title');
  const screenContext = screen.getContext('2d', { alpha: false, desynchronized: true });
  const status = flackershowStatus.status;

  let host = 0;
  let codeAddress = 0;
  let codeCapacity = 0;
  let image = null;
  let pixels = 0;
  let wakeInput = null;
  let wakeAgain = null;
  let inView = true;
  let shownVisible = true;

  // The canvas's pixels in the module's memory, as ImageData (made again
  // when the memory has grown).
  function canvasImage() {
    if (!image || image.data.buffer !== HEAPU8.buffer) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, screen.width * screen.height * 4),
                            screen.width, screen.height);
    }
    return image;
  }

  // The canvas at its size for the window, all drawn afresh.
  function resize() {
    if (!host) return;
    pixels = _flackershow_resize(host, screen.width / WIDTH, screen.height / HEIGHT);
    image = null;
    screenContext.putImageData(canvasImage(), 0, 0);
  }

  // The same arithmetic as the window's (picture/geometry.cpp), in device pixels.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const box = stage.getBoundingClientRect();
    const outW = Math.round(box.width * ratio);
    const outH = Math.round(box.height * ratio);
    let w = outW;
    let h = Math.floor((w * 3 + 2) / 4);
    if (h > outH) {
      h = outH;
      w = Math.min(outW, Math.floor((h * 4 + 1) / 3));
    }
    if (w <= 0 || h <= 0) return;
    // Whole factors up to 16, what the module enlarges by.
    const factorX = Math.min(16, Math.max(1, Math.floor(w / WIDTH)));
    const factorY = Math.min(16, Math.max(1, Math.floor(h / HEIGHT)));
    const resized = screen.width !== WIDTH * factorX || screen.height !== HEIGHT * factorY;
    if (resized) {
      screen.width = WIDTH * factorX;
      screen.height = HEIGHT * factorY;
    }
    const style = screen.style;
    style.inset = 'auto';
    style.margin = '0';
    style.left = Math.floor((outW - w) / 2) / ratio + 'px';
    style.top = Math.floor((outH - h) / 2) / ratio + 'px';
    style.width = w / ratio + 'px';
    style.height = h / ratio + 'px';
    if (resized) resize();
  }

  function watchRatio() {
    const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', () => { layout(); watchRatio(); }, { once: true });
  }

  function wake() {
    if (wakeInput) {
      const resolve = wakeInput;
      wakeInput = null;
      resolve();
    }
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.fullscreenEnabled) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  // Hands a key-down to the program; returns what flackershow_key_down said.
  function keyDown(code, modifiers) {
    if (!host || status.state === 'failed') return -1;
    const bytes = HEAPU8;
    const n = Math.min(code.length, codeCapacity - 1);
    for (let i = 0; i < n; ++i) bytes[codeAddress + i] = code.charCodeAt(i) & 0x7f;
    bytes[codeAddress + n] = 0;
    const kind = _flackershow_key_down(host, modifiers);
    if (kind === KEY_PRESS) wake();
    return kind;
  }

  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
      (event.metaKey ? 8 : 0) | (event.getModifierState('CapsLock') ? 16 : 0) |
      (event.getModifierState('NumLock') ? 32 : 0);
  }

  window.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    const onControl = event.target instanceof HTMLButtonElement;
    if (onControl && ['Space', 'Enter', 'NumpadEnter'].includes(event.code)) return;
    // Keys typed after the end are dropped when the next run begins.
    const kind = keyDown(event.code, modifiersOf(event));
    if (kind === KEY_FULLSCREEN) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
    } else if (kind === KEY_PRESS || (kind !== KEY_BROWSER && SCROLL_KEYS.has(event.code))) {
      event.preventDefault();
    }
  });

  // Every tap or click on the picture is Space: it starts the candle on the
  // title page, and each one makes it burn faster, however quick they come.
  screen.addEventListener('click', () => {
    if (status.state === 'title' || status.state === 'running') keyDown('Space', 0);
  });

  // Seen only while the tab is shown and some of the canvas is in the window.
  function updateVisible() {
    const visible = inView && document.visibilityState !== 'hidden';
    if (visible === shownVisible) return;
    shownVisible = visible;
    if (host) _flackershow_visible(host, visible ? 1 : 0);
  }
  document.addEventListener('visibilitychange', updateVisible);
  if ('IntersectionObserver' in window) {
    new IntersectionObserver((entries) => {
      inView = entries[entries.length - 1].isIntersecting;
      updateVisible();
    }).observe(screen);
  }

  // A control hands the focus back to the picture, where the keys go on.
  function control(button, action) {
    button.addEventListener('click', () => {
      action();
      screen.focus({ preventScroll: true });
    });
  }
  control(escButton, () => keyDown('Escape', 0));
  control(fullscreenButton, toggleFullscreen);
  control(againButton, () => {
    if (wakeAgain) {
      const resolve = wakeAgain;
      wakeAgain = null;
      resolve();
    }
  });

  // Only the controls that act in the state are shown, with what they do now.
  const SAYS = {
    title: 'The title page. Press Space, or tap the picture, to light the candle.',
    running: 'The candle burns. Any key or tap makes it burn faster; Esc ends the run.',
  };
  const REDUCED = 'Reduced motion is on: the candle waits for Space.';

  function showControls() {
    const state = status.state;
    const live = state === 'title' || state === 'running' || state === 'ended';
    escButton.hidden = state !== 'running';
    againButton.hidden = state !== 'ended';
    fullscreenButton.hidden = !live || !document.fullscreenEnabled;
    const full = document.fullscreenElement !== null;
    fullscreenButton.textContent = full ? 'Leave full screen' : 'Full screen';
    fullscreenButton.title = full ? 'Leave full screen (or Alt+Enter)' : 'Full screen (or Alt+Enter)';
    const ended = status.exitStatus === 0 ? 'The run has ended.'
      : `The run stopped with an error (exit status ${status.exitStatus}).`;
    const reduced = state === 'title' && reducedMotion && noTitle;
    message.textContent = state === 'ended' ? ended : reduced ? REDUCED : '';
    if (state in SAYS || state === 'ended') {
      announce.textContent = state === 'ended' ? ended
        : reduced ? `${REDUCED} ${SAYS.title}` : SAYS[state];
    }
  }
  flackershowStatus.listen((now) => {
    const hadFocus = document.activeElement === againButton;
    showControls();
    if (now.state === 'ended') againButton.focus({ preventScroll: true });
    else if (hadFocus) screen.focus({ preventScroll: true });
  });
  document.addEventListener('fullscreenchange', () => {
    showControls();
    layout();
  });
  window.addEventListener('resize', layout);
  watchRatio();
  layout();

  // Instantiates the module compiled while the page loaded (index.html); a
  // module that cannot be had fails the page, with what to do.
  Module.instantiateWasm = (imports, receive) => {
    Module.wasm.then((module) => WebAssembly.instantiate(module, imports))
      .then((instance) => receive(instance))
      .catch((what) => flackershowStatus.fail(
        `The program (flackershow.wasm) could not be loaded (${what}): reload the page, ` +
        'or ask whoever serves it to build it again.', true));
    return {};
  };
  Module.onAbort = (what) => flackershowStatus.fail(`The program stopped (${what}): reload the page.`);

  return {
    attach(hostAddress, code, capacity) {
      host = hostAddress;
      codeAddress = code;
      codeCapacity = capacity;
      resize();
      if (!shownVisible) _flackershow_visible(host, 0);
    },
    // The text screen as 80 x 25 UTF-16 code units at `address`, or none (0):
    // its lines with words, in reading order, boxes and blocks left out.
    setText(address) {
      if (!address) {
        textScreen.hidden = true;
        textScreen.replaceChildren();
        return;
      }
      const units = HEAPU16.subarray(address >> 1, (address >> 1) + 80 * 25);
      const lines = [];
      for (let row = 0; row < 25; ++row) {
        const text = String.fromCharCode(...units.subarray(row * 80, row * 80 + 80))
          .replace(/[\u0000-\u001f\u2500-\u259f\u25a0-\u25ff]/g, ' ').replace(/\s+/g, ' ').trim();
        if (/[\p{L}\p{N}]/u.test(text)) lines.push(text);
      }
      textScreen.replaceChildren(...lines.map((line) => {
        const p = document.createElement('p');
        p.textContent = line;
        return p;
      }));
      textScreen.hidden = lines.length === 0;
    },
    // The part (x, y, w, h) of the canvas has changed.
    present(x, y, w, h) {
      screenContext.putImageData(canvasImage(), 0, 0, x, y, w, h);
    },
    // The program's state; told once the program next waits, so that what it
    // shows in the new state is on the canvas by then.
    setState(state, exitStatus) {
      queueMicrotask(() => flackershowStatus.set(STATES[state], exitStatus));
    },
    setFrames(frames) {
      status.frames = frames;
    },
    // With ?no-title in the address, the candle burns at once, unless the
    // system asks for reduced motion.
    startsBurning() {
      return noTitle && !reducedMotion;
    },
    // A message from the page around this one asks it to start: Space on
    // the title page, "Run again" once it has ended.
    start() {
      if (status.state === 'title') keyDown('Space', 0);
      else if (status.state === 'ended') againButton.click();
    },
    waitInput() {
      return new Promise((resolve) => { wakeInput = resolve; });
    },
    waitAgain() {
      return new Promise((resolve) => { wakeAgain = resolve; });
    },
  };
})();
