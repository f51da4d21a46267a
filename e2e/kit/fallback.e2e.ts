import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPage, reports, startGallery, type GalleryRig } from './gallery';

let rig: GalleryRig;
beforeAll(async () => {
  rig = await startGallery();
});
afterAll(async () => {
  await rig?.close();
});

describe('without the kit', () => {
  it('the code input becomes one plain field after 900 ms, shown and reported in upper case', async () => {
    const { page, errors } = await openPage(rig, { kit: 'block', pausedClock: true });
    const demo = page.locator('[data-testid="demo-code"]');
    // Undecided at first: the empty kit wrapper, until 900 ms have passed.
    await page.clock.runFor(899);
    expect(await demo.locator('.velmo-otp').count()).toBe(1);
    await page.clock.runFor(1);
    const field = demo.locator('input.velmo-input');
    await field.waitFor();
    expect(await demo.locator('.velmo-otp').count()).toBe(0);
    expect(await field.getAttribute('placeholder')).toBe('AAAAAA');
    await field.pressSequentially('k7qx2mzz');
    expect(await field.inputValue()).toBe('K7QX2M');
    expect((await reports(page, 'code')).at(-1)).toBe('K7QX2M');
    expect(errors).toEqual([]);
    await page.clock.resume();
    await page.close();
  });

  it('the calendar becomes a plain date input with its value and maximum', async () => {
    const { page } = await openPage(rig, { kit: 'block', pausedClock: true });
    await page.clock.runFor(900);
    const field = page.locator('[data-testid="demo-calendar"] input[type="date"]');
    await field.waitFor();
    expect(await field.inputValue()).toBe('2026-03-09');
    expect(await field.getAttribute('max')).toBe('2026-03-20');
    await field.fill('2026-03-05');
    expect(await reports(page, 'calendar')).toEqual(['2026-03-05']);
    await page.clock.resume();
    await page.close();
  });

  it('kitToast reports false and kitCall does nothing, silently', async () => {
    const { page, errors } = await openPage(rig, { kit: 'block' });
    const result = await page.evaluate(() => {
      const kit = (window as any).mbKit;
      return {
        velmo: typeof (window as any).Velmo,
        toast: kit.kitToast('success', 'Saved'),
        reset: kit.kitCall('glass.reset') ?? 'nothing',
      };
    });
    expect(result).toEqual({ velmo: 'undefined', toast: false, reset: 'nothing' });
    // The other wrappers stay the native inputs they wrap and still report.
    await page.locator('[data-testid="demo-time"] input').fill('07:45');
    expect(await reports(page, 'time')).toEqual(['07:45']);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('the app itself starts and shows its own content', async () => {
    const { page, errors } = await openPage(rig, { kit: 'block', path: '/', ready: '#root > *' });
    // The script has replaced the static "Loading…" with a screen of its own.
    await page.waitForFunction(() => {
      const text = document.getElementById('root')?.textContent?.trim() ?? '';
      return text.length > 0 && text !== 'Loading…';
    });
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(18, 22, 28)');
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe('with a kit file changed on the way', () => {
  it('a changed script is refused by its integrity check, like a missing one', async () => {
    const { page, errors } = await openPage(rig, { kit: { tamper: 'js/velmo-boot.js' }, pausedClock: true });
    await page.clock.runFor(900);
    await page.locator('[data-testid="demo-code"] input.velmo-input').waitFor();
    expect(await page.evaluate(() => typeof (window as any).Velmo)).toBe('undefined');
    expect(await page.evaluate(() => (window as any).mbKit.kitToast('success', 'x'))).toBe(false);
    expect(errors).toEqual([]);
    await page.clock.resume();
    await page.close();
  });

  it('a changed stylesheet is refused, so kit classes have no look', async () => {
    const loaded = await openPage(rig);
    const button = '[data-testid="demo-copy"] .velmo-button';
    const styled = await loaded.page.locator(button).evaluate((el) => getComputedStyle(el).borderRadius);
    await loaded.page.close();
    const { page } = await openPage(rig, { kit: { tamper: 'css/index.css' } });
    const plain = await page.locator(button).evaluate((el) => getComputedStyle(el).borderRadius);
    expect(styled).toBe('10px');
    expect(plain).toBe('0px');
    // The scripts were untouched and still run.
    expect(await page.evaluate(() => typeof (window as any).Velmo?.toast?.success)).toBe('function');
    await page.close();
  });

  it('kitCall("glass.reset") does nothing when the kit has no glass member', async () => {
    const { page, errors } = await openPage(rig, { kit: { tamper: 'js/velmo-glass.js' } });
    const result = await page.evaluate(() => {
      const V = (window as any).Velmo;
      delete V.glass;
      return (window as any).mbKit.kitCall('glass.reset') ?? 'nothing';
    });
    expect(result).toBe('nothing');
    expect(errors).toEqual([]);
    await page.close();
  });
});
