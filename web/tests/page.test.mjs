// The page's form: every control has a name and is reached with the Tab key
// alone, and the page fits a phone's width as well as a desktop's without
// sideways scrolling. Opened from a file instead of a server, it makes the
// same picture.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import * as h from './harness.mjs';

let session, tab, landscape, served;

before(async () => {
  session = await h.startSession();
  ({ tab, landscape } = session);
  // An image and the picture made from it: both parts of the page in view.
  await h.chooseFile(tab.page, landscape);
  await h.settled(tab.page);
  await tab.page.click('#make-button');
  assert.equal((await h.settled(tab.page)).error, '');
  served = await readFile((await h.download(tab.page, '#save-exe')).path);
  await tab.page.$$eval('details', (all) => { for (const e of all) e.open = true; });
});

after(() => session?.end());

test('every control has a name and the Tab key reaches each one', async () => {
  const controls = await tab.page.$$eval('input, select, button, summary', (elements) => elements
    .filter((e) => e.offsetParent !== null)
    .map((e) => ({ id: e.id || e.textContent.trim(), name: e.labels?.[0]?.textContent.trim() || e.textContent.trim() })));
  for (const control of controls) assert.ok(control.name, `${control.id} has no name`);
  await tab.page.focus('body');
  const reached = new Set();
  for (let i = 0; i < controls.length * 2; i++) {
    await tab.page.keyboard.press('Tab');
    reached.add(await tab.page.evaluate(() => document.activeElement.id || document.activeElement.textContent.trim()));
  }
  for (const control of controls) assert.ok(reached.has(control.id), `Tab never reaches ${control.id}`);
});

for (const [width, height] of [[360, 740], [1280, 800]]) {
  test(`at ${width} pixels wide nothing sticks out sideways and the screen keeps 4:3`, async () => {
    await tab.page.setViewport({ width, height });
    const layout = await tab.page.evaluate(() => {
      const canvas = document.getElementById('screen').getBoundingClientRect();
      return { scroll: document.documentElement.scrollWidth, view: document.documentElement.clientWidth,
        shape: canvas.width / canvas.height, canvasWidth: canvas.width };
    });
    assert.ok(layout.scroll <= layout.view, `${layout.scroll} > ${layout.view}`);
    assert.ok(Math.abs(layout.shape - 4 / 3) < 0.01, `the screen is ${layout.shape}`);
    assert.ok(layout.canvasWidth >= Math.min(width - 40, 600), `the screen is only ${layout.canvasWidth} wide`);
  });
}

test('opened from a file, where the browser fetches nothing, the page makes the same picture', async () => {
  const local = await h.openPage(session.browser, pathToFileURL(join(h.BUILD, 'web', 'index.html')).href);
  try {
    await h.chooseFile(local.page, landscape);
    await h.settled(local.page);
    await local.page.click('#make-button');
    assert.equal((await h.settled(local.page)).error, '');
    const made = await readFile((await h.download(local.page, '#save-exe')).path);
    assert.ok(made.equals(served), 'the picture differs from the one the served page made');
    assert.deepEqual(local.problems, []);
  } finally {
    await local.page.close();
  }
});
