// The page around the program (joined to flackershow.js before the module's
// own code): the canvas and its sharp scaling, the keys, taps and controls,
// and window.flackershow.
//
// The canvas #screen holds the program's 640 x 350 picture enlarged by whole
// factors, nearest neighbour (the module does that, into its memory); the
// browser then takes it, linearly filtered, to the largest 4:3 area of the
// window in device pixels, with black bars around it.
var flackershowPage = (function () {
  const WIDTH = 640;
  const HEIGHT = 350;
  const STATES = ['title', 'running', 'ended'];
  // The kinds flackershow_key_down returns (hosts/web/web_keys.h).
  const KEY_PRESS = 0;
  const KEY_FULLSCREEN = 2;

  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const escButton = document.getElementById('esc');
  const againButton = document.getElementById('again');
  const fullscreenButton = document.getElementById('fullscreen');
  const message = document.getElementById('message');
  const screenContext = screen.getContext('2d', { alpha: false, desynchronized: true });

  let host = 0;
  let codeAddress = 0;
  let codeCapacity = 0;
  let image = null;
  let pixels = 0;
  let wakeInput = null;
  let wakeAgain = null;

  const status = { state: 'loading', frames: 0, exitStatus: null };
  const api = Object.freeze(Object.defineProperties({}, {
    state: { get: () => status.state, enumerable: true },
    frames: { get: () => status.frames, enumerable: true },
    exitStatus: { get: () => status.exitStatus, enumerable: true },
  }));
  Object.defineProperty(window, 'flackershow', { value: api, enumerable: true });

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
    screen.style.left = Math.floor((outW - w) / 2) / ratio + 'px';
    screen.style.top = Math.floor((outH - h) / 2) / ratio + 'px';
    screen.style.width = w / ratio + 'px';
    screen.style.height = h / ratio + 'px';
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
    if (!host) return -1;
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
    // At the end the keys are the browser's again: Enter or Space on
    // "Run again", which has the focus.
    if (status.state === 'ended' || event.isComposing) return;
    const kind = keyDown(event.code, modifiersOf(event));
    if (kind === KEY_PRESS) {
      event.preventDefault();
    } else if (kind === KEY_FULLSCREEN) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
    }
  });

  // A tap or click on the picture is Space: it starts the candle on the title
  // page and makes it burn faster. The second click of a double click only
  // toggles fullscreen.
  screen.addEventListener('click', (event) => {
    if (event.detail <= 1 && status.state !== 'ended') keyDown('Space', 0);
  });
  stage.addEventListener('dblclick', (event) => {
    event.preventDefault();
    toggleFullscreen();
  });

  function control(button, action) {
    button.addEventListener('click', () => {
      button.blur();
      action();
    });
  }
  control(escButton, () => keyDown('Escape', 0));
  control(fullscreenButton, toggleFullscreen);
  control(againButton, () => {
    if (wakeAgain) {
      const resolve = wakeAgain;
      wakeAgain = null;
      againButton.hidden = true;
      resolve();
    }
  });
  if (!document.fullscreenEnabled) fullscreenButton.hidden = true;
  document.addEventListener('fullscreenchange', () => {
    fullscreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    layout();
  });
  window.addEventListener('resize', layout);
  watchRatio();
  layout();

  // Browsers fetch nothing for a page opened as a file; say what to do.
  if (location.protocol === 'file:') {
    message.textContent = 'The page has to come from a web server (make serve), not from a file.';
  }
  // Instantiates the module compiled while the page loaded (index.html).
  if (Module.wasm) {
    Module.instantiateWasm = (imports, receive) => {
      Module.wasm.then((module) => WebAssembly.instantiate(module, imports))
        .then((instance) => receive(instance))
        .catch((what) => abort(what));
      return {};
    };
  }
  Module.onAbort = (what) => {
    if (location.protocol !== 'file:') message.textContent = 'The page could not start: ' + what;
  };

  return {
    attach(hostAddress, code, capacity) {
      host = hostAddress;
      codeAddress = code;
      codeCapacity = capacity;
      resize();
    },
    // The part (x, y, w, h) of the canvas has changed.
    present(x, y, w, h) {
      screenContext.putImageData(canvasImage(), 0, 0, x, y, w, h);
    },
    setState(state, frames, exitStatus) {
      status.state = STATES[state];
      status.frames = frames;
      status.exitStatus = status.state === 'ended' ? exitStatus : null;
      escButton.hidden = status.state === 'ended';
      againButton.hidden = status.state !== 'ended';
      message.textContent = status.state !== 'ended' ? ''
        : exitStatus === 0 ? 'The run has ended.'
          : `The run stopped with an error (exit status ${exitStatus}).`;
      if (status.state === 'ended') againButton.focus();
      window.dispatchEvent(new CustomEvent('flackershowstatechange', {
        detail: { state: status.state, frames: status.frames, exitStatus: status.exitStatus },
      }));
    },
    setFrames(frames) {
      status.frames = frames;
    },
    waitInput() {
      return new Promise((resolve) => { wakeInput = resolve; });
    },
    waitAgain() {
      return new Promise((resolve) => { wakeAgain = resolve; });
    },
  };
})();
