// Screenshots of the page for looking at (not a test): at 1280 x 800 and
// 360 x 740, as it opens, after a picture is made from the landscape, with
// that picture running in DOS, and after a file cut short is chosen. node screenshots.mjs OUT_DIR
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import * as h from './harness.mjs';

const out = process.argv[2] || 'screenshots';
await mkdir(out, { recursive: true });
const dir = await h.scratchDir();
const landscape = join(dir, 'landscape.png');
await h.picexe('sample', '-o', landscape);
const whole = await readFile(landscape);
await writeFile(join(dir, 'half.png'), whole.subarray(0, whole.length >> 1));
const server = await h.servePage();
const browser = await h.launchBrowser();
try {
  for (const [width, height] of [[1280, 800], [360, 740]]) {
    const { page, problems } = await h.openPage(browser, server.url);
    await page.setViewport({ width, height });
    const shot = (name) => page.screenshot({ path: join(out, `${width}x${height}-${name}.png`) });
    await shot('initial');
    await h.chooseFile(page, landscape);
    await h.settled(page);
    await page.select('#target', 'svga');
    await page.click('#make-button');
    await h.settled(page);
    await new Promise((r) => setTimeout(r, 800));  // the scroll to the result, on a phone
    await shot('made');
    await page.click('#run-dos');
    await page.waitForFunction(() => document.getElementById('dos').dataset.pictureMs, { timeout: 60000 });
    await new Promise((r) => setTimeout(r, 1500));  // the fade in
    await shot('dos');
    await page.click('#dos-close');
    await h.chooseFile(page, join(dir, 'half.png'));
    await h.settled(page);
    await page.evaluate(() => window.scrollTo(0, 0));
    await shot('error');
    if (problems.length) console.log(`${width} x ${height}: ${problems.join('; ')}`);
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
  await rm(dir, { recursive: true, force: true });
}
