// A signed-in student uses the timer in a plain browser against the built app.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { newAccount, openSignedIn, startApp } from '../support/app';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import type { Localcloud } from '../support/localcloud';

let server: Localcloud;
let browser: LaunchedBrowser;

beforeAll(async () => {
  server = await startApp();
  browser = await launchBrowser();
  (await openSignedIn(browser.context, server.url, newAccount())).close();
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

test('Start shows the running clock in the title, and a short session reloads without asking', async () => {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/`);
  expect(await page.title()).toBe('Mossbright');
  await page.locator('label', { hasText: 'Stopwatch' }).click();
  expect(await page.getByRole('radio', { name: 'Stopwatch' }).isChecked()).toBe(true);
  await page.getByRole('button', { name: 'Start' }).click();
  await page.waitForFunction(() => document.title !== 'Mossbright');
  expect(await page.title()).toMatch(/^00:0\d \u00b7 Mossbright$/);

  let asked = false;
  page.on('dialog', (dialog) => {
    asked = true;
    void dialog.dismiss();
  });
  await page.reload();
  expect(asked).toBe(false);
  expect(await page.title()).toBe('Mossbright');
  await page.close();
});

test('a focus phase of a minute or more asks before the page unloads', async () => {
  const page = await browser.context.newPage();
  await page.clock.install();
  await page.goto(`${server.url}/`);
  await page.getByRole('button', { name: 'Start' }).click();
  await page.clock.fastForward('01:05');
  await page.waitForFunction(() => document.title.startsWith('23:5'));

  const dialog = new Promise<string>((ok) => {
    page.once('dialog', (d) => {
      ok(d.type());
      void d.dismiss();
    });
  });
  await page.reload({ timeout: 3000 }).catch(() => undefined);
  expect(await dialog).toBe('beforeunload');
  await page.close({ runBeforeUnload: false });
});

test('moving between screens keeps the timer running without a reload', async () => {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/`);
  await page.getByRole('button', { name: 'Start' }).click();
  await page.evaluate(() => ((window as unknown as { marker: number }).marker = 1));
  await page.getByRole('link', { name: 'Stats' }).click();
  await page.waitForURL(`${server.url}/stats/`);
  expect(await page.evaluate(() => (window as unknown as { marker?: number }).marker)).toBe(1);
  await expect.poll(() => page.title()).toMatch(/ \u00b7 Mossbright$/);
  await page.getByRole('link', { name: 'Timer' }).click();
  await expect.poll(() => page.getByRole('button', { name: 'Pause' }).count()).toBe(1);
  await page.close({ runBeforeUnload: false });
});

test('an unknown path shows the not-found message', async () => {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/no/such/page`);
  await expect.poll(() => page.title()).toBe('404: This page could not be found.');
  expect(await page.getByText('This page could not be found.').count()).toBe(1);
  await page.close();
});
