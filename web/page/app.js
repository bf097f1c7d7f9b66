// The page: opens images and self-executing pictures, sends the work to the
// worker (worker.js) and shows what comes back. The worker is started at
// once and loads everything it needs, so that nothing is fetched later.
'use strict';

const $ = (id) => document.getElementById(id);

// ---- The worker ----------------------------------------------------------

let worker = null;
let workerReady = null;
let nextId = 1;
const pending = new Map();

// Opened from a file, the browser fetches nothing: the worker then comes
// from file-bundle.js (written by the build), which holds the worker's
// scripts and the WebAssembly module as text, loaded once as a script.
let bundledWorker = null;

function loadBundledWorker() {
  if (!bundledWorker) {
    bundledWorker = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'file-bundle.js';
      script.onload = () => resolve(URL.createObjectURL(new Blob([PAGE_WORKER_SOURCE], { type: 'text/javascript' })));
      script.onerror = () => reject(new Error('file-bundle.js, which the page needs when it is opened from a file, ' +
        'is missing: keep it beside index.html'));
      document.head.append(script);
    });
  }
  return bundledWorker;
}

function startWorker() {
  if (location.protocol === 'file:') {
    workerReady = loadBundledWorker().then((url) => listen(new Worker(url)));
  } else {
    workerReady = listen(new Worker('worker.js'));
  }
  workerReady.then(() => setStatus('Ready. Choose or drop a file.'),
    (error) => showError(error.message));
}

// Takes the worker's messages; settles when its module has loaded.
function listen(started) {
  worker = started;
  return new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'ready') { resolve(); return; }
      if (message.type === 'failed') { reject(new Error(message.message)); return; }
      const job = pending.get(message.id);
      if (!job) return;
      if (message.type === 'progress') { showProgress(message.step, message.fraction); return; }
      pending.delete(message.id);
      if (message.type === 'done') job.resolve(message.output);
      else job.reject(new UserError(message.message));
      if (message.fatal) restartWorker();
    };
    worker.onerror = (event) => {
      event.preventDefault();
      const error = new Error(`the page's worker stopped: ${event.message || 'no reason given'}`);
      reject(error);
      for (const job of pending.values()) job.reject(error);
      pending.clear();
    };
  });
}

class UserError extends Error {}

// Runs one job; the Stop button ends it by ending the worker, which is
// then started afresh.
async function run(job, input, transfer = []) {
  await workerReady;
  const id = nextId++;
  const done = new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
  worker.postMessage({ id, job, input }, transfer);
  busy(true);
  try {
    return await done;
  } finally {
    busy(false);
  }
}

function restartWorker(reason = 'Stopped.') {
  worker?.terminate();
  for (const job of pending.values()) job.reject(new UserError(reason));
  pending.clear();
  busyCount = 0;
  showBusy();
  startWorker();
}

function stopWork() {
  stopPlaying();
  restartWorker();
}

// ---- Status, progress, errors ---------------------------------------------

let busyCount = 0;

function busy(on) {
  busyCount = Math.max(0, busyCount + (on ? 1 : -1));
  showBusy();
}

function showBusy() {
  const working = busyCount > 0;
  $('progress').hidden = !working;
  $('stop').hidden = !working;
  for (const id of ['make-button', 'show-button', 'play-button', 'save-picture', 'save-screen']) $(id).disabled = working;
  if (!working) $('progress').removeAttribute('value');
}

function showProgress(step, fraction) {
  setStatus(`Working: ${step}\u2026`);
  if (fraction != null) $('progress').value = fraction;
}

function setStatus(text) { $('status').textContent = text; }

function showError(text) {
  $('error').textContent = text;
  $('error').hidden = false;
  setStatus('');
}

function clearError() { $('error').hidden = true; $('error').textContent = ''; }

function reportFailure(error) {
  if (error instanceof UserError) showError(error.message);
  else showError(`Something went wrong: ${error.message || error}`);
}

