// A call leaves nothing behind in the module's memory, whether it converts or
// refuses: after a warm-up, a thousand calls neither grow the memory nor
// move where the allocator places a new block.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import test from 'node:test';

import { root } from './native.js';
import { dibHeader, dibPixels, generator } from './random.js';

// The module's instance, caught as it is made.
let instance = null;
const instantiate = WebAssembly.instantiate;
WebAssembly.instantiate = async (...args) => {
  const result = await instantiate(...args);
  instance = result.instance;
  return result;
};
const { convertBmpToGif, encodeDibToGif } = await import('../zellib.js');

test('a thousand calls leave no memory behind', async (t) => {
  const bmp = readFileSync(join(root, 'examples', 'sample.bmp'));
  const random = generator(18);
  const header = dibHeader(random, 8, 200, 100);
  const pixels = dibPixels(random, 8, 200, 100);
  const calls = [
    () => convertBmpToGif(bmp, { interlaced: true }),
    () => encodeDibToGif(header, pixels, { transparentIndex: 3, exactPalette: true }),
    () => convertBmpToGif(bmp.subarray(0, 20)),              // damaged
    () => convertBmpToGif(bmp, { transparentIndex: 300 }),   // index outside the palette
    () => encodeDibToGif(header, pixels.subarray(0, 100)),   // rows missing
    () => convertBmpToGif(bmp, { transparentIndex: 0.5 }),   // refused before the module
  ];
  const callAll = async (rounds) => {
    for (let n = 0; n < rounds; n += 1) await calls[n % calls.length]().catch(() => null);
  };
  // Where a new block goes: a leaked block would take that place or push it up.
  const probe = () => {
    const address = instance.exports.malloc(4096);
    instance.exports.free(address);
    return address;
  };

  await callAll(60);
  const memoryBefore = instance.exports.memory.buffer.byteLength;
  const probeBefore = probe();
  const start = performance.now();
  await callAll(1000);
  const elapsed = performance.now() - start;
  t.diagnostic(`1000 calls in ${elapsed.toFixed(0)} ms; memory ${memoryBefore} bytes before and ` +
               `${instance.exports.memory.buffer.byteLength} after`);
  assert.equal(instance.exports.memory.buffer.byteLength, memoryBefore);
  assert.equal(probe(), probeBefore);
});
