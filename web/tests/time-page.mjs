// Times the page for the figures in the notes (not a test), each in a
// fresh browser so that nothing is cached: from opening to "Ready", served
// and from its file; the longest the progress stands still while a
// 6000 x 4000 JPEG is made; and "Run in DOS" from the click to the
// emulator loaded and to the picture on its screen.
//   node time-page.mjs [RUNS] [PAGE_DIR]
import { rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';
import * as h from './harness.mjs';

const runs = Number(process.argv[2] || 3);
const pageDir = process.argv[3] || h.PAGE_DIR;
const dir = await h.scratchDir();
const landscape = join(dir, 'landscape.png');
await h.picexe('sample', '-o', landscape);
const server = await h.servePage(pageDir);
const median = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];

async function fresh(url, body) {
  const browser = await h.launchBrowser();
  try {
    const started = performance.now();
    const tab = await h.openPage(browser, url);
    return await body(tab.page, performance.now() - started);
  } finally {
    await browser.close();
  }
}

try {
  for (const [how, url] of [['served', server.url], ['from its file', pathToFileURL(join(pageDir, 'index.html')).href]]) {
    const ready = [];
    for (let i = 0; i < runs; i++) ready.push(await fresh(url, async (page, ms) => ms));
    console.log(`to "Ready", ${how}: ${median(ready).toFixed(0)} ms (median of ${runs})`);
  }

  await fresh(server.url, async (page) => {
    const jpeg = await page.evaluate(async () => {
      const canvas = new OffscreenCanvas(6000, 4000);
      const context = canvas.getContext('2d');
      const gradient = context.createLinearGradient(0, 0, 6000, 4000);
      gradient.addColorStop(0, '#1b3a6b');
      gradient.addColorStop(0.5, '#e0a060');
      gradient.addColorStop(1, '#2e6b2e');
      context.fillStyle = gradient;
      context.fillRect(0, 0, 6000, 4000);
      for (let i = 0; i < 40; i++) {
        context.fillStyle = `hsl(${i * 37 % 360} 70% ${30 + i % 5 * 10}%)`;
        context.beginPath();
        context.arc(40 + (i * 97) % 5920, 40 + (i * 53) % 3920, 10 + (i * 7) % 50, 0, 2 * Math.PI);
        context.fill();
      }
      const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 })).arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    });
    const photo = join(dir, 'photo.jpg');
    await writeFile(photo, Buffer.from(jpeg, 'base64'));
    await h.chooseFile(page, photo);
    await h.settled(page);
    await page.select('#target', 'svga');
    await page.evaluate(() => {
      window.steps = [];
      const progress = document.getElementById('progress');
      new MutationObserver(() => window.steps.push([performance.now(), progress.value]))
        .observe(progress, { attributes: true });
      window.clicked = performance.now();
    });
    await page.click('#make-button');
    await page.waitForFunction(() => document.getElementById('made').textContent.startsWith('Made'), { timeout: 120000 });
    const { steps, clicked, made } = await page.evaluate(() => ({ steps: window.steps, clicked: window.clicked, made: performance.now() }));
    let longest = { ms: 0, at: 0 };
    let last = clicked;
    for (const [t, value] of [...steps, [made, 1]]) {
      if (t - last > longest.ms) longest = { ms: t - last, at: value };
      last = t;
    }
    if (process.env.STEPS) console.log(steps.map(([t, v]) => `${(t - clicked).toFixed(0)}:${v.toFixed(2)}`).join(' '));
    console.log(`6000 x 4000 JPEG for svga: ${steps.length} progress steps in ${(made - clicked).toFixed(0)} ms; ` +
      `the longest stand-still ${longest.ms.toFixed(0)} ms (ended by the step to ${(longest.at * 100).toFixed(0)}%)`);
  });

  for (const [how, url] of [['served', server.url], ['from its file', pathToFileURL(join(pageDir, 'index.html')).href]]) {
    const loaded = [];
    const picture = [];
    for (let i = 0; i < runs; i++) {
      await fresh(url, async (page) => {
        await h.chooseFile(page, landscape);
        await h.settled(page);
        await page.select('#target', 'svga');
        await page.click('#make-button');
        await h.settled(page);
        await page.click('#run-dos');
        await page.waitForFunction(() => document.getElementById('dos').dataset.pictureMs, { timeout: 60000 });
        const d = await page.$eval('#dos', (e) => ({ ...e.dataset }));
        loaded.push(Number(d.loadedMs));
        picture.push(Number(d.pictureMs));
      });
    }
    console.log(`Run in DOS, ${how}, first time in a fresh browser: emulator loaded after ${median(loaded)} ms, ` +
      `the picture on its screen after ${median(picture)} ms (medians of ${runs})`);
  }
} finally {
  await server.close();
  await rm(dir, { recursive: true, force: true });
}
