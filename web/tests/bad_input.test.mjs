// What the page says about files it cannot use, and that it never stays
// stuck: each bad file gets a clear message, and work under way can be
// stopped, after which the page works on.
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { after, before, test } from 'node:test';
import * as h from './harness.mjs';
import { png } from './test_images.mjs';

let session, tab, dir, landscape, picture;

function ihdr(width, height) {
  const data = Buffer.alloc(13);
  data.writeUInt32BE(width, 0);
  data.writeUInt32BE(height, 4);
  data[8] = 8;  // 8-bit RGB
  data[9] = 2;
  return ['IHDR', data];
}

// A DOS program that is no picture: a 512-byte header and 64 bytes of code.
function dosProgram() {
  const file = Buffer.alloc(512 + 64);
  file.write('MZ', 0, 'latin1');
  file.writeUInt16LE(64, 2);  // bytes in the last page
  file.writeUInt16LE(2, 4);   // pages
  file.writeUInt16LE(32, 8);  // header paragraphs
  file[512] = 0xCD;           // INT 20h
  file[513] = 0x20;
  return file;
}

before(async () => {
  session = await h.startSession();
  ({ tab, dir, landscape } = session);
  picture = join(dir, 'LAND.EXE');
  assert.equal((await h.picexe('make', landscape, '-o', picture)).status, 0);
  const whole = await readFile(landscape);
  const files = {
    'notes.txt': Buffer.from('Not a picture at all.\n'),
    'half.png': whole.subarray(0, whole.length >> 1),
    'huge.png': png(ihdr(40000, 30000), ['IDAT', deflateSync(Buffer.alloc(16))], ['IEND', Buffer.alloc(0)]),
    'damaged.png': png(ihdr(16, 16), ['IDAT', Buffer.from('these bytes are no zlib stream')], ['IEND', Buffer.alloc(0)]),
    // A JPEG's start, frame header (16 x 16, one channel) and end, and no
    // image between them.
    'empty.jpg': Buffer.from([0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0, 0xFF, 0xD9]),
    'TOOL.EXE': dosProgram(),
    'CUT.EXE': (await readFile(picture)).subarray(0, 100000),
  };
  for (const [name, bytes] of Object.entries(files)) await writeFile(join(dir, name), bytes);
});

after(() => session?.end());

async function open(name) {
  await h.chooseFile(tab.page, join(dir, name));
  return h.settled(tab.page);
}

const NOT_OURS = /this is neither an image the page can read \(JPEG, PNG, GIF, WebP\) nor a self-executing picture/;

for (const [name, message] of [
  ['notes.txt', NOT_OURS],
  ['half.png', /^half\.png: This PNG file is cut short: its end is missing\.$/],
  ['huge.png', /^huge\.png: This image is too large: 40000 x 30000 pixels\. The page takes images of up to 32767 pixels a side and 64 million pixels in all; make it smaller first\.$/],
]) {
  test(`${name} is refused as soon as it is chosen`, async () => {
    const outcome = await open(name);
    assert.match(outcome.error, message);
    assert.ok(await tab.page.$eval('#make', (e) => e.hidden), 'nothing to make from');
  });
}

for (const [name, message] of [
  ['damaged.png', /^This PNG file is damaged \(.+\)\.$/],
  ['empty.jpg', /^This JPEG file is damaged \(.+\)\.$/],
]) {
  test(`${name}, which cannot be decoded, is named as damaged when it is made`, async () => {
    assert.equal((await open(name)).error, '');
    await tab.page.click('#make-button');
    const outcome = await h.settled(tab.page);
    assert.match(outcome.error, message);
  });
}

test('a DOS program that holds no picture gets picexe info\'s reason', async () => {
  const native = await h.picexe('info', join(dir, 'TOOL.EXE'));
  assert.equal(native.status, 65);
  const reason = native.stderr.trim().replace(/^picexe info: [^:]*: /, '');
  const outcome = await open('TOOL.EXE');
  assert.equal(outcome.error, `This is not a self-executing picture the page can read: ${reason}`);
  assert.ok(await tab.page.$eval('#picture', (e) => e.hidden));
});

test('a picture cut short says where its data ends and shows what the viewer draws of it', async () => {
  const native = await h.picexe('info', join(dir, 'CUT.EXE'));
  const line = native.stdout.match(/ends in line (\d+) of 480/);
  assert.ok(line, native.stdout);
  const outcome = await open('CUT.EXE');
  assert.match(outcome.error, new RegExp(`^CUT\\.EXE is cut short: its data ends in line ${line[1]} of 480;`));
  const info = await tab.page.$eval('#info', (e) => e.textContent);
  assert.equal(info, native.stdout.replace(join(dir, 'CUT.EXE'), 'CUT.EXE').replace(/\n$/, ''));
  assert.ok(!(await tab.page.$eval('#screen', (e) => e.hidden)), 'a screen is shown');
});

test('work under way stops at once with Escape, without an error, and the page works on', async () => {
  // A photograph-sized image, drawn and encoded by the browser.
  await writeFile(join(dir, 'big.png'), await h.cameraSizedImage(tab.page, 'image/png'));
  assert.equal((await open('big.png')).error, '');
  await tab.page.select('#target', 'svga');
  await tab.page.click('#make-button');
  await tab.page.waitForSelector('#stop:not([hidden])');
  await tab.page.keyboard.press('Escape');
  const stopped = await h.settled(tab.page, 5000);
  // Stopping is no error: the status says so, until the page is ready again.
  assert.equal(stopped.error, '');
  assert.match(stopped.status, /^(Stopped\.|Ready)/);
  await tab.page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Ready'));
  const outcome = await open('LAND.EXE');
  assert.equal(outcome.error, '');
  assert.match(await tab.page.$eval('#run', (e) => e.textContent), /exited with code/);
});
