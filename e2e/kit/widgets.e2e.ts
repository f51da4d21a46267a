import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, startGallery, type GalleryRig } from './gallery';

let rig: GalleryRig;
let page: Page;
let errors: string[];

beforeAll(async () => {
  rig = await startGallery();
  ({ page, errors } = await openPage(rig));
  await page.waitForFunction(() => document.querySelector('[data-velmo-glass-picker] button') !== null);
});
afterAll(async () => {
  expect(errors).toEqual([]);
  await rig?.close();
});

describe('kit widgets in the browser', () => {
  it('validation: an empty required field is marked and explained on submit', async () => {
    const name = page.locator('#g-name');
    await name.fill('');
    await page.getByRole('button', { name: 'Save profile' }).click();
    expect(await name.getAttribute('aria-invalid')).toBe('true');
    const describedBy = (await name.getAttribute('aria-describedby')) ?? '';
    const messages = await Promise.all(describedBy.split(' ').map((id) => page.locator(`#${id}`).textContent()));
    expect(messages).toContain('This field is required.');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('g-name');
    await name.fill('Ada');
    expect(await name.getAttribute('aria-invalid')).toBeNull();
  });

  it('the character counter follows the text', async () => {
    await page.locator('#g-name').fill('Grace Hopper');
    expect(await page.locator('#g-name ~ .velmo-counter-count').textContent()).toBe('12 / 24');
  });

  it('the growing text area stops at four rows and then scrolls', async () => {
    const area = page.locator('#g-chat');
    const one = await area.evaluate((el) => el.getBoundingClientRect().height);
    await area.fill('a\nb\nc');
    const three = await area.evaluate((el) => el.getBoundingClientRect().height);
    await area.fill('1\n2\n3\n4\n5\n6\n7\n8');
    const [eight, overflow] = await area.evaluate((el) => [el.getBoundingClientRect().height, getComputedStyle(el).overflowY]);
    await area.fill('1\n2\n3\n4');
    const four = await area.evaluate((el) => el.getBoundingClientRect().height);
    expect(three).toBeGreaterThan(one);
    expect(four).toBeGreaterThan(three);
    expect(eight).toBe(four);
    expect(overflow).toBe('auto');
  });

  it('sortable table: keyboard sorting with aria-sort', async () => {
    const header = page.getByRole('columnheader', { name: 'Minutes' });
    await header.focus();
    await page.keyboard.press('Enter');
    const minutes = () => page.locator('[data-testid="sortable"] tbody tr td:nth-child(2)').allTextContents();
    expect(await minutes()).toEqual(['9', '50', '125']);
    expect(await header.getAttribute('aria-sort')).toBe('ascending');
    await page.keyboard.press('Enter');
    expect(await minutes()).toEqual(['125', '50', '9']);
  });

  it('edit in place: Enter opens a field, Enter keeps the new text in the event', async () => {
    const got = page.evaluate(
      () => new Promise((ok) => document.querySelector('[data-velmo-edit]')!.addEventListener('velmo:edit-change', (e) => ok((e as CustomEvent).detail), { once: true })),
    );
    await page.locator('[data-velmo-edit]').focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('Read chapter 5');
    await page.keyboard.press('Enter');
    expect(await got).toEqual({ value: 'Read chapter 5' });
  });

  it('glass tab bar: tabs with aria-selected following "is-active", arrow keys move focus', async () => {
    const bar = page.locator('[data-velmo-glass-tabbar]');
    expect(await bar.getAttribute('role')).toBe('tablist');
    await bar.getByRole('tab', { name: 'week' }).click();
    expect(await bar.getByRole('tab', { name: 'week' }).getAttribute('aria-selected')).toBe('true');
    expect(await bar.getByRole('tab', { name: 'today' }).getAttribute('aria-selected')).toBe('false');
    await page.keyboard.press('ArrowRight');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('all');
  });

  it('glass picker and dial are keyboard operable and drive the root attributes', async () => {
    const picker = page.locator('[data-velmo-glass-picker]');
    await picker.getByRole('radio', { name: 'Liquid' }).focus();
    await page.keyboard.press('ArrowRight');
    expect(await page.evaluate(() => document.documentElement.dataset.glass)).toBe('clear');
    expect(await picker.getByRole('radio', { name: 'Clear' }).getAttribute('aria-checked')).toBe('true');
    const dial = page.getByRole('slider', { name: 'Glass blur' });
    const before = Number(await dial.getAttribute('aria-valuenow'));
    await dial.focus();
    await page.keyboard.press('ArrowUp');
    expect(Number(await dial.getAttribute('aria-valuenow'))).toBe(before + 2);
  });

  it('glass settings survive a reload until reset', async () => {
    const second = (await openPage(rig)).page;
    await second.evaluate(() => {
      (window as any).Velmo.glass.preset('frosted');
      (window as any).Velmo.glass.set('smoke');
    });
    await second.reload();
    await second.waitForFunction(() => (window as any).Velmo?.glass);
    const kept = await second.evaluate(() => [document.documentElement.dataset.glass, document.documentElement.dataset.glassMaterial]);
    await second.evaluate(() => (window as any).mbKit.kitCall('glass.reset'));
    await second.reload();
    await second.waitForFunction(() => (window as any).Velmo?.glass);
    const after = await second.evaluate(() => [document.documentElement.dataset.glass ?? null, document.documentElement.dataset.glassMaterial ?? null]);
    expect({ kept, after }).toEqual({ kept: ['frosted', 'smoke'], after: [null, null] });
    await second.close();
  });

  it('WebGL glass turns on only where WebGL works', async () => {
    const state = await page.evaluate(() => {
      const V = (window as any).Velmo;
      const on = V.glass.gl(true);
      const attr = document.documentElement.getAttribute('data-glass-gl');
      const canvas = document.querySelectorAll('.velmo-glass-gl-canvas').length;
      V.glass.gl(false);
      return { supported: V.glass.supportsGl(), on, attr, canvas, after: document.querySelectorAll('.velmo-glass-gl-canvas').length };
    });
    expect(state.on).toBe(state.supported);
    expect(state.attr).toBe(state.supported ? 'on' : null);
    expect(state.canvas).toBe(state.supported ? 1 : 0);
    expect(state.after).toBe(0);
  });

  it('haptics: controls respond while "on", nothing while "off"', async () => {
    const felt = () =>
      page.evaluate(() => {
        const seen: string[] = [];
        const root = document.documentElement;
        const on = (e: Event) => seen.push((e as CustomEvent).detail.pattern);
        root.addEventListener('velmo:haptic', on);
        (document.querySelector('.velmo-toggle') as HTMLElement).click();
        (document.querySelector('.velmo-toggle') as HTMLElement).click();
        root.removeEventListener('velmo:haptic', on);
        return seen;
      });
    expect(await felt()).toEqual(['tick', 'tick']);
    await page.evaluate(() => (window as any).Velmo.haptics.set('off'));
    expect(await felt()).toEqual([]);
    await page.evaluate(() => (window as any).Velmo.haptics.set(null));
    expect(await page.evaluate(() => document.documentElement.hasAttribute('data-haptics'))).toBe(false);
    expect(await felt()).toEqual([]);
    expect(await page.evaluate(() => (window as any).Velmo.haptics.play('wobble'))).toBe(false);
  });

  it('scroll edges show while there is more to scroll', async () => {
    const box = page.locator('[data-velmo-scroll-edge]');
    await box.scrollIntoViewIfNeeded();
    const edges = async () => box.locator('.velmo-scroll-edge').evaluateAll((els) => els.map((e) => e.classList.contains('is-visible')));
    expect(await edges()).toEqual([false, true]);
    await box.evaluate((el) => { el.scrollTop = el.scrollHeight; });
    await expect.poll(edges).toEqual([true, false]);
  });

  it('notification stack opens with Enter', async () => {
    const stack = page.locator('[data-velmo-glass-notifs]');
    expect(await stack.getAttribute('aria-expanded')).toBe('false');
    await stack.focus();
    await page.keyboard.press('Enter');
    expect(await stack.getAttribute('aria-expanded')).toBe('true');
  });

  it('toasts are announced and leave by themselves', async () => {
    await page.evaluate(() => (window as any).Velmo.toast.success('Focus complete'));
    const toast = page.locator('.velmo-toaster[role="status"] .velmo-toast', { hasText: 'Focus complete' });
    expect(await toast.count()).toBe(1);
    await toast.waitFor({ state: 'detached', timeout: 6000 });
  });
});
