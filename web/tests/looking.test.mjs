// The page as a user looks at it and works it: the row of small screens,
// one for every card that can show the picture, and choosing one for the
// large view; the file chosen named; the focus kept on the control used;
// the download held back while a picture is being made; an error taking
// the old result away; Escape stopping a run being played; the progress
// of a large JPEG moving while it decodes.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import * as h from './harness.mjs';

let session, tab, dir, landscape;

before(async () => {
  session = await h.startSession();
  ({ tab, dir, landscape } = session);
  const jpeg = await h.cameraSizedImage(tab.page, 'image/jpeg', 0.9);
  await writeFile(join(dir, 'photo.jpg'), jpeg);
  await writeFile(join(dir, 'half.jpg'), jpeg.subarray(0, jpeg.length >> 1));
  // A JPEG's start, frame header and end, and no image between them: it
  // passes the first look and fails when it is decoded.
  await writeFile(join(dir, 'empty.jpg'),
    Buffer.from([0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0, 0xFF, 0xD9]));
});

after(() => session?.end());

async function make(image, target, args = '/FAD /W03') {
  await h.chooseFile(tab.page, image);
  await h.settled(tab.page);
  await tab.page.select('#target', target);
  await tab.page.$eval('#args', (e, a) => { e.value = a; }, args);
  await tab.page.click('#make-button');
  const outcome = await h.settled(tab.page, 120000);
  assert.equal(outcome.error, '');
  return h.download(tab.page, '#save-exe');
}

function differingSamples(a, b) {
  assert.equal(`${a.width}x${a.height}`, `${b.width}x${b.height}`);
  let differing = 0;
  for (let i = 0; i < a.rgba.length; i++) if (a.rgba[i] !== b.rgba[i]) differing++;
  return differing;
}

// target, the card it is made for (picexe show's), and a card of the row to choose.
for (const [target, own, other] of [['svga', 'vesa', 'vga'], ['cga', 'cga', 'hercules'], ['ega', 'ega', 'paradise']]) {
  test(`a picture for ${target} gets a small screen on each card that shows it, ${own} marked; choosing ${other} makes it the large view`, async () => {
    const saved = await make(landscape, target);
    assert.match(await tab.page.$eval('#file-name', (e) => e.textContent), /^landscape\.png \(/);
    const info = JSON.parse((await h.picexe('info', saved.path, '--json')).stdout);
    const showable = info.adapters.filter((a) => !a.refused).map((a) => a.adapter);
    assert.equal(info.madeFor.card, own);
    const row = await tab.page.$$eval('#cards .card', (cards) => cards.map((c) => {
      const canvas = c.querySelector('canvas');
      const box = canvas.getBoundingClientRect();
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let lit = 0;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 0) lit++;
      return { card: c.dataset.card, own: !!c.querySelector('.own'), pressed: c.getAttribute('aria-pressed'),
        shape: box.width / box.height, lit };
    }));
    assert.deepEqual(row.map((c) => c.card), showable);
    assert.deepEqual(row.filter((c) => c.own).map((c) => c.card), [own]);
    assert.deepEqual(row.filter((c) => c.pressed === 'true').map((c) => c.card), [own]);
    for (const c of row) {
      assert.ok(Math.abs(c.shape - 4 / 3) < 0.02, `${c.card} is ${c.shape}`);
      assert.ok(c.lit > 0, `the small screen of ${c.card} is black`);
    }

    await tab.page.click(`#cards .card[data-card="${other}"]`);
    await h.settled(tab.page);
    assert.equal(await tab.page.$eval('#card', (e) => e.value), other);
    assert.equal(await tab.page.$eval('#cards [aria-pressed="true"]', (e) => e.dataset.card), other);
    const png = join(dir, `${target}-on-${other}.png`);
    await h.picexe('show', saved.path, '--card', other, '--args', ' /FAD /W03', '--screen', png);
    assert.equal(differingSamples(await h.canvasPixels(tab.page), await h.decodeImage(tab.page, png)), 0);
    assert.equal(await tab.page.evaluate(() => document.activeElement.dataset.card), other, 'the focus stays on it');
  });
}

