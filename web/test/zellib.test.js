// The WebAssembly module against the native library, in one run: every BMP
// of the corpus whole and cut short, and seeded random DIBs of every depth
// with every option, give the same GIF bytes or the same refusal.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import test from 'node:test';

import { convertBmp, convertBmpToGif, encodeDibToGif, ZelError } from '../zellib.js';
import { convertNatively, root } from './native.js';
import { dibHeader, dibPixels, generator, stride } from './random.js';

const corpus = join(root, 'tests', 'data', 'bmpsuite');
const corpusFiles = ['g', 'q', 'b'].flatMap((folder) =>
  readdirSync(join(corpus, folder)).filter((name) => name.endsWith('.bmp'))
    .map((name) => ({ name: `${folder}/${name}`, bytes: readFileSync(join(corpus, folder, name)) })));

async function convertInModule(job) {
  try {
    if (job.bmp) return { status: 0, ...await convertBmp(job.bmp, job.options) };
    return { status: 0, gif: await encodeDibToGif(job.header, job.pixels, job.options) };
  } catch (error) {
    if (!(error instanceof ZelError)) throw error;
    return { status: error.status, text: error.message, gif: null };
  }
}

const ZelEmbeddedImageUnsupported = 13;
const BI_JPEG = 4;
const BI_PNG = 5;

// A BMP holding a JPEG or PNG, which the WebAssembly build does not read.
const holdsJpegOrPng = (bmp) => bmp && bmp.length >= 34 &&
  [BI_JPEG, BI_PNG].includes(Buffer.from(bmp.buffer, bmp.byteOffset, bmp.length).readUInt32LE(30));

// Asserts each job's answer equals the native one, but for the JPEG or PNG
// inside a BMP that only the native build reads; counts the GIFs, the
// refusals and those.
async function compareWithNative(t, jobs) {
  const native = convertNatively(jobs);
  let gifs = 0;
  let refusals = 0;
  let embedded = 0;
  for (const [n, job] of jobs.entries()) {
    const ours = await convertInModule(job);
    const theirs = native[n];
    if (ours.status === ZelEmbeddedImageUnsupported && holdsJpegOrPng(job.bmp)) {
      embedded += 1;
      continue;
    }
    assert.equal(ours.status, theirs.status, `${job.name}: status`);
    if (ours.status === 0) {
      assert.ok(Buffer.from(ours.gif).equals(theirs.gif), `${job.name}: GIF bytes differ`);
      if (job.bmp) assert.deepEqual(ours.report, theirs.report, `${job.name}: report`);
      gifs += 1;
    } else {
      assert.equal(ours.text, theirs.text, `${job.name}: message`);
      refusals += 1;
    }
  }
  t.diagnostic(`${jobs.length} conversions: ${gifs} GIFs identical, ${refusals} refusals identical, ` +
               `${embedded} JPEG or PNG inside refused`);
  return { gifs, refusals, embedded };
}

const optionSets = [
  undefined,
  { interlaced: true },
  { transparentIndex: 1, exactPalette: true },
  { transparentIndex: 15, interlaced: true, exactPalette: false },
  { maxColours: 16 },
  { maxColours: 100, dither: false, interlaced: true },
];

test('every corpus BMP with every option set gives the native bytes or refusal', async (t) => {
  const jobs = corpusFiles.flatMap(({ name, bytes }) =>
    optionSets.map((options) => ({ name: `${name} ${JSON.stringify(options)}`, bmp: bytes, options })));
  const { gifs, refusals } = await compareWithNative(t, jobs);
  assert.ok(gifs >= 400 && refusals >= 100, `${gifs} GIFs, ${refusals} refusals`);
});

