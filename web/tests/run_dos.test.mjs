// "Run in DOS": the picture's program started in the emulated PC of the
// card it was made for, served and opened from the file, reaching its
// picture (the emulator's screen goes with the model's screen of that
// card), taking a key typed on its screen, and giving its exit code back.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import * as h from './harness.mjs';

let session;

before(async () => {
  session = await h.startSession();
});

after(() => session?.end());

// How the page is opened, the target (for a picture picexe makes, its
// options), whether the page makes the picture or opens one picexe made
// under the name given (CON is a DOS device: the program must run under
// another name), the switches (none: the viewer finds the card itself; how
// it does so on each of the emulator's machines is the DOSBox-X cases'
// concern), the key pressed on the emulator's screen, the exit code the
// viewer gives for it, the screen size the emulator draws the picture's
// mode at, and the machine it runs on: the one picexe run picks.
const CASES = [
  ['served', 'svga', 'made', '', 'KeyX', 120, '640x480', 'svga_s3'],
  ['opened from its file', 'cga', 'made', '', 'Escape', 27, '640x400', 'cga'],
  ['served', 'hercules', 'made', '', 'Enter', 13, '720x348', 'hercules'],
  ['served', '--target ega', 'con.exe', '', 'Digit7', 55, '640x350', 'ega'],
  ['served', '--resize 640x350 --bits 4', 'dac.exe', '', 'Space', 32, '640x480', 'vgaonly'],
];

for (const [how, target, source, args, key, code, size, machine] of CASES) {
  test(`${how}, a picture for ${target} ${source === 'made' ? 'made' : `opened as ${source}`} here runs in DOS on ${machine}${args ? ` with ${args}` : ''}, shows its picture and ends with ${key}, exit code ${code}`, async (t) => {
    const url = how === 'served' ? session.server.url : pathToFileURL(join(h.BUILD, 'web', 'index.html')).href;
    const tab = await h.openPage(session.browser, url);
    try {
      const { page } = tab;
      if (source === 'made') {
        await h.chooseFile(page, session.landscape);
        await h.settled(page);
        await page.select('#target', target);
        await page.click('#make-button');
      } else {
        const picture = join(session.dir, source);
        assert.equal((await h.picexe('make', session.landscape, '-o', picture, ...target.split(' '))).status, 0);
        await h.chooseFile(page, picture);
      }
      assert.equal((await h.settled(page)).error, '');
      const exe = await h.download(page, '#save-exe');
      assert.equal(JSON.parse((await h.picexe('info', exe.path, '--json')).stdout).madeFor.machine, machine);
      assert.ok(!tab.requests.some((request) => request.includes('/dosbox-x/')), 'the emulator is loaded only when asked for');
      // No wait given: the viewer waits for a key.
      await page.$eval('#args', (e, a) => { e.value = a; }, args);
      await page.click('#run-dos');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'dos-screen', 'the keyboard goes to the emulator');
      await page.waitForFunction(() => document.getElementById('dos').dataset.pictureMs ||
        document.getElementById('dos').dataset.state === 'failed', { timeout: 60000, polling: 100 });
      const shown = await page.$eval('#dos', (e) => ({ ...e.dataset, status: document.getElementById('dos-status').textContent }));
      assert.equal(shown.state, 'running', shown.status);
      assert.match(shown.status, new RegExp(`^[A-Z0-9_]+\\.EXE${args ? ` ${args}` : ''} is running in DOSBox-X, .* \\(machine ${machine}\\)`));
      assert.equal(shown.pictureSize, size);
      t.diagnostic(`emulator loaded in ${shown.loadedMs} ms, the picture after ${shown.pictureMs} ms`);
      // The picture is up and waits: the screen settles before the key.
      await new Promise((r) => setTimeout(r, 1000));
      await page.keyboard.press(key);
      await page.waitForFunction(() => document.getElementById('dos').dataset.exitCode, { timeout: 30000, polling: 100 });
      const ended = await page.$eval('#dos', (e) => ({ code: e.dataset.exitCode, status: document.getElementById('dos-status').textContent }));
      assert.equal(ended.code, String(code), ended.status);
      assert.match(ended.status, new RegExp(`ended with exit code ${code}\\b`));
      assert.equal(await page.$eval('#error', (e) => e.hidden), true, 'Escape on the emulator stopped nothing in the page');

      await page.click('#dos-close');
      assert.deepEqual(await page.evaluate(() => ({ dos: document.getElementById('dos-screen').hidden,
        model: document.getElementById('screen').hidden, focus: document.activeElement.id })),
      { dos: true, model: false, focus: 'run-dos' });
      assert.deepEqual(tab.problems, []);
      if (how === 'served') {
        const origin = new URL(url).origin;
        for (const request of tab.requests) assert.ok(request.startsWith(origin) || request.startsWith('blob:'), request);
      }
    } finally {
      await tab.page.close();
    }
  });
}
