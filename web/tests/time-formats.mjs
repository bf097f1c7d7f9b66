// Times making a picture in the page against native picexe make from a
// PNG, an RGBA PNG with a colour profile, a JPEG, a WebP and a GIF, and from
// a camera-sized RGBA PNG, for the figures in the notes (not a test):
//   node time-formats.mjs [RUNS] [PAGE_DIR]
// PAGE_DIR (default: the build's web folder) lets an older build of the
// page be timed on the same inputs.
import { rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import * as h from './harness.mjs';
import { ringsImage, wideGamutProfile, writeGif, writePng } from './test_images.mjs';

const runs = Number(process.argv[2] || 5);
const dir = await h.scratchDir();
const server = await h.servePage(process.argv[3] || h.PAGE_DIR);
const browser = await h.launchBrowser();
try {
  const { page } = await h.openPage(browser, server.url);
  const encode = (width, height, type) => page.evaluate(async (w, hgt, kind) => {
    const canvas = new OffscreenCanvas(w, hgt);
    const context = canvas.getContext('2d');
    const gradient = context.createLinearGradient(0, 0, w, hgt);
    gradient.addColorStop(0, '#1b3a6b');
    gradient.addColorStop(1, '#e0a060');
    context.fillStyle = gradient;
    context.fillRect(0, 0, w, hgt);
    for (let i = 0; i < 200; i++) {
      context.fillStyle = `hsl(${i * 37 % 360} 70% 50%)`;
      context.beginPath();
      context.arc((i * 997) % w, (i * 613) % hgt, 10 + (i * 7) % (w / 20), 0, 2 * Math.PI);
      context.fill();
    }
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: kind, quality: 0.9 })).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, width, height, type).then((b64) => Buffer.from(b64, 'base64'));
  const palette = Array.from({ length: 768 }, (_, i) => (i * 53) & 0xFF);
  const indices = new Uint8Array(640 * 480).map((_, i) => (i % 640 + Math.floor(i / 640)) & 0xFF);
  const inputs = [
    ['landscape.png', '640 x 480 PNG', null],
    ['rgba-profile.png', '640 x 480 RGBA PNG with a profile',
      writePng({ width: 640, height: 480, colourType: 6, samples: ringsImage(640, 480, true), profile: wideGamutProfile() })],
    ['camera-rgba.png', '4000 x 3000 RGBA PNG',
      writePng({ width: 4000, height: 3000, colourType: 6, samples: ringsImage(4000, 3000, true) })],
    ['photo.jpg', '1600 x 1200 JPEG', await encode(1600, 1200, 'image/jpeg')],
    ['photo.webp', '1600 x 1200 WebP', await encode(1600, 1200, 'image/webp')],
    ['wheel.gif', '640 x 480 GIF', writeGif({ width: 640, height: 480, palette, indices })],
  ];
  for (const [name, , bytes] of inputs) {
    if (bytes) await writeFile(join(dir, name), bytes);
    else await h.picexe('sample', '-o', join(dir, name));
  }
  for (const [name, label] of inputs) {
    for (const target of ['svga', 'vga']) {
      const image = join(dir, name);
      const pageMs = [];
      const nativeMs = [];
      for (let i = 0; i < runs; i++) {
        await h.chooseFile(page, image);
        await h.settled(page);
        await page.select('#target', target);
        const start = performance.now();
        await page.click('#make-button');
        await page.waitForFunction(() => document.getElementById('made').textContent.startsWith('Made'), { polling: 5 });
        pageMs.push(performance.now() - start);
        await h.settled(page);
        await page.$eval('#made', (e) => { e.textContent = ''; });
        const t = performance.now();
        await h.picexe('make', image, '-o', join(dir, `out-${i}.exe`), '--target', target);
        nativeMs.push(performance.now() - t);
      }
      const median = (a) => a.sort((x, y) => x - y)[a.length >> 1];
      console.log(`${label} for ${target}: page ${median(pageMs).toFixed(0)} ms, native picexe make ` +
        `${median(nativeMs).toFixed(0)} ms (medians of ${runs})`);
    }
  }
} finally {
  await browser.close();
  await server.close();
  await rm(dir, { recursive: true, force: true });
}
