// The alerts, session saving and ambient mute as the built app wires them,
// for a signed-in student in a plain browser with a controlled page clock.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { listOwn, studentOf, type Student } from '../home/cloud';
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

/** The notices of the timer's recent activity, newest first. */
function recent(page: Page): Promise<string[]> {
  return page
    .getByRole('list', { name: 'Recent activity' })
    .getByRole('listitem')
    .evaluateAll((items) => items.map((i) => i.querySelector(':scope > div > div')?.textContent ?? ''));
}

/** The student's stored total, read as the access rules let the student read it. */
async function storedTotal(who: Student): Promise<number> {
  const docs = 'projects/demo-mossbright/databases/(default)/documents';
  const res = await fetch(`${server.url}/v1/${docs}:batchGet`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${who.token}` },
    body: JSON.stringify({ documents: [`${docs}/users/${who.uid}`] }),
  });
  if (!res.ok) throw new Error(`batchGet failed: ${res.status} ${await res.text()}`);
  const [answer] = (await res.json()) as { found?: { fields?: { totalSeconds?: { integerValue?: string } } } }[];
  return Number(answer?.found?.fields?.totalSeconds?.integerValue ?? 0);
}

/** Runs the page clock on until `done` holds: the cloud SDK waits longer between each try while offline. */
async function runClockUntil(page: Page, done: () => Promise<boolean>): Promise<void> {
  for (let i = 0; i < 40 && !(await done()); i++) await page.clock.fastForward('00:05');
  expect(await done()).toBe(true);
}

/** Settings persist in the shared browser context: these tests set their own focus length. */
const FOCUS_25 = { 'mb.cfg': JSON.stringify({ focusMin: 25 }) };

/** Runs a focus phase of two minutes and finishes it. */
async function studyTwoMinutes(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Start' }).first().click();
  await page.clock.fastForward('02:00');
  await page.getByRole('button', { name: 'Finish' }).first().click();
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

  it('a double Finish saves once and says one notice', async () => {
    const page = await open(FOCUS_25, new Date(2026, 2, 18, 9, 0));
    const who = await studentOf(page);
    const saved = (await listOwn(server.url, who, 'sessions')).length;
    await page.getByRole('button', { name: 'Start' }).first().click();
    await page.clock.fastForward('01:30');
    // Two presses before the screen has redrawn: the second finds the timer already idle.
    await page.getByRole('button', { name: 'Finish' }).first().evaluate((b: HTMLElement) => {
      b.click();
      b.click();
    });
    await page.getByText('+1m saved \u00b7 Lv 0 \u00b7 \ud83d\udd25 1').first().waitFor({ timeout: 15_000 });
    expect(await recent(page)).toEqual(['+1m saved \u00b7 Lv 0 \u00b7 \ud83d\udd25 1']);
    expect(await listOwn(server.url, who, 'sessions')).toHaveLength(saved + 1);
    await page.close();
  });

  it('a session finished offline waits, and is saved once when the browser is back online or at the next start', async () => {
    const context = browser.context;
    let page = await open(FOCUS_25, new Date(2026, 2, 20, 9, 0));
    const who = await studentOf(page);
    const total = await storedTotal(who);
    const sessions = (await listOwn(server.url, who, 'sessions')).length;
    const queue = () => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '[]').map((s: { seconds: number }) => s.seconds), `mb.pendingSessions.${who.uid}`);
    const failed = async () => (await recent(page))[0]?.startsWith('Could not save: ') === true;
    const savedTwoMinutes = async () => (await recent(page))[0] === '+2m saved \u00b7 Lv 0 \u00b7 \ud83d\udd25 1';

    try {
      await context.setOffline(true);
      await studyTwoMinutes(page);
      await runClockUntil(page, failed);
      await page.locator('.velmo-toast-error', { hasText: 'Could not save: ' }).first().waitFor();
      await page.screenshot({ path: resolve(SCREENS, 'home-session-offline-dark.png') });
      expect(await queue()).toEqual([120]);
      await context.setOffline(false);
      await runClockUntil(page, savedTwoMinutes);
      expect(await queue()).toEqual([]);
      expect(await storedTotal(who)).toBe(total + 120);

      // Offline again; this time the app is closed before the network comes back.
      await context.setOffline(true);
      await studyTwoMinutes(page);
      await runClockUntil(page, failed);
      expect(await queue()).toEqual([120]);
      await page.close();
      await context.setOffline(false);
      page = await open(FOCUS_25, new Date(2026, 2, 20, 10, 0));
      await runClockUntil(page, savedTwoMinutes);
      expect(await queue()).toEqual([]);
      expect(await storedTotal(who)).toBe(total + 240);
      expect(await listOwn(server.url, who, 'sessions')).toHaveLength(sessions + 2);
      await page.close();
    } finally {
      await context.setOffline(false);
    }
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
