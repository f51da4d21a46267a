import { existsSync, readdirSync, statSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { BrowserContext, Page } from 'playwright-core';
import { build } from 'vite';
import { serveStatic, type StaticServer } from './static-server';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');

function newestSource(dir: string): number {
  return Math.max(...readdirSync(dir).map((f) => statSync(join(dir, f)).mtimeMs));
}

/**
 * Builds a test page (a folder with index.html and main.ts) into build/, again
 * only when its sources changed. `extraSources` are other folders the page
 * imports, whose changes also call for a rebuild.
 */
export async function buildTestPage(source: string, extraSources: string[] = []): Promise<string> {
  const outDir = join(root, 'build/e2e-pages', basename(dirname(source)) + '-' + basename(source));
  const built = join(outDir, 'index.html');
  const stamp = Math.max(newestSource(source), ...extraSources.map(newestSource));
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

/** Builds the page that bundles the real Firebase SDK as `window.fb` = { app, auth, firestore }. */
export function buildSdkPage(): Promise<string> {
  return buildTestPage(join(here, 'sdk-page'));
}

export interface SdkPages {
  server: StaticServer;
  /** Opens a fresh tab with the page loaded; `window.fb` is ready when it resolves. */
  open(context: BrowserContext): Promise<Page>;
  close(): Promise<void>;
}

/** Serves a built test page; by default the plain SDK page. */
export async function serveSdkPage(dir?: string): Promise<SdkPages> {
  const server = await serveStatic(dir ?? (await buildSdkPage()));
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
