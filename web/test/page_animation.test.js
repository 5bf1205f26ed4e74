// The page's animation in headless Chromium: files picked with the switch on
// become one animated GIF, shown on the page, equal to the module's own
// encodeAnimation of the same files and delay; a file of another size joins
// them.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { encodeAnimation } from '../zellib.js';
import { Browser, haveChromium } from './browser.js';
import { root } from './native.js';

const webFolder = fileURLToPath(new URL('..', import.meta.url));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm' };

function serve() {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    try {
      const body = readFileSync(join(webFolder, path));
      response.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

test('the page makes one animated GIF of the files picked',
  { skip: !haveChromium && !process.env.ZELLIB_REQUIRE_CHECKERS && 'Chromium is not installed', timeout: 120000 },
  async (t) => {
    assert.ok(haveChromium, 'Chromium is not installed, and this run requires it');
    const server = await serve();
    const browser = new Browser();
    t.after(async () => {
      await browser.close();
      server.close();
    });
    const session = await browser.openPage();
    const send = (method, params) => browser.send(method, params, session);
    const evaluate = async (expression) => {
      const { result, exceptionDetails } = await send('Runtime.evaluate',
        { expression, awaitPromise: true, returnByValue: true });
      if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description}`);
      return result.value;
    };
    for (const domain of ['Page', 'Runtime']) await send(`${domain}.enable`);
    // The page may fetch only its own folder; the test reads the GIF's blob back.
    await send('Page.setBypassCSP', { enabled: true });
    const loaded = browser.waitFor(({ method, sessionId }) =>
      sessionId === session && method === 'Page.loadEventFired', 'the page to load');
    await send('Page.navigate', { url: `http://127.0.0.1:${server.address().port}/index.html` });
    await loaded;

    await evaluate(`(() => {
      const animate = document.getElementById('animate');
      animate.click();
      const delay = document.getElementById('delay');
      delay.value = '40';
      delay.dispatchEvent(new Event('change'));
    })()`);
    const corpus = join(root, 'tests', 'data', 'bmpsuite', 'g');
    const pick = async (names) => {
      const { root: documentNode } = await send('DOM.getDocument');
      const { nodeId } = await send('DOM.querySelector', { nodeId: documentNode.nodeId, selector: '#files' });
      await send('DOM.setFileInputFiles', { nodeId, files: names.map((name) => join(corpus, name)) });
      for (let start = Date.now(); await evaluate(`document.getElementById('results').ariaBusy !== 'false'`);) {
        assert.ok(Date.now() - start < 60000, 'the page did not settle within a minute');
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    };
    // Three pictures of one size, as frames of 40 ms.
    const names = ['pal8.bmp', 'pal4.bmp', 'rgb24.bmp'];
    await pick(names);
    const shown = await evaluate(`(async () => {
      const image = document.getElementById('animation-gif');
      await image.decode();
      const bytes = new Uint8Array(await (await fetch(image.src)).arrayBuffer());
      return { width: image.naturalWidth, bytes: [...bytes],
               hidden: document.getElementById('animation').hidden,
               outcome: document.getElementById('animation-outcome').textContent };
    })()`);
    assert.equal(shown.hidden, false);
    assert.ok(shown.width > 0, 'the browser shows the animation');
    assert.match(shown.outcome, /^3 frames/);
    const expected = await encodeAnimation(names.map((name) => ({ bmp: readFileSync(join(corpus, name)), delay: 4 })),
                                           { dither: true, interlaced: false });
    assert.ok(Buffer.from(shown.bytes).equals(expected), 'the page\'s animation is the module\'s');

    // A picture of another size joins them, placed at the top left of the first frame's screen.
    await pick(['pal8w124.bmp']);
    const outcome = await evaluate(`document.getElementById('animation-outcome').textContent`);
    assert.match(outcome, /^4 frames/);
  });