// ---- Opening files ----------------------------------------------------------

// What the page holds: the image the user gave (for making) and the
// self-executing picture (given, or made from that image).
const state = { image: null, picture: null, screen: null };

async function openFile(file) {
  clearError();
  stopPlaying();
  setStatus(`Opening ${file.name}\u2026`);
  const bytes = new Uint8Array(await file.arrayBuffer());
  const sniffed = sniffFile(bytes);
  if (sniffed.kind === 'picture') {
    state.image = null;
    $('make').hidden = true;
    await openPicture(bytes, file.name);
    return;
  }
  if (sniffed.kind === 'unknown') {
    $('make').hidden = true;
    $('picture').hidden = true;
    showError(`${file.name}: this is neither an image the page can read (JPEG, PNG, GIF, WebP) ` +
      'nor a self-executing picture.');
    return;
  }
  const problem = imageProblem(sniffed);
  if (problem) {
    $('make').hidden = true;
    showError(`${file.name}: ${problem}`);
    return;
  }
  state.image = { bytes, name: file.name, type: file.type, format: sniffed.format };
  $('source').textContent = `${file.name}: ${sniffed.format} image, ${sniffed.width} x ${sniffed.height} pixels.`;
  $('made').textContent = '';
  $('make').hidden = false;
  setStatus('Choose the target and press "Make the picture".');
  $('make-button').focus();
}

async function makePicture() {
  clearError();
  stopPlaying();
  const options = {
    target: $('target').value,
    place: $('place').value,
    crop: $('crop').checked,
    dither: $('dither').value,
    background: $('background').value.replace('#', '').toUpperCase(),
  };
  try {
    const made = await run('make', { bytes: state.image.bytes, type: state.image.type, format: state.image.format,
      name: state.image.name, options });
    const psnr = made.psnr >= 99 ? 'exact' : `${made.psnr.toFixed(2)} dB`;
    $('made').dataset.psnr = made.psnr;
    $('made').textContent = `Made ${made.name}: ${made.width} x ${made.height}, ${made.bits} bit` +
      `${made.bits === 1 ? '' : 's'}, ${made.colours} colours, ${made.file.length.toLocaleString('en')} bytes; ` +
      `PSNR against the image as the card shows it ${psnr}; ${Math.round(made.milliseconds)} ms.`;
    // Only a CMYK JPEG is decoded by the browser: say so.
    if (!made.sameAsPicexe) {
      $('made').textContent += ' Its CMYK colours were converted by the browser, so the file may differ a little from picexe make\'s.';
    }
    await openPicture(made.file, made.name, { made: true, target: options.target });
  } catch (error) {
    reportFailure(error);
  }
}

// Which card shows a picture made for a target.
const CARD_OF_TARGET = { cga: 'cga', hercules: 'hercules', ega: 'ega', vga16: 'vga', vga: 'vga', svga: 'tseng' };

async function openPicture(bytes, name, { made = false, target = null } = {}) {
  try {
    const described = await run('describe', { bytes, name });
    state.picture = { bytes, name, info: described.info };
    $('info').textContent = described.text;
    const data = described.info.data;
    const cut = data.readable && !data.complete;
    $('picture-name').textContent = `${name}${made ? ' (made here)' : ''}` +
      (cut ? `: cut short, its data ends in line ${data.linesWhole} of ${data.lines}.` : '');
    $('picture').hidden = false;
    if (target) $('card').value = CARD_OF_TARGET[target];
    await showScreen();
    if (cut) showError(`${name} is cut short: its data ends in line ${data.linesWhole} of ${data.lines}; ` +
      'the screen shows what the viewer draws of it.');
  } catch (error) {
    $('picture').hidden = true;
    state.picture = null;
    reportFailure(error);
  }
}

// ---- Showing and playing ------------------------------------------------------

