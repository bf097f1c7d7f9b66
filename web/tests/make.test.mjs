// Making pictures in the page: from a PNG and from a JPEG (both written by
// our own code), each downloaded .EXE read by the native picexe, and its
// picture as the card shows it within 0.1 dB PSNR of what native
// `picexe make` makes from the same file with the same options. The page
// loads nothing after it has loaded: the server is stopped before the
// pictures are made, and no request ever went to another host.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import * as h from './harness.mjs';

let session, server, tab, dir;

before(async () => {
  session = await h.startSession();
  ({ server, tab, dir } = session);
  await server.close();  // everything the page needs is loaded now
  // Circles on a gradient, drawn and encoded by the browser's own writers:
  // JPEGs at the screen sizes of the targets below and at a camera's, a
  // WebP, and a PNG whose circles stand on a transparent ground.
  const images = [['circles.jpg', 640, 480, 'image/jpeg'], ['circles-ega.jpg', 640, 350, 'image/jpeg'],
    ['circles-24mp.jpg', 6000, 4000, 'image/jpeg'], ['circles.webp', 800, 600, 'image/webp'],
    ['circles-alpha.png', 640, 480, 'image/png']];
  for (const [name, width, height, type] of images) {
    const encoded = await tab.page.evaluate(async (w, hgt, kind) => {
      const canvas = new OffscreenCanvas(w, hgt);
      const context = canvas.getContext('2d');
      if (kind !== 'image/png') {
        const gradient = context.createLinearGradient(0, 0, w, hgt);
        gradient.addColorStop(0, '#1b3a6b');
        gradient.addColorStop(0.5, '#e0a060');
        gradient.addColorStop(1, '#2e6b2e');
        context.fillStyle = gradient;
        context.fillRect(0, 0, w, hgt);
      }
      for (let i = 0; i < 40; i++) {
        context.fillStyle = `hsl(${i * 37 % 360} 70% ${30 + i % 5 * 10}% / ${kind === 'image/png' ? 0.3 + i % 3 * 0.3 : 1})`;
        context.beginPath();
        context.arc(40 + (i * 97) % (w - 80), 40 + (i * 53) % (hgt - 80), 10 + (i * 7) % 50, 0, 2 * Math.PI);
        context.fill();
      }
      const blob = await canvas.convertToBlob({ type: kind, quality: 0.9 });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    }, width, height, type);
    await writeFile(join(dir, name), Buffer.from(encoded, 'base64'));
  }
  // A GIF, which the browser reads but cannot write: one orange pixel,
  // coded by hand (a two-entry colour table and three LZW codes).
  await writeFile(join(dir, 'dot.gif'), Buffer.from([
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0x80, 0x20, 0, 0, 0,
    0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B]));
});

after(() => session?.end());

// The card that shows each target's pictures.
const CARD = { cga: 'cga', hercules: 'hercules', ega: 'ega', vga16: 'vga', vga: 'vga', svga: 'tseng' };

// Makes a picture in the page; gives the downloaded file and the PSNR the
// page reported.
async function makeInPage(input, { target, dither = '', place = 'center', crop = false, background = '000000' }) {
  await h.chooseFile(tab.page, input);
  assert.deepEqual(await h.settled(tab.page), { status: 'Choose the target and press "Make the picture".', error: '' });
  await tab.page.select('#target', target);
  await tab.page.select('#dither', dither);
  await tab.page.select('#place', place);
  await tab.page.$eval('#crop', (e, on) => { e.checked = on; }, crop);
  await tab.page.$eval('#background', (e, colour) => { e.value = `#${colour.toLowerCase()}`; }, background);
  await tab.page.click('#make-button');
  const outcome = await h.settled(tab.page, 120000);
  assert.equal(outcome.error, '');
  const psnr = Number(await tab.page.$eval('#made', (e) => e.dataset.psnr));
  const saved = await h.download(tab.page, '#save-exe');
  assert.match(saved.name, /^[A-Z0-9_-]{1,8}\.EXE$/);
  return { path: saved.path, psnr };
}

// The screen the card shows for `exe`, as native picexe show writes it.
async function nativeScreen(exe, card, name) {
  const png = join(dir, `${name}-${card}.png`);
  const shown = await h.picexe('show', exe, '--card', card, '--screen', png, '--exit-code');
  assert.equal(shown.status, 13, shown.stderr);  // Enter ends the wait
  return h.decodeImage(tab.page, png);
}

