// Times making a 640 x 480 picture in the page against native picexe make,
// for the figures in the notes (not a test): node time-make.mjs [RUNS]
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import * as h from './harness.mjs';

const runs = Number(process.argv[2] || 5);
const dir = await h.scratchDir();
const image = join(dir, 'landscape.png');
await h.picexe('sample', '-o', image);
const server = await h.servePage();
const browser = await h.launchBrowser();
try {
  const { page } = await h.openPage(browser, server.url);
  for (const target of ['svga', 'vga16', 'ega']) {
    const page_ms = [];
    const native_ms = [];
    for (let i = 0; i < runs; i++) {
      await h.chooseFile(page, image);
      await h.settled(page);
      await page.select('#target', target);
      const start = performance.now();
      await page.click('#make-button');
      await page.waitForFunction(() => document.getElementById('made').textContent.startsWith('Made'), { polling: 5 });
      page_ms.push(performance.now() - start);
      await h.settled(page);
      await page.$eval('#made', (e) => { e.textContent = ''; });
      const t = performance.now();
      await h.picexe('make', image, '-o', join(dir, 'out.exe'), '--target', target);
      native_ms.push(performance.now() - t);
    }
    const median = (a) => a.sort((x, y) => x - y)[a.length >> 1];
    console.log(`${target}: page ${median(page_ms).toFixed(0)} ms, native picexe make ${median(native_ms).toFixed(0)} ms ` +
      `(medians of ${runs})`);
  }
} finally {
  await browser.close();
  await server.close();
}
