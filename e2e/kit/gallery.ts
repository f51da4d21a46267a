import { existsSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { BrowserContext, Page } from 'playwright-core';
import { build } from 'vite';
import { buildKit } from '../../kit/build.mjs';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import { serveStatic, type StaticServer } from '../support/static-server';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const uiDir = join(root, 'ui');
export const GALLERY_DIR = process.env.MB_GALLERY_DIR ?? join(root, 'build/ui-gallery');
export const ARTIFACTS = join(root, 'e2e/artifacts');

/** Newest modification time under the given paths (skipping build output and dependencies). */
function newest(paths: string[]): number {
  let max = 0;
  const walk = (p: string) => {
    const s = statSync(p);
    if (s.isDirectory()) {
      for (const name of readdirSync(p)) if (name !== 'node_modules' && name !== 'dist') walk(join(p, name));
    } else max = Math.max(max, s.mtimeMs);
  };
  for (const p of paths) if (existsSync(p)) walk(p);
  return max;
}

/**
 * Builds the kit and the UI with the gallery page (MB_GALLERY=1) into
 * build/ui-gallery, once per change of their sources.
 */
export async function buildGallery(): Promise<string> {
  if (process.env.MB_GALLERY_DIR) return GALLERY_DIR;
  const stampFile = join(GALLERY_DIR, '.stamp');
  const stamp = String(newest([join(root, 'kit/src'), join(root, 'kit/build.mjs'), uiDir]));
  if (existsSync(stampFile) && readFileSync(stampFile, 'utf8') === stamp) return GALLERY_DIR;
  buildKit();
  // Built as production code, like the real pages (vitest itself runs with NODE_ENV=test).
  const before = { gallery: process.env.MB_GALLERY, nodeEnv: process.env.NODE_ENV };
  process.env.MB_GALLERY = '1';
  process.env.NODE_ENV = 'production';
  try {
    await build({
      root: uiDir,
      configFile: join(uiDir, 'vite.config.ts'),
      logLevel: 'warn',
      build: { outDir: GALLERY_DIR, emptyOutDir: true },
    });
  } finally {
    for (const [key, value] of [['MB_GALLERY', before.gallery], ['NODE_ENV', before.nodeEnv]] as const) {
      if (value === undefined) delete process.env[key];
      else process.env[key] = value;
    }
  }
  writeFileSync(stampFile, stamp);
  return GALLERY_DIR;
}

export interface GalleryRig {
  server: StaticServer;
  browser: LaunchedBrowser;
  context: BrowserContext;
  close(): Promise<void>;
}

export async function startGallery(viewport = { width: 1280, height: 900 }): Promise<GalleryRig> {
  const server = await serveStatic(await buildGallery());
  const browser = await launchBrowser({ viewport });
  return {
    server,
    browser,
    context: browser.context,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

export interface OpenOptions {
  /** "block": every kit file fails; a file name: that file's content is changed in transit. */
  kit?: 'load' | 'block' | { tamper: string };
  path?: string;
  /** Shown once the page has drawn; the gallery's main area by default. */
  ready?: string;
  /**
   * The page's timers wait for `page.clock` (install, then pause at load).
   * The clock is the whole context's: resume it before the test ends.
   */
  pausedClock?: boolean;
}

/** Opens a page of the build, collecting uncaught page errors in `errors`. */
export async function openPage(rig: GalleryRig, options: OpenOptions = {}): Promise<{ page: Page; errors: string[] }> {
  const page = await rig.context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const kit = options.kit ?? 'load';
  if (kit === 'block') {
    await page.route('**/velmo@1.5.0/**', (route) => route.abort());
  } else if (typeof kit === 'object') {
    await page.route(`**/velmo@1.5.0/${kit.tamper}`, async (route) => {
      const response = await route.fetch();
      const body = (await response.text()) + '\n/* changed on the way */\n';
      await route.fulfill({ response, body });
    });
  }
  if (options.pausedClock) {
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
  }
  await page.goto(`${rig.server.url}${options.path ?? '/gallery.html'}`);
  await page.waitForSelector(options.ready ?? '[data-testid="main"]');
  return { page, errors };
}

/** The values a gallery demo has reported so far. */
export async function reports(page: Page, name: string): Promise<string[]> {
  return JSON.parse((await page.locator(`[data-testid="out-${name}"]`).textContent()) ?? '[]') as string[];
}