function cardOptions() {
  const options = { card: $('card').value, args: $('args').value.trim() ? ` ${$('args').value.trim()}` : '',
    keys: $('keys').value.trim() };
  for (const id of ['videoMemory', 'startMode', 'sequencer0B', 'tridentId', 'oakVersion', 'tsengCrtc33Bits',
    'vesaGranularity', 'vesaWindowSize', 'vesaPitch', 'vesaLines']) {
    const value = Number($(id).value);
    if (!Number.isInteger(value)) throw new UserError(`${$(id).parentElement.textContent.trim()}: a whole number, please.`);
    options[id] = value;
  }
  for (const id of ['vesaNoWindowFunction', 'vesaNo0101', 'vesaNoEndMark', 'vesaFail', 'herculesNoStatus',
    'unmappedA000Floats']) options[id] = $(id).checked;
  return options;
}

// The screen canvas, sized to the image and showing it in place of the text.
function drawImage(image) {
  const canvas = $('screen');
  if (canvas.width !== image.width || canvas.height !== image.height) {
    canvas.width = image.width;
    canvas.height = image.height;
  }
  canvas.getContext('2d').putImageData(image, 0, 0);
  $('text-screen').hidden = true;
  canvas.hidden = false;
}

function drawRgba(rgba, width, height) {
  drawImage(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4), width, height));
}

function drawText(text) {
  $('text-screen').textContent = text || '';
  $('text-screen').hidden = false;
  $('screen').hidden = true;
}

function describeRun(run) {
  const parts = [`The viewer chose the ${run.adapter} adapter`];
  if (run.displayed) parts.push(`showed the picture in mode 0x${run.modeAtDisplayEnd.toString(16).toUpperCase()}`);
  else parts.push('did not show the picture');
  let text = parts.join(' and ') + `, and exited with code ${run.exitCode}`;
  if (run.timedOut) text = `${text}; the run was stopped after ${run.ticksElapsed} timer ticks`;
  return `${text}.${run.text ? ` It wrote: \u201c${run.text.trim()}\u201d` : ''}`;
}

async function showScreen() {
  clearError();
  stopPlaying();
  if (!state.picture) return;
  try {
    const shown = await run('show', { bytes: state.picture.bytes, options: cardOptions() });
    state.screen = null;
    if (shown.screen) {
      const s = shown.run.screen;
      state.screen = { rgba: shown.screen, width: s.width, height: s.height, aspectX: s.aspectX, aspectY: s.aspectY };
      drawRgba(shown.screen, s.width, s.height);
      $('save-screen').disabled = false;
    } else {
      drawText(shown.run.text);
    }
    $('run').textContent = describeRun(shown.run);
    setStatus(`Shown on the ${$('card').value} card.`);
  } catch (error) {
    reportFailure(error);
  }
}

let playing = null;

function stopPlaying() {
  if (playing) cancelAnimationFrame(playing.frame);
  playing = null;
  $('play-button').textContent = 'Play the run as it happens';
}

