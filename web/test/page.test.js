// The page in headless Chromium, served by a plain static server: the corpus
// and a file that is no BMP go in through the file input, and one more file
// is dropped; each GIF downloaded equals the native library's, each refusal
// says why, the options reach the conversion, the keyboard reaches every
// control, and the page fetches nothing from anywhere but its own folder.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { Browser, haveChromium } from './browser.js';
import { convertNatively, root } from './native.js';

const webFolder = fileURLToPath(new URL('..', import.meta.url));
const screenshotPath = process.env.ZELLIB_PAGE_SCREENSHOT ?? join(root, 'build', 'web-page.png');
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

const gifName = (name) => `${name.replace(/\.bmp$/i, '')}.gif`;

test('the page converts picked files, explains refusals and downloads the native bytes',
  { skip: !haveChromium && !process.env.ZELLIB_REQUIRE_CHECKERS && 'Chromium is not installed', timeout: 180000 },
  async (t) => {
    assert.ok(haveChromium, 'Chromium is not installed, and this run requires it');
    const work = mkdtempSync(join(tmpdir(), 'zellib-page-'));
    const server = await serve();
    const browser = new Browser();
    t.after(async () => {
      await browser.close();
      server.close();
      rmSync(work, { recursive: true, force: true });
    });
    const origin = `http://127.0.0.1:${server.address().port}`;

    // The corpus's good and questionable files, and one that is no BMP at all.
    const corpus = join(root, 'tests', 'data', 'bmpsuite');
    const files = ['g', 'q'].flatMap((folder) => readdirSync(join(corpus, folder)).sort()
      .filter((name) => name.endsWith('.bmp')).map((name) => join(corpus, folder, name)));
    const notBmp = join(work, 'notes.bmp');
    writeFileSync(notBmp, 'Not a picture, only a text file named like one.\n');
    files.unshift(notBmp);
    const names = files.map((file) => file.split('/').pop());
    assert.equal(new Set(names).size, names.length, 'file names must differ: downloads are named after them');

    const session = await browser.openPage();
    const send = (method, params) => browser.send(method, params, session);
    const evaluate = async (expression) => {
      const { result, exceptionDetails } = await send('Runtime.evaluate',
        { expression, awaitPromise: true, returnByValue: true });
      if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description}`);
      return result.value;
    };
    const requested = [];
    const problems = [];
    const workers = [];
    browser.listeners.add(({ method, params, sessionId }) => {
      // The worker's requests count too.
      if (method === 'Target.attachedToTarget' && params.targetInfo.type === 'worker') {
        workers.push(params.targetInfo.url);
        browser.send('Network.enable', {}, params.sessionId);
        browser.send('Runtime.runIfWaitingForDebugger', {}, params.sessionId);
      }
      if (method === 'Network.requestWillBeSent') requested.push(params.request.url);
      if (sessionId !== session) return;
      if (method === 'Runtime.exceptionThrown') problems.push(params.exceptionDetails.text);
      if (method === 'Log.entryAdded' && params.entry.level === 'error') problems.push(params.entry.text);
    });
    await send('Emulation.setDeviceMetricsOverride',
               { width: 1000, height: 2000, deviceScaleFactor: 1, mobile: false });
    for (const domain of ['Page', 'Runtime', 'Network', 'Log']) await send(`${domain}.enable`);
    await send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
    const loaded = browser.waitFor(({ method, sessionId }) =>
      sessionId === session && method === 'Page.loadEventFired', 'the page to load');
    await send('Page.navigate', { url: `${origin}/index.html` });
    await loaded;

    // Every control has a label, and Tab goes through them in reading order
    // (the index field stays out of the way until transparency is on).
    assert.deepEqual(await evaluate(`[...document.querySelectorAll('input')]
      .filter((input) => input.labels.length === 0).map((input) => input.id)`), []);
    const focused = [];
    for (let n = 0; n < 5; n += 1) {
      for (const type of ['keyDown', 'keyUp']) {
        await send('Input.dispatchKeyEvent', { type, key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9 });
      }
      focused.push(await evaluate('document.activeElement.id'));
    }
    assert.deepEqual(focused, ['files', 'interlaced', 'transparent', 'dither', 'legacy-palette']);

    const { root: documentNode } = await send('DOM.getDocument');
    const { nodeId } = await send('DOM.querySelector', { nodeId: documentNode.nodeId, selector: '#files' });
    await send('DOM.setFileInputFiles', { nodeId, files });
    const rows = async () => evaluate(`[...document.querySelectorAll('#results > li')].map((row) => ({
      name: row.querySelector('.name').textContent,
      state: row.dataset.state,
      outcome: row.querySelector('.outcome').textContent,
      download: row.querySelector('.download').hidden ? null : row.querySelector('.download').download,
    }))`);
    const settle = async (what) => {
      for (let start = Date.now(); await evaluate(`document.getElementById('results').ariaBusy !== 'false'`);) {
        assert.ok(Date.now() - start < 60000, `${what} did not end within a minute`);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    };
    await settle('converting the files');
    const shown = await rows();
    assert.deepEqual(shown.map((row) => row.name), names);
    const { data } = await send('Page.captureScreenshot', { format: 'png' });
    mkdirSync(join(screenshotPath, '..'), { recursive: true });
    writeFileSync(screenshotPath, Buffer.from(data, 'base64'));
    t.diagnostic(`screenshot: ${screenshotPath}`);

    // The native answers for the same files (the page, like the module,
    // refuses the JPEG or PNG inside a BMP that only the native build reads),
    // and the plain words for refusals.
    const jpegOrPng = new Set(['rgb24jpeg.bmp', 'rgb24png.bmp']);
    const native = convertNatively(files.map((file) => ({ bmp: readFileSync(file) })))
      .map((answer, n) => (jpegOrPng.has(names[n]) ? { ...answer, status: 13 } : answer));
    const plainWords = {
      7: 'This is not a BMP file.',
      13: 'The BMP file holds a JPEG or PNG picture, which this page cannot read.',
    };
    let converted = 0;
    let reduced = 0;
    for (const [n, row] of shown.entries()) {
      if (native[n].status === 0) {
        assert.equal(row.state, 'converted', row.name);
        assert.equal(row.download, gifName(row.name));
        // The page says when a picture's colours were reduced, and to how many.
        const sentence = native[n].report.reduced
          ? ` It had more than 256 colours: reduced to ${native[n].report.colours}, dithered\\.` : '';
        const size = '[\\d.]+ (?:bytes|KiB|MiB)';
        assert.match(row.outcome, new RegExp(`^Converted in [\\d.]+ ms: ${size} to ${size}\\.${sentence}$`), row.name);
        converted += 1;
        reduced += native[n].report.reduced ? 1 : 0;
      } else {
        assert.equal(row.state, 'refused', row.name);
        assert.equal(row.download, null);
        if (plainWords[native[n].status]) assert.equal(row.outcome, plainWords[native[n].status], row.name);
      }
    }
    assert.equal(shown.find((row) => row.name === 'notes.bmp').outcome, 'This is not a BMP file.');
    assert.ok(reduced >= 5, `${reduced} pictures reduced to 256 colours`);
    for (const name of ['pal8rle.bmp', 'pal8os2.bmp', 'rgb24.bmp', 'rgba32-1010102.bmp', 'rgba64.bmp']) {
      assert.equal(shown.find((row) => row.name === name).state, 'converted', name);
    }
    assert.equal(await evaluate(`document.getElementById('summary').textContent`),
                 `${files.length} files: ${converted} converted, ${files.length - converted} refused.`);

    // Every GIF downloaded by clicking its link, one at a time, as a user would.
    const downloadAll = async (folder) => {
      mkdirSync(folder);
      await browser.send('Browser.setDownloadBehavior',
                         { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
      const links = (await rows()).filter((row) => row.download);
      for (const [n, row] of links.entries()) {
        // Chromium starts at most ten downloads a second.
        if (n % 10 === 0) await new Promise((resolve) => setTimeout(resolve, 1100));
        const done = browser.waitFor(({ method, params }) => method === 'Browser.downloadProgress' &&
          params.state === 'completed', `the download of ${row.download}`);
        const { x, y } = await evaluate(`(() => {
          const link = [...document.querySelectorAll('a.download')]
            .find((candidate) => !candidate.hidden && candidate.download === ${JSON.stringify(row.download)});
          link.scrollIntoView({ block: 'center' });
          const box = link.getBoundingClientRect();
          return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
        })()`);
        for (const type of ['mousePressed', 'mouseReleased']) {
          await send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
        }
        await done;
      }
      return readdirSync(folder).sort();
    };
    // Each row's download equals the native GIF, and a refused row has none.
    const compareDownloads = (folder, downloaded, native) => {
      const expected = shown.flatMap((row, n) => (native[n].status === 0 ? [gifName(row.name)] : []));
      assert.deepEqual(downloaded, expected.sort());
      shown.forEach((row, n) => {
        if (native[n].status === 0) {
          assert.ok(readFileSync(join(folder, gifName(row.name))).equals(native[n].gif), row.name);
        }
      });
    };
    compareDownloads(join(work, 'plain'), await downloadAll(join(work, 'plain')), native);
    t.diagnostic(`${files.length} files: ${converted} GIFs downloaded equal to the native library's ` +
                 `(${reduced} reduced to 256 colours), ${files.length - converted} refusals shown`);

    // The options convert every file again; the GIFs follow them.
    await evaluate(`(() => {
      document.getElementById('interlaced').click();
      document.getElementById('legacy-palette').click();
      document.getElementById('dither').click();
      document.getElementById('transparent').click();
      const index = document.getElementById('transparent-index');
      index.value = '1';
      index.dispatchEvent(new Event('change'));
    })()`);
    await settle('converting the files again');
    const options = { interlaced: true, exactPalette: false, dither: false, transparentIndex: 1 };
    const nativeWithOptions = convertNatively(files.map((file) => ({ bmp: readFileSync(file), options })))
      .map((answer, n) => (jpegOrPng.has(names[n]) ? { ...answer, status: 13 } : answer));
    compareDownloads(join(work, 'options'), await downloadAll(join(work, 'options')), nativeWithOptions);

    // A file dropped on the drop zone joins the list.
    const dropped = join(corpus, 'g', 'pal4.bmp');
    const zone = await evaluate(`(() => {
      const zone = document.getElementById('drop-zone');
      zone.scrollIntoView({ block: 'center' });
      const box = zone.getBoundingClientRect();
      return { x: box.left + 10, y: box.top + 10 };
    })()`);
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await send('Input.dispatchDragEvent', { type, ...zone,
        data: { items: [], files: [dropped], dragOperationsMask: 1 } });
    }
    await settle('converting the dropped file');
    const last = (await rows()).at(-1);
    assert.deepEqual([last.name, last.state, last.download], ['pal4.bmp', 'converted', 'pal4.gif']);

    assert.deepEqual(problems, []);
    assert.deepEqual(workers, [`${origin}/convert_worker.js`]);
    assert.ok(requested.includes(`${origin}/zellib.wasm`), 'the worker\'s fetch of the wasm was seen');
    assert.deepEqual(requested.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith('blob:')), []);
  });
