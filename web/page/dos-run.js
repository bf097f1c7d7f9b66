// "Run in DOS": the picture's own program started in the emulated PC it was
// made for, the machine picexe run chooses (DOSBox-X compiled to
// WebAssembly, in dosbox-x/, copied there by the build), loaded only the
// first time it is asked for. The emulator runs in a worker of its own; its
// screen is drawn in the large view, and the keyboard goes to it while that
// screen has the focus. A batch file runs the program and says its exit
// code, which the page reads from the emulator's console.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);

  // KeyboardEvent.code to the emulator's key codes (those of GLFW).
  const KEYS = {
    Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47, Semicolon: 59, Equal: 61, BracketLeft: 91,
    Backslash: 92, BracketRight: 93, Backquote: 96, Escape: 256, Enter: 257, Backspace: 259, Insert: 260,
    Delete: 261, ArrowRight: 262, ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265, PageUp: 266, PageDown: 267, Home: 268,
    End: 269, CapsLock: 280, NumpadEnter: 335, ShiftLeft: 340, ControlLeft: 341, AltLeft: 342, ShiftRight: 344,
    ControlRight: 345, AltRight: 346,
  };
  for (let i = 0; i < 26; i++) KEYS[`Key${String.fromCharCode(65 + i)}`] = 65 + i;
  for (let i = 0; i < 10; i++) { KEYS[`Digit${i}`] = 48 + i; KEYS[`Numpad${i}`] = 320 + i; }
  for (let i = 1; i <= 12; i++) KEYS[`F${i}`] = 289 + i;

  // What the viewer's exit codes mean when a key ended it.
  function keyOfCode(code) {
    if (code === 13) return ' (Enter)';
    if (code === 27) return ' (Escape)';
    if (code === 32) return ' (the space bar)';
    if (code > 32 && code < 127) return ` (the ${String.fromCharCode(code)} key)`;
    return '';
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`${src} is missing: this copy of the page has no emulator`));
      document.head.append(script);
    });
  }

  function base64Bytes(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The module's bytes with the share loaded so far told to `report`.
  async function fetchWithProgress(url, report) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    const total = Number(response.headers.get('Content-Length')) || 0;
    const reader = response.body.getReader();
    const parts = [];
    let loaded = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      loaded += value.length;
      if (total) report(loaded / total);
    }
    const bytes = new Uint8Array(loaded);
    let at = 0;
    for (const part of parts) { bytes.set(part, at); at += part.length; }
    return bytes;
  }

  // Loads the emulator once: the package's script (for its command
  // interface), the emulator's module, compiled, and where its worker's
  // script is. Served, the module is fetched; opened from a file, where the
  // browser fetches nothing, the module and the worker's script come in
  // dosbox-x/file-bundle.js, loaded as a script. The page starts the worker
  // itself, so that nothing is fetched or evaluated by the package's loader
  // and a failure of the emulator reaches the page.
  let loading = null;
  function loadEmulator(report) {
    loading ||= (async () => {
      await loadScript('dosbox-x/emulators.js');
      let bytes;
      let workerUrl;
      if (location.protocol === 'file:') {
        await loadScript('dosbox-x/file-bundle.js');
        bytes = base64Bytes(window.DOSBOX_X_WASM);
        workerUrl = URL.createObjectURL(new Blob([window.DOSBOX_X_WORKER], { type: 'text/javascript' }));
        delete window.DOSBOX_X_WASM;
        delete window.DOSBOX_X_WORKER;
      } else {
        bytes = await fetchWithProgress('dosbox-x/wdosbox-x.wasm', report);
        workerUrl = 'dosbox-x/wdosbox-x.js';
      }
      return { emulators: window.emulators, wasmModule: await WebAssembly.compile(bytes), workerUrl };
    })();
    loading.catch(() => { loading = null; });
    return loading;
  }

  // The package's message transport to the emulator's worker, as its own
  // worker transport makes it, with the worker's failures told to `crashed`.
  function workerTransport({ wasmModule, workerUrl }, crashed) {
    const sessionId = `session-${Date.now()}`;
    const queued = [];
    let handler = null;
    const worker = new Worker(workerUrl);
    worker.onerror = (event) => {
      event.preventDefault();
      crashed(event.message || 'no reason given');
    };
    worker.onmessage = (event) => {
      const { name, props } = event.data || {};
      if (name === undefined) return;
      if (handler) handler(name, props);
      else queued.push([name, props]);
    };
    const transport = {
      sessionId,
      sendMessageToServer: (name, props, transfer) => worker.postMessage({ name, props }, transfer || []),
      initMessageHandler: (next) => {
        handler = next;
        for (const [name, props] of queued.splice(0)) handler(name, props);
      },
      exit: () => worker.terminate(),
      net: null,
    };
    transport.sendMessageToServer('wc-install', { module: wasmModule, sessionId });
    return transport;
  }

  // A DOS name for the program: 8.3, letters DOS takes, never the name of
  // a device (DOS opens CON.EXE as the console, whatever the extension).
  function dosName(name) {
    const stem = name.replace(/\.[^.]*$/, '').toUpperCase().replace(/[^A-Z0-9_-]/g, '').slice(0, 8) || 'PICTURE';
    const device = /^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$/.test(stem);
    return `${device ? `${stem}_` : stem}.EXE`;
  }

  // Runs the program, then says its exit code: IF ERRORLEVEL n holds for
  // n and above, so the tests go from the top down.
  function batch(program, args) {
    const lines = ['@echo off', `echo Running ${program}${args}`, `C:\\${program}${args}`];
    for (let n = 255; n >= 0; n--) lines.push(`IF ERRORLEVEL ${n} GOTO L${n}`);
    for (let n = 255; n >= 0; n--) lines.push(`:L${n}`, `echo ${program} ended with exit code ${n}.`, 'GOTO END');
    lines.push(':END');
    return new TextEncoder().encode(`${lines.join('\r\n')}\r\n`);
  }

  function configText(machine) {
    return `[dosbox]\nmachine=${machine}\nmemsize=16\nfastbioslogo=true\n[cpu]\ncycles=fixed 100000\n` +
      '[autoexec]\nmount c c\nc:\ncall C:\\RUN.BAT\n';
  }

  // Whether the emulator's frame shows the picture of the model's screen:
  // the brightness of both on a grid of points goes together (the emulator
  // draws Hercules in green and doubles CGA's lines, so colours and sizes
  // are not compared as such).
  function showsPicture(rgba, width, height, screen) {
    if (!screen) return false;
    const a = [];
    const b = [];
    for (let gy = 0; gy < 48; gy++) {
      for (let gx = 0; gx < 64; gx++) {
        const mx = Math.floor(((gx + 0.5) * screen.width) / 64);
        const my = Math.floor(((gy + 0.5) * screen.height) / 48);
        const ex = Math.floor((mx * width) / screen.width);
        const ey = Math.floor((my * height) / screen.height);
        const m = (my * screen.width + mx) * 4;
        const e = (ey * width + ex) * 4;
        a.push(screen.rgba[m] * 0.3 + screen.rgba[m + 1] * 0.59 + screen.rgba[m + 2] * 0.11);
        b.push(rgba[e] * 0.3 + rgba[e + 1] * 0.59 + rgba[e + 2] * 0.11);
      }
    }
    const mean = (v) => v.reduce((s, x) => s + x, 0) / v.length;
    const ma = mean(a);
    const mb = mean(b);
    let sab = 0;
    let saa = 0;
    let sbb = 0;
    for (let i = 0; i < a.length; i++) {
      sab += (a[i] - ma) * (b[i] - mb);
      saa += (a[i] - ma) ** 2;
      sbb += (b[i] - mb) ** 2;
    }
    return saa > 0 && sbb > 0 && sab / Math.sqrt(saa * sbb) > 0.9;
  }

  let session = null;

  function say(text) { byId('dos-status').textContent = text; }

  function seconds(ms) { return `${(ms / 1000).toFixed(1)} s`; }

  // `again`: a start after the emulator failed on its way to the picture,
  // timed from the first.
  async function start(again = false, startedAt = performance.now()) {
    if (!state.picture) return;
    close();
    const picture = state.picture;
    const screen = state.shown.get(picture.own)?.screen ? state.shown.get(picture.own) : null;
    const model = screen && { rgba: screen.screen, width: screen.run.screen.width, height: screen.run.screen.height };
    const { machine } = picture;
    const program = dosName(picture.name);
    const args = byId('args').value.trim() ? ` ${byId('args').value.trim().toUpperCase()}` : '';
    const own = { started: startedAt, ci: null, closed: false, frame: null, width: 0, height: 0, drawn: false };
    session = own;
    const canvas = byId('dos-screen');
    const panel = byId('dos');
    panel.hidden = false;
    panel.dataset.state = 'loading';
    delete panel.dataset.exitCode;
    delete panel.dataset.pictureMs;
    delete panel.dataset.pictureSize;
    byId('screen').hidden = true;
    byId('text-screen').hidden = true;
    canvas.hidden = false;
    canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
    // The model's account of its run does not belong beside the emulator.
    byId('run').hidden = true;
    const where = `in DOSBox-X, an emulated PC with the ${CARD_NAMES[picture.own]} (machine ${machine})`;
    canvas.focus({ preventScroll: true });
    if (narrow()) byId('result').scrollIntoView({ block: 'start' });
    try {
      say('Loading the emulator\u2026');
      const emulator = await loadEmulator((share) => {
        if (!own.closed) say(`Loading the emulator: ${Math.round(share * 100)}%\u2026`);
      });
      if (own.closed) return;
      own.loadedMs = performance.now() - own.started;
      panel.dataset.loadedMs = String(Math.round(own.loadedMs));
      say(`Starting DOS and ${program} ${where}\u2026`);
      const files = [
        { path: `c/${program}`, contents: picture.bytes.slice() },
        { path: 'c/RUN.BAT', contents: batch(program, args) },
        configText(machine),
      ];
      const crashed = (reason) => {
        if (own.closed) return;
        // Once on the way to the picture, the failure is the emulator's own
        // now and then: it is started once more before the page gives up.
        if (!own.pictureMs && !again) {
          close();
          start(true, own.started);
          return;
        }
        panel.dataset.state = 'failed';
        say(`The emulator stopped with an error of its own (${reason}); "Run in DOS" starts it afresh.`);
        own.ci?.exit().catch(() => {});
      };
      own.transport = workerTransport(emulator, crashed);
      const ci = await emulator.emulators.backend(files, own.transport);
      if (own.closed) { ci.exit(); return; }
      own.ci = ci;
      panel.dataset.state = 'running';
      say(`${program}${args} is running ${where}; keys typed on its screen go to it.`);
      const events = ci.events();
      events.onFrameSize((width, height) => { own.width = width; own.height = height; });
      events.onFrame((rgb, rgba) => {
        own.frame = rgba || rgb;
        own.frameHasAlpha = !!rgba;
        if (!own.drawn) {
          own.drawn = true;
          requestAnimationFrame(() => draw(own, model));
        }
      });
      // A panic of the emulator ends the session as its worker's failure
      // does (a WebAssembly trap, now and then); its log's errors ("Unhandled
      // videomode ...") are no failure.
      events.onMessage((type, ...parts) => {
        const text = parts.join(' ');
        if (type === 'error' && text.startsWith('[panic]')) crashed(text.slice(7));
      });
      let typed = '';
      events.onStdout((text) => {
        typed += text;
        const ended = typed.match(/ended with exit code (\d+)\./);
        if (!ended) return;
        typed = typed.slice(ended.index + ended[0].length);
        const code = Number(ended[1]);
        panel.dataset.exitCode = String(code);
        panel.dataset.state = 'exited';
        say(`${program} ended with exit code ${code}${keyOfCode(code)}` +
          `${own.pictureMs ? `; its picture came ${seconds(own.pictureMs)} after you asked` : ''}. ` +
          'DOS runs on: type RUN and Enter to run it again.');
      });
    } catch (error) {
      if (own.closed) return;
      panel.dataset.state = 'failed';
      say(`The emulator did not start: ${error.message || error}`);
    }
  }

  // Draws the latest frame, once a display frame, and notes when it first
  // shows the picture.
  function draw(own, model) {
    own.drawn = false;
    if (own.closed || !own.frame) return;
    const canvas = byId('dos-screen');
    const width = own.width || own.ci?.width();
    const height = own.height || own.ci?.height();
    if (!width || !height) return;
    if (canvas.width !== width || canvas.height !== height) { canvas.width = width; canvas.height = height; }
    const image = new ImageData(width, height);
    const source = own.frame;
    if (own.frameHasAlpha) {
      image.data.set(source.subarray(0, width * height * 4));
    } else {
      for (let i = 0, o = 0; i < width * height * 3; i += 3, o += 4) {
        image.data[o] = source[i];
        image.data[o + 1] = source[i + 1];
        image.data[o + 2] = source[i + 2];
        image.data[o + 3] = 255;
      }
    }
    canvas.getContext('2d').putImageData(image, 0, 0);
    if (!own.pictureMs && showsPicture(image.data, width, height, model)) {
      own.pictureMs = performance.now() - own.started;
      byId('dos').dataset.pictureMs = String(Math.round(own.pictureMs));
      byId('dos').dataset.pictureSize = `${width}x${height}`;
    }
  }

  function close() {
    if (!session) return;
    const own = session;
    session = null;
    own.closed = true;
    // The focus was on what now goes: it comes back to the button that started it.
    const hadFocus = byId('dos').contains(document.activeElement) || document.activeElement === byId('dos-screen');
    // Before its command interface is up, the worker is ended directly.
    if (own.ci) own.ci.exit().catch(() => {});
    else own.transport?.exit();
    byId('dos').hidden = true;
    byId('dos').dataset.state = 'closed';
    byId('dos-screen').hidden = true;
    byId('run').hidden = false;
    if (state.picture && state.shown.has(byId('card').value)) showShown(byId('card').value);
    if (hadFocus && !byId('run-dos').disabled) byId('run-dos').focus({ preventScroll: true });
  }

  function key(event, pressed) {
    const code = KEYS[event.code];
    if (!session?.ci || code === undefined) return;
    event.preventDefault();
    session.ci.sendKeyEvent(code, pressed);
  }

  byId('dos-screen').addEventListener('keydown', (event) => { if (!event.repeat) key(event, true); });
  byId('dos-screen').addEventListener('keyup', (event) => key(event, false));
  byId('dos-close').addEventListener('click', close);

  window.dosRun = { start, close };
})();
