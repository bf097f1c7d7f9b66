// Times making a picture in the page against native picexe make, from the
// 640 x 480 landscape and from a 6000 x 4000 JPEG, and prints the figures
// (not a test): node time-make.mjs [RUNS]
import { rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import * as h from './harness.mjs';
import { canvasPicture, timeMakes } from './timing.mjs';

const runs = Number(process.argv[2] || 5);
const dir = await h.scratchDir();
const landscape = join(dir, 'landscape.png');
await h.picexe('sample', '-o', landscape);
const server = await h.servePage();
const browser = await h.launchBrowser();
try {
  const { page } = await h.openPage(browser, server.url);
  const photo = join(dir, 'photo.jpg');
  await writeFile(photo, await canvasPicture(page, {
    width: 6000, height: 4000, stops: ['#1b3a6b', '#e0a060'], circles: 300, radius: [50, 300], steps: [997, 613],
  }));
  for (const [target, image] of [['svga', landscape], ['vga16', landscape], ['ega', landscape], ['svga', photo]]) {
    const ms = await timeMakes(page, image, target, runs, dir);
    console.log(`${image.endsWith('.jpg') ? '6000 x 4000 JPEG' : '640 x 480 PNG'} for ${target}: ` +
      `page ${ms.page.toFixed(0)} ms, native picexe make ${ms.native.toFixed(0)} ms (medians of ${runs})`);
  }
} finally {
  await browser.close();
  await server.close();
  await rm(dir, { recursive: true, force: true });
}
