// A screen that listens to the cloud lets go of its listens when the student
// leaves it. The local cloud counts the listen targets every client holds
// open (a test-mode endpoint), so a screen that leaks a listener fails here.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { newAccount, openSignedIn, startApp } from '../support/app';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import type { Localcloud } from '../support/localcloud';

const SCREENS = ['/rooms/', '/challenges/', '/friends/', '/planner/', '/stats/', '/scenes/', '/settings/'] as const;

let app: Localcloud;
let browser: LaunchedBrowser;

beforeAll(async () => {
  app = await startApp({ args: ['--allow-reset'] });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await app?.stop();
});

async function openListens(): Promise<number> {
  const reply = await fetch(`${app.url}/emulator/v1/projects/demo-mossbright/databases/(default)/listens`);
  if (!reply.ok) throw new Error(`listen count: HTTP ${reply.status}`);
  return ((await reply.json()) as { targets: number }).targets;
}

/** The count once it has stopped moving: the same over three reads half a second apart. */
async function settledListens(): Promise<number> {
  const deadline = Date.now() + 30_000;
  let seen = [await openListens()];
  while (Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 500));
    seen = [...seen.slice(-2), await openListens()];
    if (seen.length === 3 && seen.every((n) => n === seen[0])) return seen[0]!;
  }
  throw new Error(`the listen count never settled: ${seen.join(', ')}`);
}

async function go(page: Page, path: string): Promise<void> {
  await page.locator(`nav a[href="${path}"]`).first().click();
  await page.waitForURL((url) => url.pathname === path);
  await page.locator('main h1').first().waitFor();
}

test('every screen lets go of its cloud listens when the student leaves it', async () => {
  const page = await openSignedIn(browser.context, app.url, newAccount('Listener Student'));
  const atHome = await settledListens();
  expect(atHome).toBeGreaterThan(0);

  const opened: Record<string, number> = {};
  for (const path of SCREENS) {
    await go(page, path);
    opened[path] = await settledListens();
    await go(page, '/');
    await expect.poll(openListens, { timeout: 20_000 }).toBe(atHome);
  }
  // The lobby listens to more than the home screen: the count does see a screen's listens.
  expect(opened['/rooms/']).toBeGreaterThan(atHome);
  // What the shell alone holds (a screen without live data).
  const shellOnly = Math.min(...Object.values(opened));

  // A room: its members and chat are listened to while inside, and let go on leaving.
  await go(page, '/rooms/');
  await page.getByRole('button', { name: 'Join room' }).first().click();
  await page.getByRole('textbox', { name: 'Message' }).waitFor();
  const inRoom = await settledListens();
  expect(inRoom).toBeGreaterThan(shellOnly);
  await page.getByRole('button', { name: 'Leave room' }).click();
  await page.getByRole('button', { name: 'Join room' }).first().waitFor();
  await go(page, '/');
  await expect.poll(openListens, { timeout: 20_000 }).toBe(atHome);

  // Many visits leave nothing behind either.
  for (let round = 0; round < 3; round++) for (const path of SCREENS) await go(page, path);
  await go(page, '/');
  await expect.poll(openListens, { timeout: 20_000 }).toBe(atHome);
  await page.close();
});