test('corpus BMPs cut short anywhere give the native bytes or refusal', async (t) => {
  const jobs = corpusFiles.filter(({ name }) => name.startsWith('g/')).flatMap(({ name, bytes }) => {
    const offset = bytes.readUInt32LE(10);
    const cuts = [0, 1, 2, 14, 30, 53, 54, offset - 1, offset, offset + 1,
                  (offset + bytes.length) >> 1, bytes.length - 1];
    return cuts.filter((cut) => cut >= 0 && cut < bytes.length)
      .map((cut) => ({ name: `${name} cut at ${cut}`, bmp: bytes.subarray(0, cut) }));
  });
  const { gifs, refusals } = await compareWithNative(t, jobs);
  assert.ok(gifs >= 150 && refusals >= 150, `${gifs} GIFs, ${refusals} refusals`);
});

test('a file cut short reports the rows it holds whole', async () => {
  const cases = [['g/pal8.bmp', 0.5, 32], ['g/pal8rle.bmp', 1, 64], ['g/pal8rle.bmp', 0.5, 31]];
  for (const [name, kept, rowsFound] of cases) {
    const { bytes } = corpusFiles.find((file) => file.name === name);
    const start = bytes.readUInt32LE(10);
    const cut = start + Math.floor((bytes.length - start) * kept);
    const { report } = await convertBmp(bytes.subarray(0, cut));
    assert.deepEqual([report.height, report.rowsFound], [64, rowsFound], `${name} cut at ${cut}`);
  }
});

test('random DIBs of every depth and option give the native bytes or refusal', async (t) => {
  const random = generator(2026);
  const jobs = [];
  for (let n = 0; n < 360; n += 1) {
    const bits = [1, 4, 8][n % 3];
    const width = random.chance(0.1) ? 600 + random.below(1500) : 1 + random.below(150);
    const height = 1 + random.below(random.chance(0.1) ? 400 : 60);
    const header = dibHeader(random, bits, width, height);
    const pixels = dibPixels(random, bits, width, height);
    const index = random.pick([null, null, 0, random.below(1 << bits), (1 << bits) - 1, 1 << bits, -1]);
    const options = { interlaced: random.chance(0.5), transparentIndex: index,
                      exactPalette: random.chance(0.3) };
    // Every tenth DIB is damaged: a short header or table, short rows, a bad field.
    const damage = n % 10 === 9 ? random.pick(['header', 'table', 'rows', 'bits', 'width', 'height'])
                                : 'none';
    const view = new DataView(header.buffer);
    if (damage === 'bits') view.setUint16(14, random.pick([0, 2, 16, 24, 32]), true);
    if (damage === 'width') view.setInt32(4, random.pick([0, -5, 65536]), true);
    if (damage === 'height') view.setInt32(8, random.pick([0, -height, 65536]), true);
    jobs.push({
      name: `DIB ${n}: ${bits}-bit ${width}x${height} ${damage} ${JSON.stringify(options)}`,
      header: damage === 'header' ? header.subarray(0, random.below(40))
            : damage === 'table' ? header.subarray(0, header.length - 1 - random.below(4)) : header,
      pixels: damage === 'rows' ? pixels.subarray(0, pixels.length - 1 - random.below(stride(bits, width)))
                                : pixels,
      options,
    });
  }
  const { gifs, refusals } = await compareWithNative(t, jobs);
  assert.ok(gifs >= 200 && refusals >= 60, `${gifs} GIFs, ${refusals} refusals`);
});

test('the widest, the tallest and a claimed 16384 x 16384 picture on 1 KiB give the native bytes',
  async (t) => {
    const random = generator(7);
    const claimed = new Uint8Array(1024);
    const view = new DataView(claimed.buffer);
    claimed.set([0x42, 0x4d]);
    view.setUint32(10, 54 + 1024, true);
    view.setUint32(14, 40, true);
    view.setInt32(18, 16384, true);
    view.setInt32(22, 16384, true);
    view.setUint16(26, 1, true);
    view.setUint16(28, 8, true);
    const jobs = [[8, 65535, 2], [4, 3, 65535], [1, 65535, 3]].map(([bits, width, height]) => ({
      name: `${bits}-bit ${width}x${height}`,
      header: dibHeader(random, bits, width, height),
      pixels: dibPixels(random, bits, width, height),
      options: { interlaced: true },
    }));
    jobs.push({ name: 'claimed 16384 x 16384', bmp: claimed });
    const { gifs } = await compareWithNative(t, jobs);
    assert.equal(gifs, jobs.length);
  });

