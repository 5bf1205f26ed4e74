// Animations and RGBA pictures in the WebAssembly module: the same bytes as
// the native bmp2gif --animate for the same BMP frames, RGBA frames (an
// ImageData's data) the same as BMP frames of those pixels, and refusals.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import test from 'node:test';

import { convertBmp, convertRgba, encodeAnimation, ZelError } from '../zellib.js';
import { root } from './native.js';
import { generator } from './random.js';

const width = 37;
const height = 23;

// RGBA frames: a gradient of many colours with a square that moves, so that
// frames are reduced, cut to a rectangle and mapped with error diffusion.
function rgbaFrames(count) {
  return Array.from({ length: count }, (_, f) => {
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        const inSquare = x >= 3 + 4 * f && x < 11 + 4 * f && y >= 5 && y < 13;
        data.set(inSquare ? [250, 20, 20, 255] : [x * 6, y * 10, (x * y) & 0xff, 255], (y * width + x) * 4);
      }
    }
    return { data, width, height };
  });
}

// A 24-bit BMP of an opaque RGBA picture.
function bmpOf({ data, width: w, height: h }) {
  const stride = (w * 3 + 3) & ~3;
  const bytes = new Uint8Array(54 + stride * h);
  const view = new DataView(bytes.buffer);
  bytes.set([0x42, 0x4d]);
  view.setUint32(2, bytes.length, true);
  view.setUint32(10, 54, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, w, true);
  view.setInt32(22, h, true);
  view.setUint16(26, 1, true);
  view.setUint16(28, 24, true);
  for (let y = 0; y < h; y += 1) {
    const row = 54 + (h - 1 - y) * stride;
    for (let x = 0; x < w; x += 1) {
      const at = (y * w + x) * 4;
      bytes.set([data[at + 2], data[at + 1], data[at]], row + x * 3);
    }
  }
  return bytes;
}

function nativeBmp2gif() {
  const build = join(root, 'build', 'test');
  if (!existsSync(join(build, 'CMakeCache.txt'))) {
    execFileSync('cmake', ['-S', root, '-B', build, '-DCMAKE_BUILD_TYPE=Release'], { stdio: 'ignore' });
  }
  execFileSync('cmake', ['--build', build, '--target', 'bmp2gif'], { stdio: 'ignore' });
  return join(build, 'bmp2gif');
}

