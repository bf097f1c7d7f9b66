// Times making a picture in the page against native picexe make, from the
// 640 x 480 landscape and from a 6000 x 4000 JPEG, for the figures in the
// notes (not a test): node time-make.mjs [RUNS]
import { rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import * as h from './harness.mjs';

const runs = Number(process.argv[2] || 5);
const dir = await h.scratchDir();
const landscape = join(dir, 'landscape.png');
await h.picexe('sample', '-o', landscape);
const server = await h.servePage();
const browser = await h.launchBrowser();
try {
  const { page } = await h.openPage(browser, server.url);
  const photo = join(dir, 'photo.jpg');
  const jpeg = await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(6000, 4000);
    const context = canvas.getContext('2d');
    const gradient = context.createLinearGradient(0, 0, 6000, 4000);
    gradient.addColorStop(0, '#1b3a6b');
    gradient.addColorStop(1, '#e0a060');
    context.fillStyle = gradient;
    context.fillRect(0, 0, 6000, 4000);
    for (let i = 0; i < 300; i++) {
      context.fillStyle = `hsl(${i * 37 % 360} 70% 50%)`;
      context.beginPath();
      context.arc((i * 997) % 6000, (i * 613) % 4000, 50 + (i * 7) % 300, 0, 2 * Math.PI);
      context.fill();
    }
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 })).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  });
  await writeFile(photo, Buffer.from(jpeg, 'base64'));
  for (const [target, image] of [['svga', landscape], ['vga16', landscape], ['ega', landscape], ['svga', photo]]) {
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
    console.log(`${image.endsWith('.jpg') ? '6000 x 4000 JPEG' : '640 x 480 PNG'} for ${target}: page ${median(page_ms).toFixed(0)} ms, native picexe make ${median(native_ms).toFixed(0)} ms ` +
      `(medians of ${runs})`);
  }
} finally {
  await browser.close();
  await server.close();
  await rm(dir, { recursive: true, force: true });
}
