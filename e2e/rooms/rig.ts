// What the room tests share: one local cloud serving the built app, one
// Chromium, and students each signed in on a device (context) of their own.
import { mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Locator, Page } from 'playwright-core';
import { newAccount, openSignedIn, startApp } from '../support/app';
import { seriousViolations } from '../support/axe';
import { launchChromium } from '../support/browser';
import type { Localcloud } from '../support/localcloud';

const here = dirname(fileURLToPath(import.meta.url));
export const SCREENS = resolve(here, '../../build/test-results/screens');

export interface Student {
  name: string;
  page: Page;
}

export interface RoomsRig {
  cloud: Localcloud;
  browser: Browser;
  /** Signs a new student in on a fresh device and opens the rooms screen. */
  student(name: string, viewport?: { width: number; height: number }): Promise<Student>;
  close(): Promise<void>;
}

export async function startRoomsRig(): Promise<RoomsRig> {
  const cloud = await startApp();
  const browser = await launchChromium();
  return {
    cloud,
    browser,
    async student(name, viewport = { width: 1200, height: 800 }) {
      const context = await browser.newContext({ viewport });
      const page = await openSignedIn(context, cloud.url, newAccount(name));
      await openRooms(page);
      return { name, page };
    },
    async close() {
      await browser.close().catch(() => undefined);
      await cloud.stop();
    },
  };
}

/** Goes to the rooms screen through the sidebar, without reloading the page. */
export async function openRooms(page: Page): Promise<void> {
  await page.getByRole('link', { name: 'Study rooms' }).click();
  await page.waitForURL(/\/rooms\/$/);
}

/** Presses a button from the keyboard: focus it, then Enter. */
export async function press(page: Page, name: string | Locator, key = 'Enter'): Promise<void> {
  const button = typeof name === 'string' ? page.getByRole('button', { name, exact: true }) : name;
  await button.focus();
  await page.keyboard.press(key);
}

/** The names on the desks, in the order shown. */
export function deskNames(page: Page): Promise<string[]> {
  return page.locator('.mb-desk .mb-desk-name').allInnerTexts();
}

/** The desk of one student. */
export function desk(page: Page, name: string) {
  return page.locator('.mb-desk', { has: page.locator('.mb-desk-name', { hasText: new RegExp(`^${name}$`) }) });
}

/** Serious and critical accessibility problems of the screen itself (not the shell around it). */
export async function axeProblems(page: Page): Promise<string[]> {
  const found = await seriousViolations(page, ['.mb-main']);
  return found.map((v) => `${v.impact} ${v.id}: ${v.targets.slice(0, 3).join(' | ')}`);
}

/** Sets the kit theme of the page (the same attribute the settings screen writes). */
export async function setTheme(page: Page, theme: string): Promise<void> {
  await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
}

/** Saves build/test-results/screens/rooms-<state>-<theme>.png. */
export async function screenshot(page: Page, state: string, theme: string): Promise<void> {
  mkdirSync(SCREENS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: resolve(SCREENS, `rooms-${state}-${theme}.png`) });
}
