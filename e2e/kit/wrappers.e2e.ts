import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, reports, startGallery, type GalleryRig } from './gallery';

let rig: GalleryRig;
let page: Page;
let errors: string[];

beforeAll(async () => {
  rig = await startGallery();
  await rig.context.grantPermissions(['clipboard-read', 'clipboard-write']);
  ({ page, errors } = await openPage(rig));
  await page.waitForFunction(() => document.querySelectorAll('[data-velmo-otp] input').length === 6);
});
afterAll(async () => {
  expect(errors).toEqual([]);
  await rig?.close();
});

const demo = (name: string) => page.locator(`[data-testid="demo-${name}"]`);

describe('kit wrappers with the kit loaded', () => {
  it('code input: one box per character, reported upper-cased and cut to length', async () => {
    const boxes = demo('code').locator('input');
    await boxes.first().click();
    await page.keyboard.type('k7q');
    expect((await reports(page, 'code')).at(-1)).toBe('K7Q');
    await page.keyboard.type('x2mzz');
    expect((await reports(page, 'code')).at(-1)).toBe('K7QX2M');
    expect(await boxes.evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value).join(''))).toBe('k7qx2m');
  });

  it('colour picker: swatches and typed colours in lower case, names ignored', async () => {
    await demo('color').locator('button[aria-label="#6cc6ff"]').click();
    expect((await reports(page, 'color')).at(-1)).toBe('#6cc6ff');
    const input = demo('color').locator('input');
    await input.evaluate((el: HTMLInputElement) => {
      // A colour input always holds #rrggbb; a text input shows what a caller could be handed.
      el.type = 'text';
      el.value = '#ABCDEF';
      el.dispatchEvent(new Event('change', { bubbles: true }));
      el.value = 'red';
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const got = await reports(page, 'color');
    expect(got.at(-1)).toBe('#abcdef');
    expect(got).not.toContain('red');
    expect(got.every((c) => /^#[0-9a-f]{6}$/.test(c))).toBe(true);
  });

  it('time picker: "9:30" is not reported; HH:MM and the empty text are', async () => {
    const input = demo('time').locator('input');
    await input.fill('9:30');
    expect(await reports(page, 'time')).toEqual([]);
    await input.fill('09:30');
    await input.fill('');
    expect(await reports(page, 'time')).toEqual(['09:30', '']);
    await demo('time').getByRole('button', { name: 'Choose a time' }).click();
    await demo('time').getByRole('option', { name: '21:15' }).click();
    expect((await reports(page, 'time')).at(-1)).toBe('21:15');
    expect(await input.inputValue()).toBe('21:15');
  });

  it('date picker: only YYYY-MM-DD (or nothing) is reported, typed or picked', async () => {
    const input = demo('date').locator('input');
    await input.fill('2026-3-9');
    expect(await reports(page, 'date')).toEqual([]);
    await input.fill(' 2026-03-09 ');
    expect(await reports(page, 'date')).toEqual(['2026-03-09']);
    await demo('date').getByRole('button', { name: 'Choose a date' }).click();
    const day = demo('date').locator('.velmo-cal-day:not(.is-outside):not([disabled])').nth(14);
    const value = await day.getAttribute('data-value');
    await day.click();
    expect((await reports(page, 'date')).at(-1)).toBe(value);
    expect(value).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  });

  it('calendar: a picked day by mouse or keyboard, nothing after the maximum', async () => {
    const cal = demo('calendar');
    await cal.locator('[data-value="2026-03-12"]').click();
    expect((await reports(page, 'calendar')).at(-1)).toBe('2026-03-12');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    expect((await reports(page, 'calendar')).at(-1)).toBe('2026-03-13');
    expect(await cal.locator('[data-value="2026-03-21"]').isDisabled()).toBe(true);
  });

  it('number input: the kit steppers and typing report the raw text', async () => {
    await demo('number').getByRole('button', { name: 'Increase' }).click();
    expect((await reports(page, 'number')).at(-1)).toBe('130');
    await demo('number').locator('input').fill('45');
    expect((await reports(page, 'number')).at(-1)).toBe('45');
  });

  it('search field: typing reports the text, Clear the empty text', async () => {
    await page.getByRole('textbox', { name: 'Search friends' }).fill('ada');
    expect(await reports(page, 'search')).toEqual(['ada']);
    await demo('search').getByRole('button', { name: 'Clear' }).click();
    expect(await reports(page, 'search')).toEqual(['']);
  });

  it('copy button: the text reaches the clipboard and the kit toasts "Copied"', async () => {
    await demo('copy').getByRole('button', { name: 'Copy' }).click();
    await expect.poll(() => page.locator('.velmo-toast').last().textContent()).toContain('Copied');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('K7QX2M');
  });

  it('kitToast reaches the kit and reports true; kitCall walks dotted paths', async () => {
    const result = await page.evaluate(() => {
      const kit = (window as any).mbKit;
      const toast = kit.kitToast('error', 'Could not save');
      kit.kitCall('glass.preset', 'frosted');
      const preset = document.documentElement.getAttribute('data-glass');
      kit.kitCall('glass.reset');
      return { toast, preset, after: document.documentElement.getAttribute('data-glass') };
    });
    expect(result).toEqual({ toast: true, preset: 'frosted', after: null });
  });
});
