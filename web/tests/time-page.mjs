// Times the page and prints the figures (not a test), each in a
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
import { canvasPicture, median } from './timing.mjs';

const runs = Number(process.argv[2] || 3);
const pageDir = process.argv[3] || h.PAGE_DIR;
const dir = await h.scratchDir();
const landscape = join(dir, 'landscape.png');
await h.picexe('sample', '-o', landscape);
const server = await h.servePage(pageDir);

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
    const photo = join(dir, 'photo.jpg');
    await writeFile(photo, await canvasPicture(page, {
      width: 6000, height: 4000, stops: ['#1b3a6b', '#e0a060', '#2e6b2e'], circles: 40, radius: [10, 50],
      steps: [97, 53], margin: 40, shades: true,
    }));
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
