import type { Page } from 'playwright-core';

export interface TestAccount {
  name: string;
  email: string;
}

/**
 * Signs a student in the way a person does in a plain browser: "Continue with
 * Google", then the local cloud's account chooser (creating the account the
 * first time, picking it afterwards), then back in the app.
 */
export async function signInThroughChooser(page: Page, account: TestAccount): Promise<void> {
  await page.getByRole('button', { name: 'Continue with Google' }).click();
  await page.waitForURL(/\/o\/oauth2\/v2\/auth/);
  const existing = page.getByRole('button', { name: new RegExp(escapeRegExp(account.email)) });
  if ((await existing.count()) > 0) {
    await existing.first().click();
  } else {
    await page.getByLabel('Display name').fill(account.name);
    await page.getByLabel('E-mail').fill(account.email);
    await page.getByRole('button', { name: 'Create and continue' }).click();
  }
}

/** Waits until the shell shows the signed-in student's profile block. */
export async function waitForShell(page: Page): Promise<void> {
  await page.locator('.mb-me').waitFor({ timeout: 20_000 });
}

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}
