// Times making a picture in the page against native picexe make from a
// PNG, an RGBA PNG with a colour profile, a JPEG, a WebP and a GIF, and from
// a camera-sized RGBA PNG, and prints the figures (not a test):
//   node time-formats.mjs [RUNS] [PAGE_DIR]
// PAGE_DIR (default: the build's web folder) lets an older build of the
// page be timed on the same inputs.
import { rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import * as h from './harness.mjs';
import { ringsImage, wideGamutProfile, writeGif, writePng } from './test_images.mjs';
import { canvasPicture, timeMakes } from './timing.mjs';

const runs = Number(process.argv[2] || 5);
const dir = await h.scratchDir();
const server = await h.servePage(process.argv[3] || h.PAGE_DIR);
const browser = await h.launchBrowser();
try {
  const { page } = await h.openPage(browser, server.url);
  const encode = (width, height, type) => canvasPicture(page, {
    width, height, type, stops: ['#1b3a6b', '#e0a060'], circles: 200, radius: [10, width / 20], steps: [997, 613],
  });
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
      const ms = await timeMakes(page, join(dir, name), target, runs, dir);
      console.log(`${label} for ${target}: page ${ms.page.toFixed(0)} ms, native picexe make ` +
        `${ms.native.toFixed(0)} ms (medians of ${runs})`);
    }
  }
} finally {
  await browser.close();
  await server.close();
  await rm(dir, { recursive: true, force: true });
}
