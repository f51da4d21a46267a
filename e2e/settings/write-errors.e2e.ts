// The profile forms with the browser offline. The display name and country
// wait in the cloud library's queue: the form says they are not saved yet,
// keeps them, and says "Saved" once they land. A username change needs the
// server's answer: it fails at once in plain words, keeps the typed name and
// works again once the browser is back online.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { seriousViolations } from '../support/axe';
import { press, SCREENS, setTheme, startSocialRig, stored, type SocialRig, type Student } from '../social/rig';

let rig: SocialRig;
let me: Student;
let page: Page;

beforeAll(async () => {
  rig = await startSocialRig();
  me = await rig.student('Ana Reyes');
  page = me.page!;
  await page.goto(`${rig.cloud.url}/settings/`);
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
});

afterAll(async () => {
  await rig?.close();
});

/** Pictures of the profile panel in both themes at both widths, and no serious accessibility problem. */
async function lookAt(state: string): Promise<void> {
  mkdirSync(SCREENS, { recursive: true });
  const panel = page.locator('section:has(#mb-set-profile)');
  for (const [suffix, size] of [['', { width: 1200, height: 800 }], ['-narrow', { width: 700, height: 860 }]] as const) {
    await page.setViewportSize(size);
    for (const theme of ['dark', 'nord']) {
      await setTheme(page, theme);
      const problems = await seriousViolations(page, ['section:has(#mb-set-profile)']);
      expect(problems.map((v) => `${v.impact} ${v.id}: ${v.targets.join(' | ')}`), `${state}${suffix} in ${theme}`).toEqual([]);
      await panel.scrollIntoViewIfNeeded();
      await page.screenshot({ path: resolve(SCREENS, `settings-${state}${suffix}-${theme}.png`) });
    }
  }
  await setTheme(page, 'dark');
  await page.setViewportSize({ width: 1200, height: 800 });
}

async function typeInto(label: string, text: string) {
  await page.getByLabel(label, { exact: true }).focus();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
}

test('offline, the name and country say "not saved yet", stay as typed, and are saved once back online', async () => {
  const late = page.getByRole('status').filter({
    hasText: 'Not saved yet: you seem to be offline. Your profile will be saved when you are back online.',
  });
  try {
    await page.context().setOffline(true);
    await typeInto('Display name', 'Ana R.');
    await page.getByLabel('Country', { exact: true }).selectOption('EG');
    await press(page.getByRole('button', { name: 'Save profile' }));
    await late.waitFor({ timeout: 30_000 });
    expect(await page.getByLabel('Display name', { exact: true }).inputValue()).toBe('Ana R.');
    expect(await page.getByLabel('Country', { exact: true }).inputValue()).toBe('EG');
    expect(await page.getByRole('button', { name: 'Save profile' }).isEnabled()).toBe(true);
    await lookAt('offline-profile');
  } finally {
    await page.context().setOffline(false);
  }
  // The queued save lands by itself; the form follows it.
  await page.locator('.velmo-badge', { hasText: 'Saved' }).waitFor({ timeout: 30_000 });
  expect(await late.count()).toBe(0);
  expect(await stored(me, `users/${me.uid}`)).toMatchObject({ displayName: 'Ana R.', country: 'EG' });
});

test('offline, a username change fails in plain words, keeps the typed name and works once back online', async () => {
  const wanted = `${me.username.slice(0, 12)}new`;
  const error = page.getByRole('alert').filter({ hasText: 'Could not change the username. Check your connection and try again.' });
  try {
    await page.context().setOffline(true);
    await typeInto('Username', wanted);
    await press(page.getByRole('button', { name: 'Change' }));
    await error.waitFor({ timeout: 30_000 });
    expect(await page.getByLabel('Username', { exact: true }).inputValue()).toBe(wanted);
    await expect.poll(() => page.getByRole('button', { name: 'Change' }).isEnabled()).toBe(true);
    await lookAt('offline-username');
  } finally {
    await page.context().setOffline(false);
  }
  await press(page.getByRole('button', { name: 'Change' }));
  await page.getByRole('status').filter({ hasText: `Username changed to @${wanted}` }).waitFor({ timeout: 30_000 });
  expect(await error.count()).toBe(0);
  expect(await stored(me, `users/${me.uid}`)).toMatchObject({ username: wanted });
});
