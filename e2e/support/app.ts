import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { startLocalcloud, type Localcloud } from './localcloud';
import { signInThroughChooser, waitForShell, type TestAccount } from './signin';

export const UI_DIST = process.env.MB_UI_DIST ?? resolve(__dirname, '../../ui/dist');

/** The built app served by a fresh in-memory local cloud, as `make run` does without a display. */
export function startApp(options: { dataDir?: string; args?: string[] } = {}): Promise<Localcloud> {
  return startLocalcloud({
    staticDir: UI_DIST,
    ...(options.dataDir ? { dataDir: options.dataDir } : { memory: true }),
    ...(options.args ? { args: options.args } : {}),
  });
}

let accounts = 0;

/** A fresh test account with a unique e-mail address. */
export function newAccount(name = 'Test Student'): TestAccount {
  return { name, email: `student${Date.now().toString(36)}${accounts++}@example.com` };
}

/** Opens the app in a new tab and signs the account in through the chooser. */
export async function openSignedIn(context: BrowserContext, appUrl: string, account: TestAccount): Promise<Page> {
  const page = await context.newPage();
  await page.goto(`${appUrl}/`);
  await signInThroughChooser(page, account);
  await waitForShell(page);
  return page;
}
