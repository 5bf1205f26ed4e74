// The native library, run beside the WebAssembly module on the same inputs:
// tests/native_convert from the native build (ZELLIB_NATIVE_CONVERT names
// it; otherwise it is built in build/test).
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = fileURLToPath(new URL('../../', import.meta.url));

function nativeTool() {
  if (process.env.ZELLIB_NATIVE_CONVERT) return process.env.ZELLIB_NATIVE_CONVERT;
  const build = join(root, 'build', 'test');
  if (!existsSync(join(build, 'CMakeCache.txt'))) {
    execFileSync('cmake', ['-S', root, '-B', build, '-DCMAKE_BUILD_TYPE=Release'], { stdio: 'ignore' });
  }
  execFileSync('cmake', ['--build', build, '--target', 'native_convert'], { stdio: 'ignore' });
  return join(build, 'native_convert');
}

// The module's defaults: exact colours, up to 256, dithered.
function optionFields({ interlaced = false, transparentIndex = null, exactPalette = true, maxColours = 256,
                        dither = true } = {}, isBmp) {
  const transparency = transparentIndex !== null;
  const fields = [transparency ? 1 : 0, transparency ? transparentIndex : 0, interlaced ? 1 : 0,
                  exactPalette ? 1 : 0];
  return isBmp ? [...fields, maxColours, dither ? 1 : 0] : fields;
}

// Each job is { bmp } or { header, pixels }, with options; the answer for
// each is { status, text, gif, report } (gif null unless the status is 0;
// report, for a BMP converted, as the module gives it).
export function convertNatively(jobs) {
  const folder = mkdtempSync(join(tmpdir(), 'zellib-native-'));
  try {
    const lines = jobs.map((job, n) => {
      const gif = join(folder, `${n}.gif`);
      const fields = optionFields(job.options ?? undefined, Boolean(job.bmp));
      if (job.bmp) {
        writeFileSync(join(folder, `${n}.bmp`), job.bmp);
        return ['bmp', join(folder, `${n}.bmp`), gif, ...fields].join('\t');
      }
      writeFileSync(join(folder, `${n}.header`), job.header);
      writeFileSync(join(folder, `${n}.pixels`), job.pixels);
      return ['dib', join(folder, `${n}.header`), join(folder, `${n}.pixels`), gif, ...fields]
        .join('\t');
    });
    const run = spawnSync(nativeTool(), { input: lines.join('\n') + '\n', encoding: 'utf8',
                                          maxBuffer: 1 << 26 });
    if (run.status !== 0) throw new Error(`native_convert failed: ${run.stderr}`);
    return run.stdout.trimEnd().split('\n').map((line, n) => {
      const [status, text, found] = line.split('\t');
      const gif = status === '0' ? new Uint8Array(readFileSync(join(folder, `${n}.gif`))) : null;
      const report = found === undefined ? null :
        (([width, height, bitsPerPixel, colours, reduced, transparent, rowsFound]) =>
          ({ width, height, bitsPerPixel, colours, reduced: reduced !== 0, transparent: transparent !== 0, rowsFound }))(
          found.split(',').map(Number));
      return { status: Number(status), text, gif, report };
    });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
