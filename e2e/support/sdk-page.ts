import { existsSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { BrowserContext, Page } from 'playwright-core';
import { build } from 'vite';
import { serveStatic, type StaticServer } from './static-server';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const source = join(here, 'sdk-page');
const outDir = join(root, 'build/e2e-sdk-page');

/**
 * Builds (once per source change) a page that bundles the real Firebase SDK and
 * puts it on `window.fb` = { app, auth, firestore }.
 */
export async function buildSdkPage(): Promise<string> {
  const built = join(outDir, 'index.html');
  const stamp = Math.max(statSync(join(source, 'main.ts')).mtimeMs, statSync(join(source, 'index.html')).mtimeMs);
  if (existsSync(built) && statSync(built).mtimeMs > stamp) return outDir;
  await build({
    root: source,
    base: './',
    logLevel: 'warn',
    configFile: false,
    build: { outDir, emptyOutDir: true, minify: false },
  });
  return outDir;
}

export interface SdkPages {
  server: StaticServer;
  /** Opens a fresh tab with the SDK loaded; `window.fb` is ready when it resolves. */
  open(context: BrowserContext): Promise<Page>;
  close(): Promise<void>;
}

export async function serveSdkPage(): Promise<SdkPages> {
  const server = await serveStatic(await buildSdkPage());
  return {
    server,
    async open(context) {
      const page = await context.newPage();
      await page.goto(`${server.url}/index.html`);
      await page.waitForFunction(() => 'fb' in window);
      return page;
    },
    close: () => server.close(),
  };
}
