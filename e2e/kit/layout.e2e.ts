import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, startGallery, type GalleryRig } from './gallery';

const rigs: GalleryRig[] = [];
afterAll(async () => {
  for (const rig of rigs) await rig.close();
});

async function galleryAt(width: number, height = 800): Promise<Page> {
  const rig = await startGallery({ width, height });
  rigs.push(rig);
  return (await openPage(rig)).page;
}

/** The real home screen's grid, drawn by the gallery on fixture data. */
const TIMER_GRID = '#timer .mb-timer-grid';

const columns = (page: Page, selector: string) =>
  page.locator(selector).first().evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);

describe('layout at narrower windows', () => {
  it('at 1100 px: one-column timer grid, 220 px sidebar, three-column grids show two', async () => {
    const page = await galleryAt(1100);
    expect(await columns(page, TIMER_GRID)).toBe(1);
    expect(await page.locator('.mb-side-wrap').evaluate((el) => el.getBoundingClientRect().width)).toBe(220);
    expect(await columns(page, '[data-testid="cols-3"]')).toBe(2);
    // The side column of the home screen becomes two columns; its odd last panel spans both.
    const side = page.locator(`${TIMER_GRID} > :nth-child(2)`);
    expect(await columns(page, `${TIMER_GRID} > :nth-child(2)`)).toBe(2);
    const [sideWidth, lastWidth, panels] = await side.evaluate((el) => [
      el.getBoundingClientRect().width,
      (el.lastElementChild as HTMLElement).getBoundingClientRect().width,
      el.children.length,
    ]);
    expect(panels % 2).toBe(1);
    expect(lastWidth).toBeCloseTo(sideWidth, 0);
  });

  it('at 700 px: the sidebar is a compact bar above the content, its navigation one row, and the page scrolls as a whole', async () => {
    const page = await galleryAt(700, 860);
    const bar = await page.evaluate(() => {
      const tops = Array.from(document.querySelectorAll('.mb-aside nav .velmo-sidebar-item')).map((el) => Math.round(el.getBoundingClientRect().top));
      return {
        asideBottom: document.querySelector('.mb-aside')!.getBoundingClientRect().bottom,
        mainTop: document.querySelector('.mb-main')!.getBoundingClientRect().top,
        items: tops.length,
        rows: new Set(tops).size,
      };
    });
    expect(bar.mainTop).toBeGreaterThanOrEqual(bar.asideBottom);
    // The screen's own content starts near the top, not below a stacked list.
    expect(bar.mainTop).toBeLessThan(200);
    expect(bar.items).toBeGreaterThan(5);
    expect(bar.rows).toBe(1);
    const scroll = await page.evaluate(() => {
      const main = document.querySelector('.mb-main') as HTMLElement;
      window.scrollTo(0, 1500);
      return { window: window.scrollY, pageTaller: document.documentElement.scrollHeight > innerHeight * 3, mainScrolls: main.scrollHeight > main.clientHeight + 1 };
    });
    expect(scroll).toEqual({ window: 1500, pageTaller: true, mainScrolls: false });
  });
});

describe('accent colour', () => {
  it('a custom accent recolours every mint element', async () => {
    const page = await galleryAt(1280, 900);
    await page.keyboard.press('Tab');
    await page.evaluate(() => {
      // What applyUiPrefs does with a chosen accent.
      document.documentElement.style.setProperty('--mb-mint', '#ff00ff');
      document.documentElement.style.setProperty('--velmo-accent', '#ff00ff');
    });
    const magenta = 'rgb(255, 0, 255)';
    const look = () =>
      page.evaluate(() => {
        const css = (sel: string) => getComputedStyle(document.querySelector(sel)!);
        const start = document.querySelector('#timer .mb-controls .velmo-button-primary') as HTMLElement;
        start.focus();
        // The current item's text is the accent softened towards the text colour (for contrast).
        const softened = document.createElement('span');
        softened.style.color = 'color-mix(in srgb, #ff00ff 60%, var(--mb-ink))';
        document.body.append(softened);
        const softMagenta = getComputedStyle(softened).color;
        softened.remove();
        return {
          sidebarItem: css('.velmo-sidebar-item[aria-current="page"]').color === softMagenta ? 'softened magenta' : css('.velmo-sidebar-item[aria-current="page"]').color,
          sidebarBar: css('.velmo-sidebar-item[aria-current="page"]').boxShadow,
          bar: css('#timer [role="progressbar"][aria-label="Daily goal"] > div').backgroundColor,
          liveDesk: css('[data-testid="desk-live"]').borderTopColor,
          deskTime: css('[data-testid="desk-live"] .t').color,
          sceneCard: css('[data-testid="scene-card-on"]').borderTopColor,
          focusOutline: css('#timer .mb-controls .velmo-button-primary:focus-visible').outlineColor,
          clock: css('.mb-mini-t, .mb-loading').color,
          primaryButton: css('#timer .mb-controls .velmo-button-primary').backgroundColor,
        };
      });
    // Colours change over short transitions: wait until every one has arrived.
    await expect.poll(look).toEqual({
      sidebarItem: 'softened magenta',
      sidebarBar: `${magenta} 3px 0px 0px 0px inset`,
      bar: magenta,
      liveDesk: magenta,
      deskTime: magenta,
      sceneCard: magenta,
      focusOutline: magenta,
      clock: magenta,
      primaryButton: magenta,
    });
  });

  it('a chosen scene card has a mint border and ring; an idle desk is grey and darker', async () => {
    const page = await galleryAt(1280, 900);
    const look = await page.evaluate(() => {
      const css = (sel: string) => getComputedStyle(document.querySelector(sel)!);
      return {
        border: css('[data-testid="scene-card-on"]').borderTopColor,
        ring: css('[data-testid="scene-card-on"]').boxShadow,
        idle: css('[data-testid="desk-idle"] .mb-desk-ava').filter,
        live: css('[data-testid="desk-live"] .mb-desk-ava').filter,
      };
    });
    expect(look).toEqual({
      border: 'rgb(123, 224, 173)',
      ring: 'rgb(123, 224, 173) 0px 0px 0px 1px',
      idle: 'grayscale(0.6) brightness(0.8)',
      live: 'none',
    });
  });
});

describe('the home screen in the gallery', () => {
  it('is the real screen on its own timer: a break is named in the head and counts down in the break colour', async () => {
    const page = await galleryAt(1280, 900);
    const look = () =>
      page.evaluate(() => {
        const home = document.getElementById('timer')!;
        const clock = home.querySelector('.mb-clock')!;
        const sky = document.createElement('span');
        sky.style.color = 'var(--mb-sky)';
        document.body.append(sky);
        const skyColour = getComputedStyle(sky).color;
        sky.remove();
        return {
          eyebrow: home.querySelector('.mb-page-head .velmo-eyebrow')?.textContent,
          title: home.querySelector('h1')?.textContent,
          clock: clock.textContent,
          breakColour: getComputedStyle(clock).color === skyColour,
          buttons: Array.from(home.querySelectorAll('.mb-controls button'), (b) => b.textContent),
        };
      });
    expect(await look()).toEqual({ eyebrow: 'Focus', title: 'Timer', clock: '25:00', breakColour: false, buttons: ['Start'] });
    await page.getByRole('button', { name: 'On break' }).click();
    await expect.poll(look).toEqual({ eyebrow: 'Break', title: 'Timer', clock: '04:12', breakColour: true, buttons: ['Pause', 'End', 'Skip'] });
  });
});