// A phone's window and a desktop's: on the phone the page scrolls to the
// picture once it is made; on the desktop the picture and its row of cards
// stay whole in view however far the controls beside them are scrolled.
for (const [width, height] of [[360, 740], [1280, 800]]) {
  test(`at ${width} x ${height} the picture made is in view`, async () => {
    await tab.page.setViewport({ width, height });
    try {
      await h.chooseFile(tab.page, landscape);
      await h.settled(tab.page);
      await tab.page.evaluate(() => window.scrollTo(0, 0));
      await tab.page.click('#make-button');
      assert.equal((await h.settled(tab.page)).error, '');
      if (width > 1000) await tab.page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      const seen = await tab.page.evaluate(() => {
        const screen = document.getElementById('screen').getBoundingClientRect();
        const cards = document.getElementById('cards').getBoundingClientRect();
        return { top: screen.top, bottom: screen.bottom, cardsBottom: cards.bottom, scrolled: window.scrollY };
      });
      assert.ok(seen.top >= 0 && seen.bottom <= height, `the screen is at ${seen.top} to ${seen.bottom}`);
      if (width > 1000) {
        assert.ok(seen.scrolled > 0, 'the controls are scrolled');
        assert.ok(seen.cardsBottom <= height, `the row of cards ends at ${seen.cardsBottom}`);
      }
    } finally {
      await tab.page.setViewport({ width: 800, height: 600 });
    }
  });
}

test('the focus stays on the button used when its work is done', async () => {
  await h.chooseFile(tab.page, landscape);
  await h.settled(tab.page);
  for (const id of ['make-button', 'show-button', 'play-button']) {
    await tab.page.focus(`#${id}`);
    await tab.page.keyboard.press('Enter');
    await tab.page.waitForSelector('#progress:not([hidden])', { timeout: 5000 }).catch(() => {});
    await h.settled(tab.page);
    assert.equal(await tab.page.evaluate(() => document.activeElement.id), id);
  }
  await tab.page.keyboard.press('Escape');
});

test('"Download the .EXE" is disabled while a new picture is made, and comes back with it', async () => {
  await make(landscape, 'vga');
  await h.chooseFile(tab.page, join(dir, 'photo.jpg'));
  await h.settled(tab.page);
  await tab.page.select('#target', 'svga');
  await tab.page.click('#make-button');
  await tab.page.waitForSelector('#stop:not([hidden])');
  assert.equal(await tab.page.$eval('#save-exe', (e) => e.disabled), true);
  assert.equal((await h.settled(tab.page, 120000)).error, '');
  assert.equal(await tab.page.$eval('#save-exe', (e) => e.disabled), false);
  assert.match(await tab.page.$eval('#made', (e) => e.textContent), /^Made PHOTO\.EXE: 640 x 480 pixels/);
});

for (const [name, when] of [['half.jpg', 'when it is chosen'], ['empty.jpg', 'when it is made']]) {
  test(`an error with ${name} ${when} takes the old picture away`, async () => {
    await make(landscape, 'ega');
    assert.equal(await tab.page.$eval('#outcome', (e) => e.hidden), false);
    await h.chooseFile(tab.page, join(dir, name));
    let outcome = await h.settled(tab.page);
    if (when === 'when it is made') {
      assert.equal(outcome.error, '');
      await tab.page.click('#make-button');
      outcome = await h.settled(tab.page);
    }
    assert.match(outcome.error, /^(half\.jpg: This JPEG file is cut short|This JPEG file is damaged)/);
    const seen = await tab.page.evaluate(() => ({
      outcome: document.getElementById('outcome').hidden,
      picture: document.getElementById('picture').hidden,
      cards: document.getElementById('cards').children.length,
      made: document.getElementById('made').textContent,
    }));
    assert.deepEqual(seen, { outcome: true, picture: true, cards: 0, made: '' });
    assert.match(await tab.page.$eval('#file-name', (e) => e.textContent), new RegExp(`^${name.replace('.', '\\.')} `));
  });
}

