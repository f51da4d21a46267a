// A student signs in and out in a plain browser against the local cloud.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { newAccount, openSignedIn, startApp } from '../support/app';
import { signInThroughChooser, waitForShell } from '../support/signin';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import type { Localcloud } from '../support/localcloud';
import { recordProblems } from '../support/console';

let app: Localcloud;
let browser: LaunchedBrowser;

beforeAll(async () => {
  app = await startApp();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await app?.stop();
});

test('first sign-in, a reload that keeps the session, and sign-out back to the sign-in screen', async () => {
  const problems: string[] = [];
  const page = await browser.context.newPage();
  recordProblems(page, problems);
  await page.goto(`${app.url}/`);
  await page.getByRole('button', { name: 'Continue with Google' }).waitFor();
  expect(await page.getByText('Study with friends. Race them. Keep the streak.').count()).toBe(1);
  await page.close();

  const account = newAccount('Grace Hopper');
  const signedIn = await openSignedIn(browser.context, app.url, account);
  recordProblems(signedIn, problems);
  await expect.poll(() => signedIn.locator('.mb-me-name').textContent()).toBe('Grace Hopper');
  expect(new URL(signedIn.url()).pathname).toBe('/');

  await signedIn.reload();
  await signedIn.locator('.mb-me').waitFor();
  expect(await signedIn.getByRole('button', { name: 'Continue with Google' }).count()).toBe(0);

  await signedIn.locator('.mb-me-btn').click();
  expect(await signedIn.locator('.mb-me-btn').getAttribute('aria-expanded')).toBe('true');
  await signedIn.getByRole('menuitem', { name: 'Sign out' }).click();
  await signedIn.getByRole('button', { name: 'Continue with Google' }).waitFor();
  await signedIn.reload();
  await signedIn.getByRole('button', { name: 'Continue with Google' }).waitFor();
  expect(problems).toEqual([]);
});

test('cancelling in the chooser says so, and the button starts a new sign-in', async () => {
  const page = await browser.context.newPage();
  await page.goto(`${app.url}/`);
  await page.getByRole('button', { name: 'Continue with Google' }).click();
  await page.waitForURL(/\/o\/oauth2\/v2\/auth/);
  await page.getByRole('button', { name: 'Cancel' }).click();
  await page.locator('.mb-error').waitFor();
  expect(await page.locator('.mb-error').textContent()).toBe('Sign-in was cancelled.');
  const again = page.getByRole('button', { name: 'Continue with Google' });
  expect(await again.isEnabled()).toBe(true);
  await again.click();
  await page.waitForURL(/\/o\/oauth2\/v2\/auth/);
  await page.close();
});

test('the bridge page never signs a student out, and signing in works from it in the same tab', async () => {
  const account = newAccount('Ada Lovelace');
  const first = await openSignedIn(browser.context, app.url, account);

  // A signed-in student who lands on the bridge page goes on to the app.
  const detour = await browser.context.newPage();
  await detour.goto(`${app.url}/auth-bridge/`);
  await detour.waitForURL(`${app.url}/`);
  await waitForShell(detour);
  await first.reload();
  await waitForShell(first);
  expect(await first.locator('.mb-me-name').textContent()).toBe('Ada Lovelace');
  await first.close();

  // Signed out, the same tab at the bridge address offers the sign-in, and
  // it goes through.
  await detour.locator('.mb-me-btn').click();
  await detour.getByRole('menuitem', { name: 'Sign out' }).click();
  await detour.getByRole('button', { name: 'Continue with Google' }).waitFor();
  await detour.goto(`${app.url}/auth-bridge/`);
  await signInThroughChooser(detour, account);
  await waitForShell(detour);
  expect(await detour.locator('.mb-me-name').textContent()).toBe('Ada Lovelace');
  expect(new URL(detour.url()).pathname).toBe('/');
  await detour.close();
});
