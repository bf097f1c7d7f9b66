// What the timing scripts (time-make.mjs, time-formats.mjs, time-page.mjs)
// share: a photograph-like picture drawn and encoded in the page, and one
// input made into a picture by the page and by native picexe make in turn.
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import * as h from './harness.mjs';

export const median = (values) => [...values].sort((x, y) => x - y)[values.length >> 1];

// A width x height picture encoded by the browser as `type`: a gradient
// through `stops` (colours at even steps) under `circles` discs of many
// hues. Disc i has the radius least + (7 i mod spread) and its centre at
// (margin + (steps[0] i mod (width - 2 margin)), and the same down with
// steps[1]); with `shades` the discs take five lightnesses, else one.
// Returns the file's bytes.
export async function canvasPicture(page, { width, height, type = 'image/jpeg', stops, circles, radius: [least, spread], steps, margin = 0, shades = false }) {
  const b64 = await page.evaluate(async (w, hgt, kind, colours, count, r, step, edge, shaded) => {
    const canvas = new OffscreenCanvas(w, hgt);
    const context = canvas.getContext('2d');
    const gradient = context.createLinearGradient(0, 0, w, hgt);
    colours.forEach((colour, i) => gradient.addColorStop(i / (colours.length - 1), colour));
    context.fillStyle = gradient;
    context.fillRect(0, 0, w, hgt);
    for (let i = 0; i < count; i++) {
      context.fillStyle = `hsl(${i * 37 % 360} 70% ${shaded ? 30 + i % 5 * 10 : 50}%)`;
      context.beginPath();
      context.arc(edge + (i * step[0]) % (w - 2 * edge), edge + (i * step[1]) % (hgt - 2 * edge),
        r[0] + (i * 7) % r[1], 0, 2 * Math.PI);
      context.fill();
    }
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: kind, quality: 0.9 })).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, width, height, type, stops, circles, [least, spread], steps, margin, shades);
  return Buffer.from(b64, 'base64');
}

// Makes `image` for `target` `runs` times in the page (from the click to
// "Made") and as often with native picexe make into `dir`; the medians in
// milliseconds.
export async function timeMakes(page, image, target, runs, dir) {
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
    await h.picexe('make', image, '-o', join(dir, 'out.exe'), '--target', target);
    nativeMs.push(performance.now() - t);
  }
  return { page: median(pageMs), native: median(nativeMs) };
}
