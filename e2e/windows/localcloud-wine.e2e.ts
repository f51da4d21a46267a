// The Windows build of the local cloud, run under Wine, serves the browser
// version to Chromium on Linux: a new student signs in through the account
// chooser, saves a one-minute session, and finds it again after the Windows
// server restarts on the same data folder. The unmodified cloud SDK talks to
// it exactly as it does to the Linux build.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { listOwn, studentOf } from '../home/cloud';
import { UI_DIST, newAccount, openSignedIn } from '../support/app';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import { startLocalcloud, type Localcloud } from '../support/localcloud';

const ROOT = resolve(__dirname, '../..');
const WINDOWS_BINARY = process.env.MB_WINDOWS_LOCALCLOUD ?? join(ROOT, 'build/windows/bin/localcloud.exe');
const WINE = join(ROOT, 'scripts/windows/wine-run.sh');
const SCREENS = join(ROOT, 'build/test-results/screens');

let dataDir: string;
let server: Localcloud;
let browser: LaunchedBrowser;

beforeAll(async () => {
  dataDir = mkdtempSync(join(tmpdir(), 'mb-wine-cloud-'));
  // The first start under Wine may make its prefix: allow for that.
  server = await startLocalcloud({ binary: WINDOWS_BINARY, wrapper: [WINE], staticDir: UI_DIST, dataDir, startTimeoutMs: 90_000 });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

test('a student signs in, saves a session, and finds it after the Windows server restarts', async () => {
  const signIn = await openSignedIn(browser.context, server.url, newAccount('Wine Student'));
  await signIn.close();

  const page = await browser.context.newPage();
  await page.addInitScript(() => localStorage.setItem('mb.cfg', JSON.stringify({ focusMin: 1 })));
  await page.clock.install({ time: new Date(2026, 2, 16, 9, 0) });
  await page.goto(`${server.url}/`);
  await page.locator('.mb-me').waitFor({ timeout: 20_000 });
  const who = await studentOf(page);

  await page.getByRole('button', { name: 'Start' }).first().click();
  await page.clock.fastForward('01:01');
  // The notice is built from the totals the server's transaction committed.
  await page.getByText('+1m saved \u00b7 Lv 0 \u00b7 \ud83d\udd25 1').first().waitFor({ timeout: 20_000 });
  await page.screenshot({ path: join(SCREENS, 'windows-cloud-session-saved-dark.png') });
  await page.close();
  expect(await listOwn(server.url, who, 'sessions')).toHaveLength(1);

  await server.restart();

  const again = await browser.context.newPage();
  await again.goto(`${server.url}/stats/`);
  await again.locator('.mb-me').waitFor({ timeout: 20_000 });
  const after = await studentOf(again);
  expect(after.uid).toBe(who.uid);
  expect(await listOwn(server.url, after, 'sessions')).toEqual([expect.objectContaining({ mode: 'focus', seconds: 60 })]);
  await again.close();
});
