// Self-executing pictures in the page: the screen each modelled card shows,
// pixel for pixel against native `picexe show --screen` with the same card,
// knobs and switches; the run played back with its fades and wait; the
// picture and the screen saved as PNG.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import * as h from './harness.mjs';

let session, tab, dir, landscape;
const pictures = {};

before(async () => {
  session = await h.startSession();
  ({ tab, dir, landscape } = session);
  for (const [name, options] of [['DEEP', ['--bits', '8']], ['PLANES', ['--bits', '4']],
    ['MONO', ['--bits', '1', '--fit', 'cga']]]) {
    pictures[name] = join(dir, `${name}.EXE`);
    const made = await h.picexe('make', landscape, '-o', pictures[name], ...options);
    assert.equal(made.status, 0, made.stderr);
  }
});

after(() => session?.end());

async function open(name) {
  await h.chooseFile(tab.page, pictures[name]);
  const outcome = await h.settled(tab.page);
  assert.equal(outcome.error, '');
}

// Sets the card, the switches and the knobs (page ids), then shows.
async function showOn(card, args, knobs = {}) {
  await tab.page.evaluate((c, a, k) => {
    document.getElementById('card').value = c;
    document.getElementById('args').value = a;
    for (const [id, value] of Object.entries(k)) {
      const input = document.getElementById(id);
      if (input.type === 'checkbox') input.checked = value;
      else input.value = String(value);
    }
  }, card, args, knobs);
  await tab.page.click('#show-button');
  const outcome = await h.settled(tab.page);
  assert.equal(outcome.error, '');
}

async function resetKnobs() {
  await tab.page.evaluate(() => {
    document.getElementById('keys').value = '';
    for (const input of document.querySelectorAll('.knobs input')) {
      if (input.type === 'checkbox') input.checked = false;
      else input.value = input.defaultValue;
    }
  });
}

// picture, card, switches, knobs for the page, the same for picexe show.
const CASES = [
  ['DEEP', 'vga', '/FAD /W03', {}, []],
  ['DEEP', 'tseng', '/FAD /W03', {}, []],
  ['DEEP', 'trident', '', { tridentId: 4 }, ['--trident-id', '4']],
  ['DEEP', 'vesa', '/W01', { vesaGranularity: 4, vesaWindowSize: 16 }, ['--vesa-granularity', '4', '--vesa-window-size', '16']],
  ['DEEP', 'oak', '/VGA', {}, []],
  ['PLANES', 'ega', '', {}, []],
  ['PLANES', 'paradise', '/FAD', {}, []],
  ['MONO', 'cga', '', {}, []],
  ['MONO', 'hercules', '/W02', {}, []],
  ['DEEP', 'ati', '/W05 /KEY', { keys: 'x@20' }, ['--keys', 'x@20']],
];

for (const [name, card, args, knobs, nativeKnobs] of CASES) {
  test(`${name} on the ${card} card with "${args}" ${JSON.stringify(knobs)} shows what picexe show shows`, async () => {
    await open(name);
    await resetKnobs();
    await showOn(card, args, knobs);
    const shown = await h.canvasPixels(tab.page);
    const png = join(dir, `${name}-${card}.png`);
    const native = await h.picexe('show', pictures[name], '--card', card, '--args', args ? ` ${args}` : '',
      '--screen', png, '--exit-code', ...nativeKnobs);
    assert.ok([0, 13, 120].includes(native.status), native.stderr);
    const run = await tab.page.$eval('#run', (e) => e.textContent);
    assert.match(run, new RegExp(`exited with code ${native.status}\\.`));
    const expected = await h.decodeImage(tab.page, png);
    assert.equal(`${shown.width}x${shown.height}`, `${expected.width}x${expected.height}`);
    let differing = 0;
    for (let i = 0; i < shown.rgba.length; i++) if (shown.rgba[i] !== expected.rgba[i]) differing++;
    assert.equal(differing, 0, `${differing} samples differ`);
  });
}

// Pictures picexe made, opened here: the card the page selects first, marks
// "made for" and names is the one picexe show picks without --card, and
// picexe info gives it with the machine picexe run picks. The palette
// decides between the EGA and the VGA at 640 x 350.
const MADE_FOR = [
  ['640 x 480, 256 colours', ['--target', 'svga'], 'vesa', 'svga_s3'],
  ['640 x 350, 16 of the EGA\'s colours', ['--resize', '640x350', '--bits', '4', '--ega'], 'ega', 'ega'],
  ['640 x 350, 16 colours of the DAC', ['--resize', '640x350', '--bits', '4'], 'vga', 'vgaonly'],
  ['640 x 350, black and white', ['--resize', '640x350', '--bits', '1'], 'vga', 'vgaonly'],
  ['720 x 348, black and white', ['--target', 'hercules'], 'hercules', 'hercules'],
];

