// The package as npm publishes it: `npm pack` makes a tarball holding the
// module, its types and the wasm, which a new project installs and imports.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { convertBmpToGif, version } from '../zellib.js';
import { root } from './native.js';

const npm = (args, cwd) => execFileSync('npm', [...args, '--no-audit', '--no-fund', '--offline'],
                                        { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

test('a project installs the packed tarball and converts with it', async (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'zellib-package-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', folder],
                                  fileURLToPath(new URL('..', import.meta.url))));
  assert.deepEqual(packed.files.map((file) => file.path).sort(),
                   ['LICENSE', 'package.json', 'zellib.d.ts', 'zellib.js', 'zellib.wasm']);

  const project = join(folder, 'project');
  execFileSync('mkdir', [project]);
  writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'consumer', type: 'module' }));
  npm(['install', join(folder, packed.filename)], project);
  // The licence the tarball carries is the project's own, byte for byte.
  assert.ok(readFileSync(join(project, 'node_modules', 'zellib', 'LICENSE'))
    .equals(readFileSync(join(root, 'LICENSE'))));
  writeFileSync(join(project, 'convert.js'), `
    import { readFileSync } from 'node:fs';
    import { convertBmpToGif, version, ZelError } from 'zellib';
    const gif = await convertBmpToGif(readFileSync(process.argv[2]), { interlaced: true });
    const refusal = await convertBmpToGif(new Uint8Array(4)).catch((error) => error);
    process.stdout.write(JSON.stringify({ gif: Buffer.from(gif).toString('base64'), version,
                                          refused: refusal instanceof ZelError && refusal.statusName }));
  `);
  const bmpPath = join(root, 'examples', 'sample.bmp');
  const printed = JSON.parse(execFileSync('node', ['convert.js', bmpPath], { cwd: project, encoding: 'utf8' }));
  const expected = await convertBmpToGif(readFileSync(bmpPath), { interlaced: true });
  assert.ok(Buffer.from(printed.gif, 'base64').equals(expected));
  assert.equal(printed.refused, 'ZelNotABitmap');
  assert.equal(printed.version, version);
});

test('the package, the module and the C header name one version', () => {
  const header = readFileSync(join(root, 'library', 'bitmap_to_gif.h'), 'latin1');
  const macro = (name) => header.match(new RegExp(`^#define ZELLIB_VERSION_${name} (\\S+)$`, 'm'))?.[1];
  const [major, minor, patch, string] = ['MAJOR', 'MINOR', 'PATCH', 'STRING'].map(macro);
  assert.match(`${major}.${minor}.${patch}`, /^\d+\.\d+\.\d+$/);
  assert.equal(string, `"${major}.${minor}.${patch}"`);
  assert.equal(version, `${major}.${minor}.${patch}`);
  const packageJson = JSON.parse(readFileSync(fileURLToPath(new URL('../package.json', import.meta.url)), 'utf8'));
  assert.equal(packageJson.version, version);
  assert.equal(packageJson.license, 'MIT');
});
