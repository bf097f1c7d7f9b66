// The page's .EXE is byte for byte the one native `picexe make` writes from
// the same file with the same options, at every target: from PNGs (RGB and
// RGBA with a wide-gamut colour profile, RGBA turned by its EXIF
// orientation, a palette with transparent entries, 16-bit RGB, grey,
// 16-bit grey with alpha), from JPEGs (one reduced while decoding) and
// WebPs (one with alpha) written by the browser's encoders, and from GIFs
// with and without a transparent colour; shrunk, enlarged or taken at their
// size, with and without square pixels, by target.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import * as h from './harness.mjs';
import { ringsImage, wideGamutProfile, writeGif, writePng } from './test_images.mjs';

let session, tab, dir;

// Circles on a gradient, encoded by the browser; with `seeThrough`, the
// circles partly transparent on a transparent ground.
async function browserImage(width, height, type, seeThrough = false) {
  const encoded = await tab.page.evaluate(async (w, hgt, kind, clear) => {
    const canvas = new OffscreenCanvas(w, hgt);
    const context = canvas.getContext('2d');
    const gradient = context.createLinearGradient(0, 0, w, hgt);
    gradient.addColorStop(0, '#1b3a6b');
    gradient.addColorStop(0.5, '#e0a060');
    gradient.addColorStop(1, '#2e6b2e');
    context.fillStyle = gradient;
    if (!clear) context.fillRect(0, 0, w, hgt);
    for (let i = 0; i < 60; i++) {
      context.fillStyle = `hsl(${i * 37 % 360} 70% ${30 + i % 5 * 10}% / ${clear ? 0.3 + i % 3 * 0.3 : 1})`;
      context.beginPath();
      context.arc((i * 97) % w, (i * 53) % hgt, 5 + (i * 7) % 60, 0, 2 * Math.PI);
      context.fill();
    }
    const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: kind, quality: 0.85 })).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, width, height, type, seeThrough);
  return Buffer.from(encoded, 'base64');
}

// 256 colours of a colour wheel and the rings' pattern over them.
function gifImage(width, height, transparentIndex) {
  const palette = [];
  for (let i = 0; i < 256; i++) {
    const a = (i / 256) * 2 * Math.PI;
    palette.push(128 + Math.round(127 * Math.cos(a)), 128 + Math.round(127 * Math.sin(a)), (i * 7) & 0xFF);
  }
  const indices = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) indices[y * width + x] = (Math.floor(Math.hypot(x - 40, y - 30) * 3) + x) & 0xFF;
  }
  return writeGif({ width, height, palette, indices, transparentIndex });
}

before(async () => {
  session = await h.startSession();
  ({ tab, dir } = session);
  const profile = wideGamutProfile(2.2);
  const paletteIndices = new Uint8Array(300 * 210);
  for (let i = 0; i < paletteIndices.length; i++) paletteIndices[i] = ((i % 300) >> 4) + (Math.floor(i / 300 / 14) << 4);
  const palette = Array.from({ length: 256 * 3 }, (_, i) => (i * 83) & 0xFF);
  // Grey at 16 bits with 16-bit alpha, high byte first.
  const greyAlpha = new Uint8Array(400 * 300 * 4);
  for (let i = 0; i < 400 * 300; i++) {
    const x = i % 400, y = Math.floor(i / 400);
    const grey = (x * 163 + y * 97) % 65536, alpha = Math.hypot(x - 200, y - 150) < 120 ? 65535 : (x * 331) % 65536;
    greyAlpha.set([grey >> 8, grey & 0xFF, alpha >> 8, alpha & 0xFF], i * 4);
  }
  const grey = ringsImage(700, 500).filter((_, i) => i % 3 === 1);
  // RGB at 16 bits: the rings with low bytes that vary on their own.
  const rings = ringsImage(520, 390);
  const rgb16 = new Uint8Array(rings.length * 2);
  rings.forEach((v, i) => { rgb16[i * 2] = v; rgb16[i * 2 + 1] = (i * 37) & 0xFF; });
  const files = {
    'rgb-16.png': writePng({ width: 520, height: 390, colourType: 2, depth: 16, samples: rgb16 }),
    'grey.png': writePng({ width: 700, height: 500, colourType: 0, samples: grey }),
    'grey-alpha-16.png': writePng({ width: 400, height: 300, colourType: 4, depth: 16, samples: greyAlpha }),
    'photo-large.jpg': await browserImage(1700, 1250, 'image/jpeg'),
    'photo-alpha.webp': await browserImage(1500, 1100, 'image/webp', true),
    'rings-profile-alpha.png': writePng({ width: 640, height: 480, colourType: 6, samples: ringsImage(640, 480, true), profile }),
    'rings-turned.png': writePng({ width: 480, height: 360, colourType: 6, samples: ringsImage(480, 360, true), orientation: 6 }),
    'rings-profile.png': writePng({ width: 500, height: 375, colourType: 2, samples: ringsImage(500, 375), profile }),
    'palette.png': writePng({ width: 300, height: 210, colourType: 3, samples: paletteIndices, palette,
      transparency: [255, 0, 128] }),
    'photo.jpg': await browserImage(800, 600, 'image/jpeg'),
    'photo-vga.jpg': await browserImage(320, 200, 'image/jpeg'),
    'photo.webp': await browserImage(900, 600, 'image/webp'),
    'wheel.gif': gifImage(320, 200),
    'wheel-transparent.gif': gifImage(160, 120, 7),
  };
  for (const [name, bytes] of Object.entries(files)) await writeFile(join(dir, name), bytes);
});