test('BMP frames give the bytes of the native bmp2gif --animate', async () => {
  const frames = rgbaFrames(4).map(bmpOf);
  const folder = mkdtempSync(join(tmpdir(), 'zellib-animation-'));
  try {
    const names = frames.map((bmp, n) => {
      writeFileSync(join(folder, `${n}.bmp`), bmp);
      return join(folder, `${n}.bmp`);
    });
    const cases = [
      { args: ['--delay', '7cs', '--loop', '3'], options: { plays: 3 }, delay: { delay: 7 } },
      { args: ['--colors', '16', '--no-dither', '--interlace'],
        options: { maxColours: 16, dither: false, interlaced: true }, delay: { delay: 10 } },
      // Milliseconds between hundredths: 5, 4, 5, 4 by the same carried rounding.
      { args: ['--delay', '45ms'], options: {}, delay: { delayMs: 45 } },
      { args: ['--delay', '16MS'], options: {}, delay: { delayMs: 16 } },
      { args: ['--lossy', '80', '--interlace'], options: { lossy: 80, interlaced: true }, delay: { delay: 10 } },
    ];
    for (const { args, options, delay } of cases) {
      const out = join(folder, `${args.join('')}.gif`);
      execFileSync(nativeBmp2gif(), ['--animate', '-q', '-o', out, ...args, ...names]);
      const ours = await encodeAnimation(frames.map((bmp) => ({ bmp, ...delay })), options);
      assert.ok(Buffer.from(ours).equals(readFileSync(out)), `bytes differ with ${args.join(' ')}`);
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('RGBA frames and stills are the BMP frames and stills of their pixels', async () => {
  const frames = rgbaFrames(3);
  const fromRgba = await encodeAnimation(frames.map((frame, n) => ({ ...frame, delay: 5 + n })));
  const fromBmp = await encodeAnimation(frames.map((frame, n) => ({ bmp: bmpOf(frame), delay: 5 + n })));
  assert.ok(Buffer.from(fromRgba).equals(fromBmp));
  assert.equal(new TextDecoder().decode(fromRgba.subarray(0, 6)), 'GIF89a');

  const random = generator(11);
  const data = new Uint8Array(width * height * 4).map((_, n) => (n % 4 === 3 ? 255 : random.below(256)));
  const still = await convertRgba(data, width, height, { maxColours: 64 });
  const { gif } = await convertBmp(bmpOf({ data, width, height }), { maxColours: 64 });
  assert.ok(Buffer.from(still.gif).equals(gif));
  assert.equal(still.report.reduced, true);

  // Lossy: the same bytes from pixels as from a BMP, and fewer than without.
  const lossy = await convertRgba(data, width, height, { maxColours: 64, lossy: 200 });
  const { gif: lossyBmp } = await convertBmp(bmpOf({ data, width, height }), { maxColours: 64, lossy: 200 });
  assert.ok(Buffer.from(lossy.gif).equals(lossyBmp));
  assert.ok(lossy.gif.length < still.gif.length, `${lossy.gif.length} bytes, ${still.gif.length} lossless`);
});

test('frames of another size give the bytes of the native bmp2gif --animate', async () => {
  const [first, second] = rgbaFrames(2);
  const smaller = { data: second.data.subarray(0, (width - 5) * (height - 3) * 4), width: width - 5,
                    height: height - 3 };
  const larger = { data: new Uint8ClampedArray((width + 4) * (height + 2) * 4).fill(200), width: width + 4,
                   height: height + 2 };
  const frames = [first, smaller, larger];
  const folder = mkdtempSync(join(tmpdir(), 'zellib-animation-'));
  try {
    const names = frames.map((frame, n) => {
      writeFileSync(join(folder, `${n}.bmp`), bmpOf(frame));
      return join(folder, `${n}.bmp`);
    });
    const out = join(folder, 'sizes.gif');
    execFileSync(nativeBmp2gif(), ['--animate', '-q', '-o', out, ...names]);
    const ours = await encodeAnimation(frames.map((frame) => ({ ...frame, delay: 10 })));
    assert.ok(Buffer.from(ours).equals(readFileSync(out)));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('refusals name the frame refused', async () => {
  const [first] = rgbaFrames(1);
  const cases = [
    { frames: [first, { bmp: new Uint8Array([1, 2, 3]) }], statusName: 'ZelNotABitmap', frame: 1 },
    { frames: [{ ...first, delay: 70000 }], statusName: 'ZelBadOptions', frame: 0 },
    { frames: [first, { ...first, delayMs: 33.3 }], statusName: 'ZelBadOptions', frame: 1 },
    { frames: [{ ...first, delayMs: 655351 }], statusName: 'ZelBadOptions', frame: 0 },
    { frames: [{ data: first.data, width: 0, height }], statusName: 'ZelUnsupportedBitmap', frame: 0 },
    { frames: [], statusName: 'ZelNoFrames' },
    { frames: [first], options: { plays: -1 }, statusName: 'ZelBadOptions' },
    { frames: [first], options: { lossy: 201 }, statusName: 'ZelBadOptions' },
    { frames: [first], options: { lossy: 2.5 }, statusName: 'ZelBadOptions' },
  ];
  for (const { frames, options, statusName, frame } of cases) {
    await assert.rejects(encodeAnimation(frames, options), (error) => {
      assert.ok(error instanceof ZelError);
      assert.equal(error.statusName, statusName);
      assert.equal(error.frame, frame);
      return true;
    });
  }
});
