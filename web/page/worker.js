// The page's worker: everything that takes time runs here, so that the page
// stays responsive and can always stop it. It loads the WebAssembly module
// (the viewer's core, the PC model and picexe's picture code) at once, so
// that once the page has loaded nothing more is fetched.
'use strict';

// From file-bundle.js (a page opened from a file) the scripts come first
// and the module's bytes are given as text.
if (typeof PICSTUB_WASM === 'undefined') importScripts('png.js', 'picstub.js');

function wasmBytes(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

let printed = [];
let printedErrors = [];
const ready = createPicstub({
  print: (line) => printed.push(line),
  printErr: (line) => printedErrors.push(line),
  ...(typeof PICSTUB_WASM === 'undefined' ? {} : { wasmBinary: wasmBytes(PICSTUB_WASM) }),
}).then((module) => { postMessage({ type: 'ready' }); return module; },
  (error) => { postMessage({ type: 'failed', message: `The page's WebAssembly module did not load: ${error}` }); });

function progress(id, step, fraction) { postMessage({ type: 'progress', id, step, fraction }); }

// ---- Calling the module ---------------------------------------------------

function withBytes(m, bytes, body) {
  const at = m._malloc(Math.max(1, bytes.length));
  m.HEAPU8.set(bytes, at);
  try { return body(at); } finally { m._free(at); }
}

function withText(m, text, body) {
  const at = m.allocateUTF8(text);
  try { return body(at); } finally { m._free(at); }
}

// The JSON and the bytes a call left behind; the bytes are copied out of
// the module's memory, which the next call may move.
function takeResult(m) {
  const description = JSON.parse(m.UTF8ToString(m._web_result_json()));
  const size = m._web_result_size();
  const bytes = size ? m.HEAPU8.slice(m._web_result_bytes(), m._web_result_bytes() + size) : new Uint8Array(0);
  m._web_result_clear();
  return { description, bytes };
}

// A call that takes bytes and the options as JSON and leaves a result.
function runOn(m, bytes, options, call) {
  return withBytes(m, bytes, (at) => withText(m, JSON.stringify(options), (o) => { call(at, o); return takeResult(m); }));
}

function fail(message) { const e = new Error(message); e.forUser = true; throw e; }

// ---- Images into pictures -------------------------------------------------

// The page has sniffed the image and refused what it cannot take before
// asking for a picture; `format` is what it found.
async function decodeImage(id, bytes, type, format) {
  progress(id, `decoding the ${format} image`, 0.1);
  try {
    return await createImageBitmap(new Blob([bytes], { type }));
  } catch (e) {
    fail(`This ${format} file is damaged: the browser could not decode it.`);
  }
}

// The whole decoded image as RGBA, without the browser's colour management
// beyond what decoding itself does.
function pixelsOf(bitmap) {
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
}

// JPEG, PNG, GIF and WebP are decoded in the module, as picexe decodes
// them; the module leaves a JPEG with CMYK colours to the browser, which
// converts its colours.
const MODULE_KINDS = { PNG: 0, GIF: 1, WebP: 2 };

function makeInModule(m, id, bytes, format, options) {
  progress(id, `decoding the ${format} image`, 0.1);
  // The decoder reports its rows as it goes (web/src/web_progress.cpp);
  // the page hears of each hundredth of them.
  let shown = -1;
  m.onJpegRows = (done, rows) => {
    const hundredth = Math.floor((100 * done) / Math.max(1, rows));
    if (hundredth === shown) return;
    shown = hundredth;
    if (done < rows) progress(id, `decoding the ${format} image (${hundredth}%)`, 0.1 + 0.6 * done / rows);
    else progress(id, 'scaling the image, choosing the colours and coding the lines', 0.75);
  };
  let made;
  try {
    made = runOn(m, bytes, options, (at, o) => (format === 'JPEG' ? m._web_make_jpeg(at, bytes.length, o)
      : m._web_make_image(at, bytes.length, MODULE_KINDS[format], o)));
  } finally {
    m.onJpegRows = null;
  }
  if (made.description.damaged) fail(`This ${format} file is damaged (${made.description.message}).`);
  return made.description.leftToBrowser ? null : made;
}

async function makeFromBrowserPixels(m, id, bytes, type, format, options) {
  const bitmap = await decodeImage(id, bytes, type, format);
  const { width, height } = bitmap;
  const rgba = pixelsOf(bitmap);
  bitmap.close();
  progress(id, `scaling the ${width} x ${height} image, choosing the colours and coding the lines`, 0.4);
  return runOn(m, rgba, options, (at, o) => m._web_make(at, width, height, format === 'JPEG' ? 1 : 0, o));
}

async function makePicture(id, { bytes, type, format, name, options }) {
  const m = await ready;
  const started = performance.now();
  const inModule = makeInModule(m, id, bytes, format, options);
  const made = inModule || await makeFromBrowserPixels(m, id, bytes, type, format, options);
  if (!made.description.ok) fail(made.description.message);
  const d = made.description;
  const file = made.bytes.slice(d.offset, d.offset + d.fileBytes);
  return {
    file, name: pictureName(name), source: { format, width: d.sourceWidth, height: d.sourceHeight },
    width: d.width, height: d.height, bits: d.bits, colours: d.colours, psnr: d.psnr,
    // Whether this is the very file picexe make writes from the image:
    // not so for a CMYK JPEG, whose colours the browser converted.
    sameAsPicexe: Boolean(inModule),
    milliseconds: performance.now() - started,
  };
}

// A DOS name for the picture: the image's name, cut to eight characters
// of the kinds DOS takes, with .EXE.
function pictureName(name) {
  const stem = name.replace(/\.[^.]*$/, '').toUpperCase().replace(/[^A-Z0-9_-]/g, '').slice(0, 8);
  return `${stem || 'PICTURE'}.EXE`;
}

// ---- Pictures ---------------------------------------------------------------

function captured(body) {
  printed = [];
  printedErrors = [];
  const status = body();
  return { status, out: printed.join('\n'), err: printedErrors.join('\n') };
}

async function describePicture(id, { bytes, name }) {
  const m = await ready;
  progress(id, 'reading the picture', 0.2);
  const info = (json) => withBytes(m, bytes, (at) => withText(m, name, (n) => captured(() => m._web_info(at, bytes.length, n, json))));
  const text = info(0);
  if (text.status !== 0) {
    const reason = text.err.replace(/^picexe info: (?:[^:]*: )?/, '');
    fail(`This is not a self-executing picture the page can read: ${reason}`);
  }
  return { text: text.out, info: JSON.parse(info(1).out) };
}

async function showPicture(id, { bytes, options }, { quiet = false } = {}) {
  const m = await ready;
  if (!quiet) progress(id, `running the picture on the ${options.card} card`, 0.3);
  const { description, bytes: block } = runOn(m, bytes, options, (at, o) => m._web_show(at, bytes.length, o));
  if (!description.ok) fail(description.message);
  const result = { run: description };
  if (description.screen) {
    const s = description.screen;
    result.screen = block.slice(s.offset, s.offset + s.width * s.height * 4);
  }
  return result;
}

// Frames kept whole (a frame whose colours split from the screen's) stop at
// this many bytes; frames are at least this many milliseconds apart.
const PLAY_BUDGET_BYTES = 48 * 1024 * 1024;
const PLAY_SPACING_MS = 1000 / 30;

// The same run on several cards, for the row of small screens.
async function showOnCards(id, { bytes, options, cards }) {
  const runs = [];
  for (const [k, card] of cards.entries()) {
    progress(id, `running the picture on the ${card} card`, 0.3 + 0.6 * k / cards.length);
    runs.push((await showPicture(id, { bytes, options: { ...options, card } }, { quiet: true })));
  }
  return { runs };
}

async function playPicture(id, { bytes, options }) {
  const m = await ready;
  progress(id, `recording the run on the ${options.card} card`, 0.3);
  const { description, bytes: block } = runOn(m, bytes, options,
    (at, o) => m._web_play(at, bytes.length, o, PLAY_SPACING_MS, PLAY_BUDGET_BYTES));
  if (!description.ok) fail(description.message);
  return { run: description, block };
}

async function extractPicture(id, { bytes }) {
  const m = await ready;
  progress(id, 'decoding the picture', 0.3);
  const { description: d, bytes: block } = withBytes(m, bytes, (at) => (m._web_extract(at, bytes.length), takeResult(m)));
  if (!d.ok) fail(`The picture cannot be extracted: ${d.message}`);
  progress(id, 'writing the PNG', 0.7);
  const palette = block.slice(d.paletteOffset, d.paletteOffset + d.colours * 3);
  const indices = block.subarray(d.indicesOffset, d.indicesOffset + d.width * d.height);
  return { png: await encodeIndexedPng(d.width, d.height, d.bitDepth, palette, indices) };
}

async function screenPng(id, { rgba, width, height, aspectX, aspectY }) {
  progress(id, 'writing the PNG', 0.5);
  return { png: await encodeScreenPng(width, height, rgba, aspectX, aspectY) };
}

const JOBS = {
  make: makePicture, describe: describePicture, show: showPicture, showCards: showOnCards, play: playPicture,
  extract: extractPicture, screenPng,
};

onmessage = async (event) => {
  const { id, job, input } = event.data;
  try {
    const output = await JOBS[job](id, input);
    const transfer = [];
    if (output.file) transfer.push(output.file.buffer);
    if (output.screen) transfer.push(output.screen.buffer);
    if (output.block) transfer.push(output.block.buffer);
    for (const r of output.runs || []) if (r.screen) transfer.push(r.screen.buffer);
    postMessage({ type: 'done', id, output }, transfer);
  } catch (error) {
    // Anything but a message for the user may have left the module broken
    // (an abort, memory exhausted): the page then starts a fresh worker.
    const message = error.forUser ? error.message : `Something went wrong in the page: ${error.message || error}`;
    postMessage({ type: 'error', id, message, fatal: !error.forUser });
  }
};
