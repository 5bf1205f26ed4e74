// The WebAssembly module against the native library on the same BMP files:
// convertBmpToGif in this Node process, ZelConvertBmp in convert_timer, both
// in memory, runs alternating. Checks once that both give the same bytes,
// then prints medians and wasm time / native time.
//
//     node bench/web_speed.mjs CONVERT_TIMER RUNS BMP...
//
// bench/compare --inputs-only makes the pictures the README's figures use.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { convertBmpToGif } from '../web/zellib.js';

const [timer, runsText, ...files] = process.argv.slice(2);
const runs = Number(runsText);
// The native timer passes no options: the original palette rule applies.
const options = { exactPalette: false };
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

console.log(`Node ${process.version}; median of ${runs} runs\n`);
console.log('| input | native ms | wasm ms | native MP/s | wasm MP/s | wasm / native |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const file of files) {
  const bmp = readFileSync(file);
  const megapixels = Math.abs(bmp.readInt32LE(18) * bmp.readInt32LE(22)) / 1e6;
  // Untimed: the instance made, its memory grown, the bytes compared.
  const gif = await convertBmpToGif(bmp, options);
  const folder = mkdtempSync(join(tmpdir(), 'web-speed-'));
  execFileSync(timer, [file, '0', join(folder, 'native.gif')]);
  const same = readFileSync(join(folder, 'native.gif')).equals(gif);
  rmSync(folder, { recursive: true });
  if (!same) throw new Error(`${file}: the module's GIF differs from the native library's`);
  const wasm = [];
  const native = [];
  for (let run = 0; run < runs; run += 1) {
    const start = performance.now();
    await convertBmpToGif(bmp, options);
    wasm.push(performance.now() - start);
    const printed = execFileSync(timer, [file, '1'], { encoding: 'utf8' });
    native.push(Number(printed.trim()));
  }
  const [n, w] = [median(native), median(wasm)];
  console.log(`| ${basename(file, '.bmp')} | ${n.toFixed(1)} | ${w.toFixed(1)} | ` +
              `${(megapixels / n * 1000).toFixed(0)} | ${(megapixels / w * 1000).toFixed(0)} | ` +
              `${(w / n).toFixed(2)}x |`);
}