test('arguments the library cannot take are refused with a ZelError', async () => {
  const bmp = readFileSync(join(root, 'examples', 'sample.bmp'));
  const cases = [
    [() => convertBmpToGif(undefined), 'ZelUnsupportedBitmap'],
    [() => convertBmpToGif('BM'), 'ZelUnsupportedBitmap'],
    [() => convertBmpToGif(bmp.buffer), 'ZelUnsupportedBitmap'],
    [() => convertBmpToGif([0x42, 0x4d]), 'ZelUnsupportedBitmap'],
    [() => encodeDibToGif(new Uint8Array(48), null), 'ZelUnsupportedBitmap'],
    [() => convertBmpToGif(bmp, 'interlaced'), 'ZelUnsupportedBitmap'],
    [() => convertBmpToGif(bmp, { transparentIndex: 1.5 }), 'ZelBadTransparentIndex'],
    [() => convertBmpToGif(bmp, { transparentIndex: Number.NaN }), 'ZelBadTransparentIndex'],
    [() => convertBmpToGif(bmp, { transparentIndex: '3' }), 'ZelBadTransparentIndex'],
    [() => convertBmpToGif(bmp, { transparentIndex: 2 ** 32 + 3 }), 'ZelBadTransparentIndex'],
    [() => convertBmpToGif(bmp, { transparentIndex: 256 }), 'ZelBadTransparentIndex'],
    [() => convertBmpToGif(bmp, { maxColours: 1 }), 'ZelBadOptions'],
    [() => convertBmpToGif(bmp, { maxColours: 16.5 }), 'ZelBadOptions'],
    [() => convertBmpToGif(new Uint8Array(0)), 'ZelNotABitmap'],
  ];
  for (const [call, statusName] of cases) {
    await assert.rejects(call, (error) => {
      assert.ok(error instanceof ZelError && error instanceof Error);
      assert.equal(error.name, 'ZelError');
      assert.equal(error.statusName, statusName, String(call));
      assert.ok(error.message.length > 0);
      return true;
    });
  }
  // Still usable after all of them.
  assert.equal((await convertBmpToGif(bmp)).length > 0, true);
});

test('calls at once give what calls one by one give', async () => {
  const files = corpusFiles.filter(({ name }) => /^g\/pal[148]\w*\.bmp$/.test(name));
  const one = [];
  for (const { bytes } of files) one.push(await convertBmpToGif(bytes, { interlaced: true }).catch(String));
  const together = await Promise.all(files.map(({ bytes }) =>
    convertBmpToGif(bytes, { interlaced: true }).catch(String)));
  assert.ok(one.filter((gif) => gif instanceof Uint8Array).length >= 8);
  assert.deepEqual(together, one);
});

test('the wasm imports nothing and exports only what the module calls', () => {
  const wasm = new WebAssembly.Module(readFileSync(new URL('../zellib.wasm', import.meta.url)));
  assert.deepEqual(WebAssembly.Module.imports(wasm), []);
  assert.deepEqual(WebAssembly.Module.exports(wasm).map(({ name }) => name).sort(),
                   ['ZelAbandonAnimation', 'ZelAddBmpFrame', 'ZelAddRgbaFrame', 'ZelConvertBmpEx',
                    'ZelConvertRgba', 'ZelEncodeGif', 'ZelFinishAnimation', 'ZelFreeGif', 'ZelStartAnimation',
                    'ZelStatusText', '_initialize', 'free', 'malloc', 'memory']);
});
