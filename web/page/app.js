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
// Work the user stopped: said in the status, not as an error.
class Stopped extends Error {}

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

function restartWorker() {
  worker?.terminate();
  for (const job of pending.values()) job.reject(new Stopped('Stopped.'));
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
// The control that had the focus when work began: disabling it drops the
// focus to the page, so it gets it back when the work ends.
let focusedBeforeWork = null;

function busy(on) {
  busyCount = Math.max(0, busyCount + (on ? 1 : -1));
  showBusy();
}

const BUSY_CONTROLS = ['make-button', 'show-button', 'play-button', 'save-exe', 'save-picture', 'save-screen', 'run-dos'];

function showBusy() {
  const working = busyCount > 0;
  const focused = document.activeElement;
  if (working && focused && focused !== document.body && !focusedBeforeWork) focusedBeforeWork = focused;
  $('progress').hidden = !working;
  $('stop').hidden = !working;
  for (const id of BUSY_CONTROLS) $(id).disabled = working;
  if (!working) {
    $('progress').removeAttribute('value');
    progressSpan = [0, 1];
    $('save-screen').disabled = !state.screen;
    const back = focusedBeforeWork;
    focusedBeforeWork = null;
    if (back && back.isConnected && !back.disabled && back.offsetParent !== null &&
        (document.activeElement === document.body || document.activeElement === null)) {
      back.focus({ preventScroll: true });
    }
  }
}

// The share of the bar the job under way fills: a make and the showing
// that follows it are one stretch of work, with one bar that only moves on.
let progressSpan = [0, 1];

function showProgress(step, fraction) {
  setStatus(`Working: ${step}\u2026`);
  if (fraction != null) $('progress').value = progressSpan[0] + (progressSpan[1] - progressSpan[0]) * fraction;
}

function spanProgress(from, to) { progressSpan = [from, to]; }

function setStatus(text) { $('status').textContent = text; }

function showError(text) {
  $('error').textContent = text;
  $('error').hidden = false;
  setStatus('');
}

function clearError() { $('error').hidden = true; $('error').textContent = ''; }

function reportFailure(error) {
  if (error instanceof Stopped) setStatus('Stopped.');
  else if (error instanceof UserError) showError(error.message);
  else showError(`Something went wrong: ${error.message || error}`);
}

// No picture any more: its screens, its summary and its controls go, so
// that nothing old stands beside a new error.
function clearResult() {
  stopPlaying();
  window.dosRun?.close();
  state.picture = null;
  state.screen = null;
  state.shown = new Map();
  $('outcome').hidden = true;
  $('picture').hidden = true;
  $('empty').hidden = false;
  $('made').textContent = '';
  delete $('made').dataset.psnr;
  $('cards').replaceChildren();
  $('info').textContent = '';
  $('measured').textContent = '';
}

// ---- Opening files ----------------------------------------------------------

// What the page holds: the image the user gave (for making), the
// self-executing picture (given, or made from that image), the screen in
// the large view, and what each card showed of the picture.
const state = { image: null, picture: null, screen: null, shown: new Map() };

function sizeInWords(bytes) {
  if (bytes < 10000) return `${bytes.toLocaleString('en')} bytes`;
  if (bytes < 1e6) return `${Math.round(bytes / 1024).toLocaleString('en')} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

async function openFile(file) {
  clearError();
  stopPlaying();
  $('file-name').textContent = `${file.name} (${sizeInWords(file.size)})`;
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
    clearResult();
    showError(`${file.name}: this is neither an image the page can read (JPEG, PNG, GIF, WebP) ` +
      'nor a self-executing picture.');
    return;
  }
  const problem = imageProblem(sniffed);
  if (problem) {
    $('make').hidden = true;
    clearResult();
    showError(`${file.name}: ${problem}`);
    return;
  }
  state.image = { bytes, name: file.name, type: file.type, format: sniffed.format };
  $('source').textContent = `${file.name}: ${sniffed.format} image, ${sniffed.width} x ${sniffed.height} pixels.`;
  $('make').hidden = false;
  setStatus('Choose the target and press "Make the picture".');
  $('make-button').focus();
}

// How close a picture is to its image, in words: from the PSNR of the
// picture as its card shows it against the image scaled to the screen.
function closeness(psnr, bits) {
  if (psnr >= 99) return 'It is the image exactly.';
  if (bits === 1) {
    return 'Black and white only: shades of the image become patterns of dots, as in a newspaper photograph.';
  }
  if (psnr >= 40) return 'It looks just like the image.';
  if (psnr >= 32) return 'It looks very close to the image; smooth shading shows a fine grain up close.';
  if (psnr >= 26) return 'It looks close to the image; smooth shading is grainy and fine shades of colour merge.';
  if (psnr >= 20) return 'A fair likeness: the card mixes its few colours from dots, so the picture is grainy.';
  return 'A rough likeness: the card has far fewer colours than the image needs.';
}

function colourWords(colours) { return colours === 2 ? 'black and white' : `${colours} colours`; }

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
  // One stretch of work from the make to the last screen, so that nothing
  // counts as done in between.
  busy(true);
  try {
    spanProgress(0, 0.8);
    const made = await run('make', { bytes: state.image.bytes, type: state.image.type, format: state.image.format,
      name: state.image.name, options });
    const psnr = made.psnr >= 99 ? 'exact' : `${made.psnr.toFixed(2)} dB`;
    $('made').dataset.psnr = made.psnr;
    const summary = `Made ${made.name}: ${made.width} x ${made.height} pixels in ${colourWords(made.colours)}, ` +
      `${sizeInWords(made.file.length)}.`;
    $('made').replaceChildren(summary, ' ', Object.assign(document.createElement('strong'),
      { textContent: closeness(made.psnr, made.bits) }));
    $('measured').textContent = `${made.width} x ${made.height}, ${made.bits} bit${made.bits === 1 ? '' : 's'} a pixel, ` +
      `${made.colours} colours, ${made.file.length.toLocaleString('en')} bytes; PSNR against the image as the card ` +
      `shows it ${psnr}; made in ${Math.round(made.milliseconds)} ms.`;
    // Only a CMYK JPEG is decoded by the browser: say so.
    if (!made.sameAsPicexe) {
      $('made').append(' Its CMYK colours were converted by the browser, so the file may differ a little from picexe make\'s.');
    }
    spanProgress(0.8, 0.85);
    await openPicture(made.file, made.name, { made: true, spanned: true });
    if (state.picture && narrow()) $('result').scrollIntoView({ block: 'start' });
  } catch (error) {
    if (!(error instanceof Stopped)) clearResult();
    reportFailure(error);
  } finally {
    busy(false);
  }
}

// The one-column layout (style.css), where the result stands below the controls.
function narrow() { return !window.matchMedia('(min-width: 60rem)').matches; }

// The cards' names as the page shows them.
const CARD_NAMES = {
  none: 'no graphics card (monochrome text)', cga: 'CGA', hercules: 'Hercules', ega: 'EGA', vga: 'VGA',
  paradise: 'Paradise super VGA', ati: 'ATI super VGA', trident: 'Trident 8900 super VGA',
  tseng: 'Tseng ET4000 super VGA', oak: 'Oak super VGA', vesa: 'VESA super VGA',
};
const SHORT_CARD_NAMES = {
  cga: 'CGA', hercules: 'Hercules', ega: 'EGA', vga: 'VGA', paradise: 'Paradise', ati: 'ATI', trident: 'Trident',
  tseng: 'Tseng', oak: 'Oak', vesa: 'VESA',
};

async function openPicture(bytes, name, { made = false, spanned = false } = {}) {
  busy(true);
  try {
    if (!spanned) spanProgress(0, 0.2);
    const described = await run('describe', { bytes, name });
    const header = described.info.header;
    // The card and the emulator's machine the picture was made for, as
    // picexe info gives them: the ones picexe show and picexe run choose.
    const { card: own, machine } = described.info.madeFor;
    const cards = described.info.adapters.filter((a) => !a.refused).map((a) => a.adapter);
    state.picture = { bytes, name, info: described.info, own, machine, cards };
    state.shown = new Map();
    $('info').textContent = described.text;
    const data = described.info.data;
    const cut = data.readable && !data.complete;
    if (!made) {
      delete $('made').dataset.psnr;
      $('made').textContent = `Opened ${name}: ${header.width} x ${header.height} pixels in ` +
        `${header.bitsPerPixel === 1 ? 'black and white' : `up to ${2 ** header.bitsPerPixel} colours`}, ` +
        `${sizeInWords(bytes.length)}; made for the ${CARD_NAMES[own]}.`;
      $('measured').textContent = '';
    }
    $('picture-name').textContent = `${name}${made ? ' (made here)' : ''}` +
      (cut ? `: cut short, its data ends in line ${data.linesWhole} of ${data.lines}.` : '');
    $('picture').hidden = false;
    $('outcome').hidden = false;
    $('empty').hidden = true;
    $('card').value = own;
    spanProgress(spanned ? 0.85 : 0.2, 1);
    await showAll();
    if (cut) showError(`${name} is cut short: its data ends in line ${data.linesWhole} of ${data.lines}; ` +
      'the screen shows what the viewer draws of it.');
  } catch (error) {
    if (!(error instanceof Stopped)) clearResult();
    reportFailure(error);
  } finally {
    busy(false);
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

function cardOptionsOrNull(withoutCard) {
  try {
    const options = cardOptions();
    if (withoutCard) delete options.card;
    return options;
  } catch {
    return null;
  }
}

// The screen canvas, sized to the image and showing it in place of the text.
function drawImage(image) {
  if (!$('dos').hidden) window.dosRun?.close();
  const canvas = $('screen');
  if (canvas.width !== image.width || canvas.height !== image.height) {
    canvas.width = image.width;
    canvas.height = image.height;
  }
  canvas.getContext('2d').putImageData(image, 0, 0);
  $('text-screen').hidden = true;
  canvas.hidden = false;
  // Pixels drawn larger stay sharp; a screen drawn smaller than it is (a
  // dithered Hercules screen in a narrow window) is smoothed, not aliased.
  const shrunk = canvas.clientWidth < canvas.width || canvas.clientHeight < canvas.height;
  canvas.style.imageRendering = shrunk ? 'auto' : 'pixelated';
}

function drawRgba(rgba, width, height) {
  drawImage(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4), width, height));
}

function drawText(text) {
  if (!$('dos').hidden) window.dosRun?.close();
  $('text-screen').textContent = text || '';
  $('text-screen').hidden = false;
  $('screen').hidden = true;
}

function describeRun(run) {
  const name = CARD_NAMES[run.adapter];
  const parts = [run.adapter === 'none' || !name ? 'The viewer found no graphics card it could use'
    : `The viewer drove the card as ${/^[AEIOU]/.test(name) ? 'an' : 'a'} ${name}`];
  if (run.displayed) parts.push(`showed the picture in mode 0x${run.modeAtDisplayEnd.toString(16).toUpperCase()}`);
  else parts.push('did not show the picture');
  let text = parts.join(', ') + `, and exited with code ${run.exitCode}`;
  if (run.timedOut) text = `${text}; the run was stopped after ${run.ticksElapsed} timer ticks`;
  return `${text}.${run.text ? ` It wrote: \u201c${run.text.trim()}\u201d` : ''}`;
}

// The card's screen in the large view, from what its run gave.
function showShown(card) {
  const shown = state.shown.get(card);
  state.screen = null;
  if (shown.screen) {
    const s = shown.run.screen;
    state.screen = { rgba: shown.screen, width: s.width, height: s.height, aspectX: s.aspectX, aspectY: s.aspectY };
    drawRgba(shown.screen, s.width, s.height);
  } else {
    drawText(shown.run.text);
  }
  $('save-screen').disabled = !state.screen || busyCount > 0;
  $('run').textContent = describeRun(shown.run);
  const own = card === state.picture.own ? ', the card it was made for' : '';
  for (const button of $('cards').children) button.setAttribute('aria-pressed', String(button.dataset.card === card));
  setStatus(`Shown on the ${CARD_NAMES[card]}${own}` +
    (shown.screen ? `: ${shown.run.screen.width} x ${shown.run.screen.height}.` : '.'));
}

// Runs the picture on the large view's card and on every card that can
// show it, then shows the large view and the row of small screens.
async function showAll() {
  clearError();
  stopPlaying();
  if (!state.picture) return;
  try {
    const options = cardOptions();
    const cards = [...new Set([options.card, ...state.picture.cards])];
    const { runs } = await run('showCards', { bytes: state.picture.bytes, options, cards });
    state.shown = new Map(cards.map((card, i) => [card, runs[i]]));
    drawCardRow(state.picture.cards);
    showShown(options.card);
  } catch (error) {
    // No screen of other switches or knobs stays beside the error.
    if (!(error instanceof Stopped) && state.picture) {
      state.shown = new Map();
      state.screen = null;
      $('cards').replaceChildren();
      drawText('');
      $('run').textContent = '';
      $('save-screen').disabled = true;
    }
    reportFailure(error);
  }
}

// The large view on the card chosen: from the runs already made when the
// switches and knobs are as they were, else by running it again.
async function showChosenCard() {
  if (!state.picture) return;
  if (state.shown.has($('card').value) && state.shownWith === JSON.stringify(cardOptionsOrNull(true))) {
    clearError();
    stopPlaying();
    showShown($('card').value);
    return;
  }
  await showAll();
}

// A small screen a card: the picture scaled down smoothly to the 4:3 shape.
function drawCardRow(cards) {
  state.shownWith = JSON.stringify(cardOptionsOrNull(true));
  const focused = document.activeElement?.closest?.('#cards .card')?.dataset.card ||
    (focusedBeforeWork?.closest?.('#cards .card') ? focusedBeforeWork.dataset.card : null);
  const buttons = cards.map((card) => {
    const shown = state.shown.get(card);
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'card';
    button.dataset.card = card;
    button.setAttribute('aria-pressed', 'false');
    const canvas = document.createElement('canvas');
    canvas.width = 160;
    canvas.height = 120;
    const label = document.createElement('span');
    label.textContent = SHORT_CARD_NAMES[card];
    button.append(canvas, label);
    if (card === state.picture.own) {
      button.append(Object.assign(document.createElement('span'), { className: 'own', textContent: 'made for', title: 'the card it was made for' }));
    }
    const how = shown.screen ? `${shown.run.screen.width} x ${shown.run.screen.height}` : 'shows no picture';
    button.setAttribute('aria-label', `${CARD_NAMES[card]}: ${how}${card === state.picture.own ? ', made for it' : ''}`);
    button.addEventListener('click', () => { $('card').value = card; showChosenCard(); });
    if (shown.screen) {
      const s = shown.run.screen;
      const image = new ImageData(new Uint8ClampedArray(shown.screen.buffer, shown.screen.byteOffset, s.width * s.height * 4),
        s.width, s.height);
      createImageBitmap(image).then((bitmap) => {
        const context = canvas.getContext('2d');
        context.imageSmoothingQuality = 'high';
        context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
        bitmap.close();
      });
    }
    return button;
  });
  $('cards').replaceChildren(...buttons);
  // The row is new: the card that had the focus keeps it.
  if (focused) {
    focusedBeforeWork = null;
    buttons.find((b) => b.dataset.card === focused)?.focus({ preventScroll: true });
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
// Playing stopped by the user: the large view goes back to the still screen.
function endPlaying() {
  stopPlaying();
  if (state.picture && state.shown.has($('card').value)) showShown($('card').value);
  setStatus('Stopped playing.');
}

async function playRun() {
  if (playing) { endPlaying(); return; }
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
    $('file').value = '';  // so that the same file can be chosen again; #file-name names it
    await openFile(file);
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
  $('show-form').addEventListener('submit', (event) => { event.preventDefault(); showAll(); });
  $('card').addEventListener('change', showChosenCard);
  $('play-button').addEventListener('click', playRun);
  $('save-exe').addEventListener('click', () => {
    if (busyCount || !state.picture) return;
    save(new Blob([state.picture.bytes], { type: 'application/octet-stream' }), state.picture.name);
  });
  $('run-dos').addEventListener('click', () => window.dosRun?.start());
  $('save-picture').addEventListener('click', savePicturePng);
  $('save-screen').addEventListener('click', saveScreenPng);
  // Escape stops what is under way, playing included; not while the
  // emulated PC has the keyboard, where Escape is the program's.
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.target === $('dos-screen')) return;
    if (busyCount) stopWork();
    else if (playing) endPlaying();
  });
}

setUp();