after(() => session?.end());

const TARGETS = ['cga', 'hercules', 'ega', 'vga16', 'vga', 'svga'];

// Makes a picture of `input` in the page; gives the downloaded file's bytes.
async function makeInPage(input, target, background) {
  await h.chooseFile(tab.page, input);
  assert.equal((await h.settled(tab.page)).error, '');
  await tab.page.select('#target', target);
  await tab.page.select('#dither', '');
  await tab.page.select('#place', 'center');
  await tab.page.$eval('#crop', (e) => { e.checked = false; });
  await tab.page.$eval('#background', (e, colour) => { e.value = `#${colour.toLowerCase()}`; }, background);
  await tab.page.click('#make-button');
  const outcome = await h.settled(tab.page, 120000);
  assert.equal(outcome.error, '');
  return readFile((await h.download(tab.page, '#save-exe')).path);
}

// Where two files first differ, for the message.
function firstDifference(a, b) {
  for (let i = 0; i < Math.min(a.length, b.length); i++) if (a[i] !== b[i]) return i;
  return Math.min(a.length, b.length);
}

const INPUTS = [
  ['landscape.png', '000000'],
  ['rings-profile-alpha.png', '2040A0'],
  ['rings-profile.png', '000000'],
  ['rings-turned.png', '000000'],
  ['palette.png', 'F0F0F0'],
  ['rgb-16.png', '000000'],
  ['grey.png', '000000'],
  ['grey-alpha-16.png', '30A0F0'],
  ['photo.jpg', '000000'],
  ['photo-vga.jpg', '000000'],
  ['photo-large.jpg', '000000'],
  ['photo.webp', '000000'],
  ['photo-alpha.webp', 'FFFFFF'],
  ['wheel.gif', '000000'],
  ['wheel-transparent.gif', 'FF8000'],
];

for (const [input, background] of INPUTS) {
  test(`${input}: the page writes the .EXE native picexe make writes, at every target`, async (t) => {
    const differing = [];
    for (const target of TARGETS) {
      // The native make runs while the page makes its own.
      const exe = join(dir, `native-${target}-${input}.EXE`);
      const making = h.picexe('make', join(dir, input), '-o', exe, '--target', target, '--background', background);
      const web = await makeInPage(join(dir, input), target, background);
      const made = await making;
      assert.equal(made.status, 0, made.stderr);
      const native = await readFile(exe);
      if (!web.equals(native)) {
        differing.push(`${target} (${web.length} and ${native.length} bytes, first apart at byte ${firstDifference(web, native)})`);
      }
    }
    t.diagnostic(differing.length ? `differs at ${differing.join(', ')}` : 'identical at every target');
    assert.deepEqual(differing, []);
  });
}

test('nothing went wrong in the page', () => {
  assert.deepEqual(tab.problems, []);
});
