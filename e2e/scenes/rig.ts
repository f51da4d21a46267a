// What the scenes tests share: the canvas read back as palette indexes,
// toasts, confirmation answers and screenshots; the accessibility check and
// the theme switch are the rooms tests' own.
export { axeProblems, setTheme } from '../rooms/rig';
import { mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const SCREENS = resolve(here, '../../build/test-results/screens');

export const PALETTE = [
  '#1a1c2c', '#5d275d', '#b13e53', '#ef7d57', '#ffcd75', '#a7f070', '#38b764', '#257179',
  '#29366f', '#3b5dc9', '#41a6f6', '#73eff7', '#f4f4f4', '#94b0c2', '#566c86', '#333c57',
];

/** The picture on the canvas as rows of "." (background) and palette digits. */
export function canvasRows(page: Page): Promise<string[]> {
  return page.locator('canvas.mb-ed-canvas').evaluate((canvas: HTMLCanvasElement, palette: string[]) => {
    const size = Number(canvas.dataset.size);
    const cell = canvas.width / size;
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    const hex = (i: number) => '#' + [0, 1, 2].map((k) => data[i + k]!.toString(16).padStart(2, '0')).join('');
    const rows: string[] = [];
    for (let y = 0; y < size; y++) {
      let row = '';
      for (let x = 0; x < size; x++) {
        const at = (Math.floor(y * cell + cell / 2) * canvas.width + Math.floor(x * cell + cell / 2)) * 4;
        const index = palette.indexOf(hex(at));
        row += index < 0 ? '.' : index.toString(16);
      }
      rows.push(row);
    }
    return rows;
  }, PALETTE);
}

/** The page position of the centre of a grid cell. */
export async function cellPoint(page: Page, x: number, y: number): Promise<{ x: number; y: number }> {
  const canvas = page.locator('canvas.mb-ed-canvas');
  const size = Number(await canvas.getAttribute('data-size'));
  const box = (await canvas.boundingBox())!;
  return { x: box.x + ((x + 0.5) * box.width) / size, y: box.y + ((y + 0.5) * box.height) / size };
}

export async function clickCell(page: Page, x: number, y: number): Promise<void> {
  const p = await cellPoint(page, x, y);
  await page.mouse.click(p.x, p.y);
}

/** Waits for a kit toast with exactly this text, then clears the toasts away. */
export async function toast(page: Page, text: string): Promise<void> {
  await page.locator('.velmo-toast', { hasText: text }).first().waitFor();
  await page.evaluate(() => document.querySelectorAll('.velmo-toast').forEach((t) => t.remove()));
}

/**
 * Answers the page's confirmation questions from a queue and records each
 * question, so a test can tell whether one was asked at all.
 */
export function answerDialogs(page: Page) {
  const asked: string[] = [];
  const answers: boolean[] = [];
  page.on('dialog', (dialog) => {
    asked.push(dialog.message());
    const yes = answers.shift();
    void (yes === undefined ? dialog.dismiss() : yes ? dialog.accept() : dialog.dismiss());
  });
  return {
    asked,
    /** The answers to give to the next questions, in order. */
    next: (...yes: boolean[]) => answers.push(...yes),
  };
}

/** Saves build/test-results/screens/scenes-<state>-<theme>.png. */
export async function screenshot(page: Page, state: string, theme: string): Promise<void> {
  mkdirSync(SCREENS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: resolve(SCREENS, `scenes-${state}-${theme}.png`) });
}
