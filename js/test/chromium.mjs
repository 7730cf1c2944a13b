// Debian's chromium, headless, driven by playwright-core, for the tests that
// run the package in a browser: launched with a user data folder of its own,
// made new and removed when it closes, and nothing that reaches out to the
// network on its own. `skip` says why it cannot run here, or is false: its
// "missing here:" marks it as a want of this machine (tools/ctest.mjs).
import {existsSync, mkdtempSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

const require = createRequire(import.meta.url);
export const browserPath = ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find((path) => existsSync(path));
let playwright = null;
try {
  playwright = require('playwright-core');
} catch {}

export const skip = !browserPath
  ? 'missing here: chromium (apt-get install chromium)'
  : !playwright && 'missing here: playwright-core (npm ci in js/)';

const flags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// A browser context of a new chromium, with {close} removing its folder too.
export async function launchChromium(options = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'kuti-chromium-'));
  const context = await playwright.chromium.launchPersistentContext(folder, {
    executablePath: browserPath,
    headless: true,
    args: flags,
    ...options,
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    rmSync(folder, {recursive: true, force: true});
  };
  return context;
}
