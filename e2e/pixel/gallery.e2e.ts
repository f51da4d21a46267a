import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Locator, Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ICON_NAMES } from '../../ui/pixel/icons/iconGrids';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import { serveStatic, type StaticServer } from '../support/static-server';

const here = dirname(fileURLToPath(import.meta.url));
const artifacts = resolve(here, '../artifacts');

let outDir: string;
let server: StaticServer;
let browser: LaunchedBrowser;
let page: Page;
const pageErrors: string[] = [];

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'mb-pixel-gallery-'));
  await build({
    root: join(here, 'gallery-page'),
    base: './',
    logLevel: 'warn',
    configFile: false,
    build: { outDir, emptyOutDir: true, minify: false },
  });
  server = await serveStatic(outDir);
  browser = await launchBrowser({ viewport: { width: 1280, height: 900 } });
  page = await browser.context.newPage();
  page.on('console', (msg) => {
    if (msg.type() === 'error' || msg.type() === 'warning') pageErrors.push(msg.text());
  });
  page.on('pageerror', (err) => pageErrors.push(err.message));
  await page.goto(`${server.url}/index.html`);
  await page.waitForSelector('[data-testid="pixel-gallery"]');
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

/** Distinct colours ("r,g,b") of an element's rendered pixels, read back through a canvas. */
async function renderedColours(target: Locator): Promise<Set<string>> {
  const png = (await target.screenshot({ animations: 'disabled' })).toString('base64');
  const colours = await page.evaluate(async (data) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    const px = ctx.getImageData(0, 0, img.width, img.height).data;
    const seen = new Set<string>();
    for (let i = 0; i < px.length; i += 4) seen.add(`${px[i]},${px[i + 1]},${px[i + 2]}`);
    return [...seen];
  }, png);
  return new Set(colours);
}

const rgb = (hex: string) =>
  [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(',');

describe('pixel gallery in Chromium', () => {
  it('shows every scene, avatar and icon', async () => {
    expect(await page.locator('svg.scene').count()).toBe(18);
    expect(await page.locator('svg[aria-label="avatar"]').count()).toBe(24);
    // Every icon of the set, at 16 and at 48 px.
    expect(await page.locator('svg.mb-icon').count()).toBe(ICON_NAMES.length * 2);
    expect(pageErrors).toEqual([]);
    mkdirSync(artifacts, { recursive: true });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.screenshot({ path: join(artifacts, 'pixel-gallery.png'), fullPage: true });
    writeFileSync(join(artifacts, 'pixel-gallery.html'), await page.content());
  });

  it('draws icons with hard edges at 16 and 48 px', async () => {
    // Each icon sits on the page background in the text colour: two colours, no blended edge pixels.
    for (const size of [16, 48]) {
      for (const name of ['timer', 'close', 'moon']) {
        const icon = page
          .locator('figure', { has: page.locator('figcaption', { hasText: new RegExp(`^${name}$`) }) })
          .locator(`svg.mb-icon[width="${size}"]`);
        const colours = await renderedColours(icon);
        expect(colours.size, `${name} at ${size}`).toBe(2);
      }
    }
  });

  it('paints scene pixels in their own colours only', async () => {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const box = page.locator('svg.scene[aria-label="coffee"]').first().locator('..');
    // 100 px for 64 units: shape edges fall between device pixels, where smoothing would blend.
    await box.evaluate((el) => Object.assign((el as HTMLElement).style, { width: '100px', height: '100px' }));
    const allowed = new Set(
      ['#120e1f', '#5a3f4f', '#c9b79c', '#2a2038', '#f3e9d2', '#e5d9bd', '#7a4a2b', '#a0693f'].map(rgb),
    );
    const extra = [...(await renderedColours(box))].filter((c) => !allowed.has(c));
    expect(extra).toEqual([]);
  });

  it('pauses scene motion while stopped and drops it under reduced motion', async () => {
    const steam = async () =>
      page.locator('svg.scene[aria-label="coffee"] .steam').first().evaluate((el) => {
        const s = getComputedStyle(el);
        return [s.animationName, s.animationPlayState];
      });
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    expect(await steam()).toEqual(['mb-scene-steam', 'paused']);
    await page.evaluate(() => document.querySelector('svg.scene')!.classList.remove('paused'));
    expect(await steam()).toEqual(['mb-scene-steam', 'running']);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    expect((await steam())[0]).toBe('none');
  });
});
