// Shared by the browser tests: the page served from the build's web folder
// on a local port, Debian's Chromium started headless through puppeteer-core
// with a profile of its own, and the native picexe beside it.
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { promisify } from 'node:util';
import puppeteer from 'puppeteer-core';

export const BUILD = process.env.PICSTUB_BUILD || join(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../../build');
export const PAGE_DIR = join(BUILD, 'web');
export const PICEXE = join(BUILD, 'picexe');

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
};

// A static server for the page folder on 127.0.0.1. `close` stops it and
// drops its open connections, so that a test can check the page works on
// without it.
export async function servePage(dir = PAGE_DIR) {
  const sockets = new Set();
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = join(dir, path.endsWith('/') ? `${path}index.html` : path);
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  server.on('connection', (socket) => { sockets.add(socket); socket.on('close', () => sockets.delete(socket)); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    url,
    close: () => new Promise((resolve) => { for (const s of sockets) s.destroy(); server.close(resolve); }),
  };
}

export async function launchBrowser() {
  const profile = await mkdtemp(join(tmpdir(), 'picstub-chromium-'));
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-gpu', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
  });
  // Folders that go with the browser: its profile and the pages' downloads.
  browser.folders = [profile];
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    for (const folder of browser.folders) await rm(folder, { recursive: true, force: true });
  };
  return browser;
}

// Opens the page and waits until its worker is ready. Every request the page
// makes is kept: the tests check that none goes elsewhere than the server.
// Downloads go to a fresh folder.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  const requests = [];
  const problems = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  const downloads = await mkdtemp(join(tmpdir(), 'picstub-downloads-'));
  browser.folders.push(downloads);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
  const names = new Map();
  const finished = [];
  session.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
  session.on('Browser.downloadProgress', (event) => {
    if (event.state === 'completed') finished.push({ path: join(downloads, event.guid), name: names.get(event.guid) });
  });
  page.downloadsFinished = finished;
  await page.goto(url, { waitUntil: 'load' });
  try {
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Ready'),
      { timeout: 30000 });
  } catch (error) {
    const shown = await page.evaluate(() => document.body.innerText.slice(0, 2000));
    throw new Error(`the page did not get ready: ${problems.join('; ')}\n${shown}`);
  }
  return { page, requests, problems, downloads };
}

// Gives the page a file through its file chooser, as a user would.
export async function chooseFile(page, path) {
  const input = await page.$('#file');
  await input.uploadFile(path);
}

// Waits until the page is idle again (no work under way) and gives the
// status and the error message.
export async function settled(page, timeout = 60000) {
  await page.waitForFunction(() => document.getElementById('progress').hidden &&
    !document.getElementById('status').textContent.startsWith('Opening'), { timeout, polling: 50 });
  return page.evaluate(() => ({
    status: document.getElementById('status').textContent,
    error: document.getElementById('error').hidden ? '' : document.getElementById('error').textContent,
  }));
}

// Clicks a button and waits for the file it saves; gives its path and the
// name the page gave it.
export async function download(page, buttonSelector, timeout = 30000) {
  const finished = page.downloadsFinished;
  const count = finished.length;
  await page.click(buttonSelector);
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (finished.length > count) return finished[count];
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no download after clicking ${buttonSelector}`);
}

// The page's screen canvas at its own size, as RGBA bytes.
export async function canvasPixels(page) {
  const { width, height, data } = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, data: btoa(text) };
  });
  return { width, height, rgba: new Uint8Array(Buffer.from(data, 'base64')) };
}

// A camera-sized picture (6000 x 4000) of overlapping coloured blocks,
// drawn and encoded by the browser as `type` (at `quality`, for a lossy
// one); the file's bytes.
export async function cameraSizedImage(page, type, quality) {
  const base64 = await page.evaluate(async (kind, q) => {
    const canvas = new OffscreenCanvas(6000, 4000);
    const context = canvas.getContext('2d');
    for (let i = 0; i < 200; i++) {
      context.fillStyle = `hsl(${i * 47 % 360} 60% 50%)`;
      context.fillRect((i * 613) % 6000, (i * 389) % 4000, 700, 500);
    }
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: kind, quality: q })).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, type, quality);
  return Buffer.from(base64, 'base64');
}

// Any image decoded by the browser into RGBA, without colour conversion.
export async function decodeImage(page, path) {
  const base64 = (await readFile(path)).toString('base64');
  const { width, height, data } = await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes]),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
    return { width: bitmap.width, height: bitmap.height, data: btoa(text) };
  }, base64);
  return { width, height, rgba: new Uint8Array(Buffer.from(data, 'base64')) };
}

// PSNR of `shown` against `wanted` over the red, green and blue samples.
export function psnr(wanted, shown) {
  if (wanted.width !== shown.width || wanted.height !== shown.height) {
    throw new Error(`sizes differ: ${wanted.width}x${wanted.height} and ${shown.width}x${shown.height}`);
  }
  let sum = 0;
  for (let i = 0; i < wanted.rgba.length; i += 4) {
    for (let c = 0; c < 3; c++) {
      const d = wanted.rgba[i + c] - shown.rgba[i + c];
      sum += d * d;
    }
  }
  const samples = (wanted.rgba.length / 4) * 3;
  return sum === 0 ? Infinity : 10 * Math.log10((255 * 255 * samples) / sum);
}

const run = promisify(execFile);

// Runs the native picexe; gives its exit status and output.
export async function picexe(...args) {
  try {
    const { stdout, stderr } = await run(PICEXE, args, { maxBuffer: 64 * 1024 * 1024 });
    return { status: 0, stdout, stderr };
  } catch (error) {
    if (typeof error.code !== 'number') throw error;
    return { status: error.code, stdout: error.stdout, stderr: error.stderr };
  }
}

export async function scratchDir() { return mkdtemp(join(tmpdir(), 'picstub-web-test-')); }

// What each test file starts from: a scratch folder with the sample
// landscape in it (written by the native picexe), and the page served and
// open in a fresh browser. `end` closes whatever of it was opened and
// removes the folder, also after a failed start.
export async function startSession() {
  const session = {
    async end() {
      await session.browser?.close();
      await session.server?.close();
      if (session.dir) await rm(session.dir, { recursive: true, force: true });
    },
  };
  try {
    session.dir = await scratchDir();
    session.server = await servePage();
    session.browser = await launchBrowser();
    session.tab = await openPage(session.browser, session.server.url);
    session.landscape = join(session.dir, 'landscape.png');
    const sample = await picexe('sample', '-o', session.landscape);
    if (sample.status !== 0) throw new Error(`picexe sample: ${sample.stderr}`);
  } catch (error) {
    await session.end();
    throw error;
  }
  return session;
}
