// Headless Chromium driven through its DevTools protocol over a pipe (file
// descriptors 3 and 4), so the page test needs no package beyond Node.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const chromiumPath = '/usr/bin/chromium';
export const haveChromium = existsSync(chromiumPath);

// As quiet as a closed network needs: no background connections, no sandbox as root.
const flags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync',
               '--force-color-profile=srgb', '--remote-debugging-pipe', 'about:blank'];

export class Browser {
  constructor() {
    this.profile = mkdtempSync(join(tmpdir(), 'zellib-chromium-'));
    // A page may download many files without asking (a new profile lets it download one).
    mkdirSync(join(this.profile, 'Default'));
    writeFileSync(join(this.profile, 'Default', 'Preferences'), JSON.stringify(
      { profile: { default_content_setting_values: { automatic_downloads: 1 } } }));
    this.process = spawn(chromiumPath, [...flags, `--user-data-dir=${this.profile}`],
                         { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
    this.log = '';
    this.process.stderr.on('data', (chunk) => { this.log += chunk; });
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
    let buffered = '';
    this.process.stdio[4].on('data', (chunk) => {
      buffered += chunk.toString('utf8');
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        this.receive(JSON.parse(buffered.slice(0, end)));
        buffered = buffered.slice(end + 1);
      }
    });
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
    // A browser that ends answers nothing more.
    this.process.on('exit', (code, signal) => {
      for (const { reject, method } of this.pending.values()) {
        reject(new Error(`${method}: Chromium ended (${code ?? signal}):\n${this.log.slice(-2000)}`));
      }
      this.pending.clear();
    });
  }

  receive(message) {
    if (message.id === undefined) {
      for (const listener of this.listeners) listener(message);
      return;
    }
    const { resolve, reject, method } = this.pending.get(message.id);
    this.pending.delete(message.id);
    if (message.error) reject(new Error(`${method}: ${message.error.message}`));
    else resolve(message.result);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    this.process.stdio[3].write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }

  // The first event that matches, within timeout milliseconds.
  waitFor(predicate, what, timeout = 30000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.listeners.delete(listener);
        reject(new Error(`timed out waiting for ${what}`));
      }, timeout);
      const listener = (message) => {
        if (!predicate(message)) return;
        clearTimeout(timer);
        this.listeners.delete(listener);
        resolve(message);
      };
      this.listeners.add(listener);
    });
  }

  // A new tab, attached: its commands go with the session id it returns.
  async openPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    return sessionId;
  }

  async close() {
    // The whole process group: Chromium's helpers write to the profile too.
    process.kill(-this.process.pid, 'SIGKILL');
    await this.exited;
    rmSync(this.profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}
