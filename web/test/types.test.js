// The types hold for a TypeScript caller: test/types.ts compiles under
// --strict, and every misuse it marks is an error.
import { execFileSync } from 'node:child_process';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('..', import.meta.url));

test('zellib.d.ts accepts what the module takes and refuses the rest', () => {
  execFileSync(`${web}node_modules/.bin/tsc`, ['--noEmit', '--strict', '--module', 'nodenext',
                                                '--moduleResolution', 'nodenext', '--target', 'es2022',
                                                'test/types.ts'], { cwd: web, stdio: 'inherit' });
});