// The run's frames at the model's own times: the fade in, the wait, the fade
// out and the exit, drawn as the real machine would show them.
async function playRun() {
  if (playing) { stopPlaying(); return; }
  clearError();
  try {
    const recorded = await run('play', { bytes: state.picture.bytes, options: cardOptions() });
    const r = recorded.run;
    if (!r.frames.length) {
      drawText(r.text);
      $('run').textContent = describeRun(r);
      return;
    }
    const block = recorded.block;
    const base = r.base;
    const indices = base.colours ? block.subarray(base.indicesOffset, base.indicesOffset + base.width * base.height) : null;
    const image = base.colours ? new ImageData(base.width, base.height) : null;
    const pixels = image ? new Uint32Array(image.data.buffer) : null;
    const lut = new Uint32Array(256);
    const view = new DataView(block.buffer, block.byteOffset, block.byteLength);

    function draw(frame) {
      if (frame.kind === 'text') { drawText(r.text); return; }
      if (frame.kind === 'whole') {
        drawRgba(block.subarray(frame.offset, frame.offset + frame.width * frame.height * 4), frame.width, frame.height);
        return;
      }
      for (let k = 0; k < base.colours; k++) {
        const c = view.getUint32(frame.offset + k * 4, true);
        lut[k] = 0xFF000000 | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >>> 16) & 0xFF);
      }
      for (let i = 0; i < pixels.length; i++) pixels[i] = lut[indices[i]];
      drawImage(image);
    }

    // What the machine is doing from each frame on: palette uploads before
    // the wait are the fade in, after it the fade out.
    let waited = false;
    const doing = r.frames.map((f) => {
      if (f.event === 'waitEnded') waited = true;
      if (f.event === 'palette') return waited ? 'fading out' : 'fading in';
      return { drawn: 'drawn', waitStarted: 'waiting', waitEnded: 'fading out', exit: 'exited' }[f.event] || f.event;
    });
    const start = performance.now() - r.frames[0].ms;
    let next = 0;
    playing = { frame: 0 };
    $('play-button').textContent = 'Stop playing';
    const step = () => {
      if (!playing) return;
      const now = performance.now() - start;
      let shown = -1;
      while (next < r.frames.length && r.frames[next].ms <= now) shown = next++;
      if (shown >= 0) {
        draw(r.frames[shown]);
        const f = r.frames[shown];
        $('run').textContent = `${(f.ms / 1000).toFixed(1)} s: ${doing[shown]}`;
      }
      if (next < r.frames.length) {
        playing.frame = requestAnimationFrame(step);
      } else {
        stopPlaying();
        $('run').textContent = `${$('run').textContent}. ${describeRun(r)}`;
      }
    };
    playing.frame = requestAnimationFrame(step);
  } catch (error) {
    reportFailure(error);
  }
}

// ---- Downloads -----------------------------------------------------------------

function save(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function stem(name) { return name.replace(/\.[^.]*$/, ''); }

async function savePicturePng() {
  clearError();
  try {
    const { png } = await run('extract', { bytes: state.picture.bytes });
    save(png, `${stem(state.picture.name)}.png`);
    setStatus(`Saved ${stem(state.picture.name)}.png.`);
  } catch (error) {
    reportFailure(error);
  }
}

async function saveScreenPng() {
  clearError();
  if (!state.screen) { showError('This card shows no picture, so there is no screen to save.'); return; }
  try {
    const s = state.screen;
    const { png } = await run('screenPng', { rgba: s.rgba.slice(), width: s.width, height: s.height,
      aspectX: s.aspectX, aspectY: s.aspectY });
    const name = `${stem(state.picture.name)}-${$('card').value}.png`;
    save(png, name);
    setStatus(`Saved ${name}.`);
  } catch (error) {
    reportFailure(error);
  }
}

// ---- Wiring ------------------------------------------------------------------------

function setUp() {
  startWorker();
  showBusy();
  $('file').addEventListener('change', async () => {
    const file = $('file').files[0];
    if (!file) return;
    await openFile(file);
    $('file').value = '';  // so that the same file can be chosen again
  });
  document.addEventListener('dragover', (event) => { event.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer.files[0];
    if (file) openFile(file);
  });
  $('stop').addEventListener('click', stopWork);
  $('make-form').addEventListener('submit', (event) => { event.preventDefault(); makePicture(); });
  $('show-form').addEventListener('submit', (event) => { event.preventDefault(); showScreen(); });
  $('card').addEventListener('change', showScreen);
  $('play-button').addEventListener('click', playRun);
  $('save-exe').addEventListener('click', () => save(new Blob([state.picture.bytes], { type: 'application/octet-stream' }),
    state.picture.name));
  $('save-picture').addEventListener('click', savePicturePng);
  $('save-screen').addEventListener('click', saveScreenPng);
  document.addEventListener('keydown', (event) => { if (event.key === 'Escape' && busyCount) stopWork(); });
}

setUp();