test('Escape stops playing the run and puts the still screen back', async () => {
  await make(landscape, 'svga', '/FAD /W05');
  const still = await h.canvasPixels(tab.page);
  await tab.page.click('#play-button');
  await tab.page.waitForFunction(() => document.getElementById('play-button').textContent === 'Stop playing' &&
    /waiting/.test(document.getElementById('run').textContent), { timeout: 30000 });
  await tab.page.keyboard.press('Escape');
  const seen = await tab.page.evaluate(() => ({
    button: document.getElementById('play-button').textContent,
    status: document.getElementById('status').textContent,
    error: document.getElementById('error').hidden,
  }));
  assert.deepEqual(seen, { button: 'Play the run as it happens', status: 'Stopped playing.', error: true });
  const run = await tab.page.$eval('#run', (e) => e.textContent);
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await tab.page.$eval('#run', (e) => e.textContent), run, 'nothing plays on');
  assert.equal(differingSamples(await h.canvasPixels(tab.page), still), 0);
  assert.equal(await tab.page.evaluate(() => document.activeElement.id), 'play-button');
});

test('the progress of a camera-sized JPEG moves row by row while it decodes', async () => {
  await h.chooseFile(tab.page, join(dir, 'photo.jpg'));
  await h.settled(tab.page);
  await tab.page.select('#target', 'svga');
  await tab.page.evaluate(() => {
    window.progressSeen = [];
    new MutationObserver(() => window.progressSeen.push([document.getElementById('progress').value,
      document.getElementById('status').textContent])).observe(document.getElementById('progress'), { attributes: true });
  });
  await tab.page.click('#make-button');
  assert.equal((await h.settled(tab.page, 120000)).error, '');
  const seen = await tab.page.evaluate(() => window.progressSeen);
  const decoding = seen.filter(([, status]) => /decoding the JPEG image \(\d+%\)/.test(status)).map(([value]) => value);
  assert.ok(new Set(decoding).size >= 10, `only ${new Set(decoding).size} steps while decoding`);
  assert.ok(decoding[decoding.length - 1] - decoding[0] >= 0.4, `${decoding[0]} to ${decoding[decoding.length - 1]}`);
  // The bar of the whole make, from the decoding to the last small screen, never goes back.
  const all = seen.map(([value]) => value).filter((value) => value > 0);
  for (let i = 1; i < all.length; i++) assert.ok(all[i] >= all[i - 1], `the bar went back from ${all[i - 1]} to ${all[i]}`);
});

test('a knob that is no number takes the screens away, and a good one brings them back', async () => {
  await make(landscape, 'vga');
  await tab.page.$eval('#videoMemory', (e) => { e.value = '1.5'; });
  await tab.page.click('#show-button');
  assert.match((await h.settled(tab.page)).error, /^Video memory \(KB\): a whole number, please\.$/);
  const seen = await tab.page.evaluate(() => ({
    cards: document.getElementById('cards').children.length,
    screen: document.getElementById('screen').hidden,
    saveScreen: document.getElementById('save-screen').disabled,
  }));
  assert.deepEqual(seen, { cards: 0, screen: true, saveScreen: true });
  await tab.page.$eval('#videoMemory', (e) => { e.value = '1024'; });
  await tab.page.click('#show-button');
  assert.equal((await h.settled(tab.page)).error, '');
  assert.ok(await tab.page.$eval('#cards', (e) => e.children.length) > 0);
});

test('the page asked nothing of any host but its own, wrote no console error and never loaded the emulator unasked', () => {
  assert.deepEqual(tab.problems, []);
  const origin = new URL(session.server.url).origin;
  for (const url of tab.requests) {
    assert.ok(url.startsWith(origin) || url.startsWith('blob:') || url.startsWith('data:'), url);
    assert.ok(!url.includes('/dosbox-x/'), url);
  }
});
