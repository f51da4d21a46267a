// The alerts, session saving and ambient mute as the built app wires them,
// for a signed-in student in a plain browser with a controlled page clock.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newAccount, openSignedIn, startApp } from '../support/app';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import type { Localcloud } from '../support/localcloud';

const SCREENS = resolve(__dirname, '../../build/test-results/screens');
let server: Localcloud;
let browser: LaunchedBrowser;

beforeAll(async () => {
  server = await startApp();
  browser = await launchBrowser();
  await (await openSignedIn(browser.context, server.url, newAccount())).close();
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

/** Opens the app with the given stored settings and the page clock at `time`. */
async function open(stored: Record<string, string>, time: Date): Promise<Page> {
  const page = await browser.context.newPage();
  await page.addInitScript((entries) => {
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, stored);
  await page.clock.install({ time });
  await page.goto(`${server.url}/`);
  await page.locator('.mb-me').waitFor({ timeout: 20_000 });
  return page;
}

describe('in the app', () => {
  it('a focus phase that ends is saved, raises its alert and says what it earned', async () => {
    const page = await open({ 'mb.cfg': JSON.stringify({ focusMin: 1, sound: true }) }, new Date(2026, 2, 16, 9, 0));
    await page.getByRole('button', { name: 'Start' }).first().click();
    await page.clock.fastForward('01:01');
    // Headless Chromium shows no desktop notification, so the alert falls back inside the app.
    await page.getByText('Focus complete: Nice work. Your session was saved.').first().waitFor();
    // The notice is built from the counters the cloud transaction committed.
    await page.getByText('+1m saved \u00b7 Lv 0 \u00b7 \ud83d\udd25 1').first().waitFor({ timeout: 15_000 });
    await page.screenshot({ path: resolve(SCREENS, 'home-session-saved-dark.png') });
    expect(await page.title()).toBe('Mossbright');
    await page.close();
  });

  it('the daily reminder comes inside the app when desktop notifications are off', async () => {
    const page = await open(
      { 'mb.cfg': JSON.stringify({ reminder: '08:00', notifications: false }), 'mb.reminded': '' },
      new Date(2026, 2, 17, 8, 10),
    );
    // The check at start may come before the profile has loaded; the next one is 15 s later.
    await page.clock.fastForward('00:16');
    await page.getByText('Time to study: Your daily reminder is here.').first().waitFor();
    expect(await page.evaluate(() => localStorage.getItem('mb.reminded'))).toBe('2026-03-17');
    await page.close();
  });

  it('M mutes the playing mix and brings it back', async () => {
    const page = await open(
      { 'mb.ambient': JSON.stringify({ levels: { rain: 40, wind: 20 }, master: 80, onlyWhileRunning: false }) },
      new Date(2026, 2, 17, 12, 0),
    );
    const levels = () => page.evaluate(() => JSON.parse(localStorage.getItem('mb.ambient') ?? '{}').levels as Record<string, number>);
    await page.locator('body').click({ position: { x: 600, y: 5 } });
    await page.keyboard.press('m');
    await expect.poll(levels).toEqual({ rain: 0, wind: 0, brown: 0, white: 0, crackle: 0 });
    expect(await page.evaluate(() => JSON.parse(sessionStorage.getItem('mb.ambient.prev') ?? 'null'))).toMatchObject({ rain: 40, wind: 20 });
    await page.keyboard.press('m');
    await expect.poll(levels).toEqual({ rain: 40, wind: 20, brown: 0, white: 0, crackle: 0 });
    await page.close();
  });
});
