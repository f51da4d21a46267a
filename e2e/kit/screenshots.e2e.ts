import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { ARTIFACTS, openPage, startGallery, type GalleryRig } from './gallery';

// Pictures of the gallery for a person to look at (e2e/artifacts/, not kept
// in git): three themes and the orchard style, one picture per section.
const SECTIONS = ['timer', 'kit', 'glass', 'wrappers', 'app', 'pixel'];

let rig: GalleryRig;
beforeAll(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  rig = await startGallery({ width: 1280, height: 900 });
});
afterAll(async () => {
  await rig?.close();
});

it.each([
  ['dark', false],
  ['nord', false],
  ['sunset', false],
  ['dark', true],
])('gallery in the %s theme (orchard: %s)', async (theme, orchard) => {
  const { page, errors } = await openPage(rig);
  await page.waitForFunction(() => document.querySelectorAll('[data-velmo-otp] input').length > 0);
  await page.locator('[data-testid="theme"]').selectOption(theme);
  if (orchard) await page.locator('[data-testid="orchard"]').check();
  expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
  expect(await page.evaluate(() => document.documentElement.getAttribute('data-velmo-style'))).toBe(orchard ? 'orchard' : null);
  const name = orchard ? `${theme}-orchard` : theme;
  for (const section of SECTIONS) {
    await page.evaluate((id) => document.getElementById(id)?.scrollIntoView({ block: 'start' }), section);
    await page.waitForTimeout(150);
    await page.screenshot({ path: join(ARTIFACTS, `gallery-${name}-${section}.png`) });
  }
  expect(errors).toEqual([]);
  await page.close();
});