for (const [k, [what, options, card, machine]] of MADE_FOR.entries()) {
  test(`a picture of ${what} opened here is shown first on the card picexe show picks, ${card}`, async () => {
    const exe = join(dir, `FOR${k}.EXE`);
    assert.equal((await h.picexe('make', landscape, '-o', exe, ...options)).status, 0);
    const summary = join(dir, `FOR${k}.json`);
    const native = await h.picexe('show', exe, '--json', summary, '--exit-code');
    assert.ok([0, 13].includes(native.status), native.stderr);
    const info = JSON.parse((await h.picexe('info', exe, '--json')).stdout);
    assert.deepEqual(info.madeFor, { card: JSON.parse(await readFile(summary, 'utf8')).card, machine });
    assert.equal(info.madeFor.card, card);

    await resetKnobs();
    await tab.page.$eval('#args', (e) => { e.value = ''; });
    await h.chooseFile(tab.page, exe);
    assert.equal((await h.settled(tab.page)).error, '');
    const seen = await tab.page.evaluate(() => ({
      selected: document.getElementById('card').value,
      marked: [...document.querySelectorAll('#cards .card')].filter((c) => c.querySelector('.own')).map((c) => c.dataset.card),
      pressed: document.querySelector('#cards [aria-pressed="true"]')?.dataset.card,
      said: document.getElementById('made').textContent,
      status: document.getElementById('status').textContent,
    }));
    assert.deepEqual({ selected: seen.selected, marked: seen.marked, pressed: seen.pressed },
      { selected: card, marked: [card], pressed: card });
    assert.match(seen.status, /, the card it was made for/);
    const name = await tab.page.evaluate((c) => CARD_NAMES[c], card);
    assert.ok(seen.said.endsWith(`made for the ${name}.`), seen.said);
  });
}

test('a card that cannot show the picture gives the viewer\'s message in place of a screen', async () => {
  await open('DEEP');
  await resetKnobs();
  await showOn('none', '');
  const seen = await tab.page.evaluate(() => ({
    textShown: !document.getElementById('text-screen').hidden,
    text: document.getElementById('text-screen').textContent,
    run: document.getElementById('run').textContent,
  }));
  const summary = join(dir, 'none.json');
  const native = await h.picexe('show', pictures.DEEP, '--card', 'none', '--json', summary, '--exit-code');
  assert.equal(native.status, 1);
  assert.ok(seen.textShown);
  assert.equal(seen.text, JSON.parse(await readFile(summary, 'utf8')).text);
  assert.match(seen.run, /exited with code 1/);
});

test('playing the run shows the fade in, the wait and the fade out in order, then the exit', async () => {
  await open('DEEP');
  await resetKnobs();
  await showOn('vga', '/FAD /W01');
  const still = await h.canvasPixels(tab.page);
  const brightness = (p) => { let s = 0; for (let i = 0; i < p.rgba.length; i += 4) s += p.rgba[i + 1]; return s; };
  await tab.page.click('#play-button');
  const seen = [];
  const darker = [];
  const end = Date.now() + 60000;
  for (;;) {
    assert.ok(Date.now() < end, `playing did not end: ${seen.join(', ')}`);
    const state = await tab.page.evaluate(() => ({
      run: document.getElementById('run').textContent,
      button: document.getElementById('play-button').textContent,
    }));
    const event = state.run.replace(/^[\d.]+ s: /, '').replace(/\. .*/, '');
    if (seen[seen.length - 1] !== event) seen.push(event);
    if (event === 'fading in' && darker.length < 3) darker.push(brightness(await h.canvasPixels(tab.page)));
    if (state.button.startsWith('Play') && seen.length > 1) break;
    // The fades of the model take a fraction of a second: look often until
    // the wait has begun.
    await new Promise((r) => setTimeout(r, seen.includes('waiting') ? 40 : 0));
  }
  assert.deepEqual(seen.filter((e) => ['fading in', 'waiting', 'fading out', 'exited'].includes(e)),
    ['fading in', 'waiting', 'fading out', 'exited'], seen.join(', '));
  assert.ok(darker.length > 0 && darker.every((b) => b < brightness(still)), 'the fade in starts darker than the picture');
  assert.ok(!(await tab.page.$eval('#text-screen', (e) => e.hidden)), 'the exit leaves the text screen');
});

// The chunks of a PNG file by type.
function chunks(bytes) {
  const found = {};
  for (let at = 8; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32BE(at);
    found[bytes.toString('latin1', at + 4, at + 8)] = bytes.subarray(at + 8, at + 8 + length);
    at += 12 + length;
  }
  return found;
}

test('the picture and the screen saved as PNG hold what picexe extract and picexe show write', async () => {
  await open('PLANES');
  await resetKnobs();
  await showOn('ega', '');
  const picture = await h.download(tab.page, '#save-picture');
  assert.equal(picture.name, 'PLANES.png');
  const extracted = join(dir, 'PLANES-extract.png');
  assert.equal((await h.picexe('extract', pictures.PLANES, '-o', extracted)).status, 0);
  const ours = await h.decodeImage(tab.page, picture.path);
  const theirs = await h.decodeImage(tab.page, extracted);
  assert.equal(h.psnr(theirs, ours), Infinity);
  assert.equal(chunks(await readFile(picture.path)).IHDR.subarray(8, 10).toString('hex'),
    chunks(await readFile(extracted)).IHDR.subarray(8, 10).toString('hex'), 'the same bit depth and colour type');

  const screen = await h.download(tab.page, '#save-screen');
  assert.equal(screen.name, 'PLANES-ega.png');
  const nativeScreen = join(dir, 'PLANES-ega-native.png');
  await h.picexe('show', pictures.PLANES, '--card', 'ega', '--screen', nativeScreen);
  assert.equal(h.psnr(await h.decodeImage(tab.page, nativeScreen), await h.decodeImage(tab.page, screen.path)), Infinity);
  assert.deepEqual(chunks(await readFile(screen.path)).pHYs, chunks(await readFile(nativeScreen)).pHYs);
});