// `fills`: the input is the target's screen, square pixels at its size, so
// nothing is scaled and both pictures can also be measured on the screen
// against the decoded input itself. The others are scaled, by the page's
// own scaler and by picexe's loader natively; each maker reports the PSNR
// of its picture against what it was given. The 6000 x 4000 JPEG is a
// camera-sized photograph, shrunk tenfold.
const CASES = [
  { input: 'landscape.png', target: 'svga', dither: 'fs', fills: true },
  { input: 'landscape.png', target: 'vga16', dither: 'ordered', fills: true },
  { input: 'circles.jpg', target: 'svga', fills: true },
  { input: 'circles.jpg', target: 'ega', dither: 'none' },
  { input: 'landscape.png', target: 'ega' },
  { input: 'circles.jpg', target: 'ega', dither: 'ordered', background: '30A0F0' },
  { input: 'landscape.png', target: 'vga' },
  { input: 'circles-ega.jpg', target: 'vga16', place: 'top-left' },
  { input: 'circles.jpg', target: 'hercules', crop: true },
  // The JPEG decoder reduces this one fourfold while decoding, in the page
  // as natively; the browser's JPEGs carry a colour profile, which both
  // convert by.
  { input: 'circles-24mp.jpg', target: 'svga' },
  { input: 'circles-24mp.jpg', target: 'vga16' },
  { input: 'circles.webp', target: 'vga' },
  { input: 'dot.gif', target: 'vga16', place: 'top-left' },
  { input: 'circles-alpha.png', target: 'svga', background: '2040A0', fills: true },
];

for (const options of CASES) {
  const { input, target, dither = '', place = 'center', crop = false, background = '000000', fills = false } = options;
  const name = `${input} for ${target} (${dither || 'its dither'}, ${place}${crop ? ', cropped' : ''}, on ${background})`;
  test(`${name} matches native picexe make`, async (t) => {
    const web = await makeInPage(join(dir, input), options);
    const info = await h.picexe('info', web.path);
    assert.equal(info.status, 0, info.stderr);
    assert.match(info.stdout, /viewer +can load and walk the picture/);

    const nativeExe = join(dir, `native-${target}-${input}.EXE`);
    const made = await h.picexe('make', join(dir, input), '-o', nativeExe, '--json', '--target', target,
      '--place', place, '--background', background, ...(crop ? ['--crop'] : []), ...(dither ? ['--dither', dither] : []));
    assert.equal(made.status, 0, made.stderr);
    const native = JSON.parse(made.stdout);
    t.diagnostic(`PSNR reported: page ${web.psnr.toFixed(2)} dB, native ${native.psnr} dB`);
    assert.ok(Math.abs(web.psnr - native.psnr) <= 0.1, `page ${web.psnr} dB, native ${native.psnr} dB`);

    if (fills) {
      // The input laid on the background, as both makers lay it.
      const source = await h.decodeImage(tab.page, join(dir, input));
      const back = [0, 2, 4].map((k) => parseInt(background.slice(k, k + 2), 16));
      for (let i = 0; i < source.rgba.length; i += 4) {
        const a = source.rgba[i + 3];
        for (let c = 0; c < 3; c++) source.rgba[i + c] = Math.floor((source.rgba[i + c] * a + back[c] * (255 - a) + 127) / 255);
      }
      const webPsnr = h.psnr(source, await nativeScreen(web.path, CARD[target], 'web'));
      const nativePsnr = h.psnr(source, await nativeScreen(nativeExe, CARD[target], 'native'));
      t.diagnostic(`PSNR on the screen: page ${webPsnr.toFixed(3)} dB, native ${nativePsnr.toFixed(3)} dB`);
      assert.ok(Math.abs(webPsnr - nativePsnr) <= 0.1,
        `on the screen: page ${webPsnr.toFixed(3)} dB, native ${nativePsnr.toFixed(3)} dB`);
    }
  });
}

test('the page asked nothing of any host but its own, and nothing after it had loaded', () => {
  assert.deepEqual(tab.problems, []);
  const origin = new URL(server.url).origin;
  for (const url of tab.requests) {
    assert.ok(url.startsWith(origin) || url.startsWith('blob:') || url.startsWith('data:'), url);
  }
});
