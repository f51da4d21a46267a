// The home screen in real Chromium against the built app and a local cloud:
// lock rules, keyboard control, a linked task reaching the saved session, the
// Today panel, accessibility and screenshots in two themes at two widths.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { newAccount, openSignedIn, startApp } from '../support/app';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import type { Localcloud } from '../support/localcloud';
import { seriousViolations } from '../support/axe';
import { addTask, listOwn, setProfileNumbers, studentOf } from './cloud';

const SCREENS = resolve(__dirname, '../../build/test-results/screens');
const BREAK_TIPS = [
  'Break time. Stretch and drink water.',
  'Look at something 20 feet away for 20 seconds.',
  'Stand up, roll your shoulders and take a deep breath.',
  'Step away from the screen for a minute.',
  'Grab a snack or a glass of water.',
];

let server: Localcloud;
let browser: LaunchedBrowser;

beforeAll(async () => {
  mkdirSync(SCREENS, { recursive: true });
  server = await startApp();
  browser = await launchBrowser();
  (await openSignedIn(browser.context, server.url, newAccount('Home Student'))).close();
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

async function openHome(options: { fakeClock?: boolean } = {}): Promise<Page> {
  const page = await browser.context.newPage();
  if (options.fakeClock) await page.clock.install();
  await page.goto(`${server.url}/`);
  await page.locator('.mb-clock').waitFor();
  return page;
}

const clock = (page: Page) => page.locator('.mb-clock').textContent();
const phase = (page: Page) => page.locator('.mb-phase').textContent();
const controls = (page: Page) => page.locator('.mb-controls button').allTextContents();
const focused = (page: Page) => page.evaluate(() => document.activeElement?.textContent ?? '');

/** Which session-defining controls are disabled, read from the page. */
function locks(page: Page) {
  return page.evaluate(() => {
    const disabled = (sel: string) => Array.from(document.querySelectorAll<HTMLInputElement>(sel)).map((e) => e.disabled);
    return {
      modes: disabled('input[name="mode"]'),
      chips: disabled('.mb-chips:not(.left) button'),
      task: disabled('#mb-task'),
      subject: disabled('#mb-subject'),
    };
  });
}
const LOCKED = { modes: [true, true, true], chips: [true, true, true, true, true], task: [true], subject: [false] };
const FREE = { modes: [false, false, false], chips: [false, false, false, false, false], task: [false], subject: [false] };

/** Picks a mode the way a mouse does: the kit draws the label, the radio is hidden in it. */
const chooseMode = (page: Page, label: string) => page.locator('.velmo-choice', { hasText: label }).click();

/** Presses a control by keyboard: focus it, then Enter. */
async function pressByKeyboard(page: Page, label: string) {
  await page.locator('.mb-controls button', { hasText: label }).focus();
  await page.keyboard.press('Enter');
}

describe('timer controls', () => {
  test('idle, running and paused states follow the lock rules; start, pause and finish by keyboard', async () => {
    const page = await openHome();
    expect(await clock(page)).toBe('25:00');
    expect(await phase(page)).toBe('Deep focus');
    expect(await page.locator('.mb-chips [aria-pressed="true"]').allTextContents()).toEqual(['25m']);
    expect(await controls(page)).toEqual(['Start']);
    expect(await locks(page)).toEqual(FREE);

    await pressByKeyboard(page, 'Start');
    await expect.poll(() => controls(page)).toEqual(['Pause', 'Finish']);
    await expect.poll(() => clock(page)).toBe('24:59');
    expect(await locks(page)).toEqual(LOCKED);
    // focus stays on the main button, so Space pauses
    expect(await focused(page)).toBe('Pause');
    await page.keyboard.press('Space');
    await expect.poll(() => controls(page)).toEqual(['Resume', 'Finish']);
    expect(await locks(page)).toEqual(LOCKED);
    // a locked chip ignores a forced click
    await page.locator('.mb-chips button', { hasText: '45m' }).click({ force: true });
    expect(await page.locator('.mb-chips [aria-pressed="true"]').allTextContents()).toEqual(['25m']);

    await page.locator('.mb-controls button', { hasText: 'Resume' }).focus();
    await page.keyboard.press('Tab');
    expect(await focused(page)).toBe('Finish');
    await page.keyboard.press('Enter');
    await expect.poll(() => controls(page)).toEqual(['Start']);
    expect(await clock(page)).toBe('25:00');
    expect(await locks(page)).toEqual(FREE);

    // the scene's corner button opens focus mode; Escape closes it
    await page.getByRole('button', { name: 'Focus mode' }).press('Enter');
    await page.getByRole('dialog', { name: 'Focus mode' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Focus mode' }).waitFor({ state: 'detached' });
    await page.close();
  });

  test('pomodoro: mode chosen with arrow keys, skip into a break with a tip and back, end by keyboard', async () => {
    const page = await openHome();
    await page.getByRole('radio', { name: 'Focus' }).focus();
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => phase(page)).toBe('Pomodoro \u00b7 round 1');
    expect(await page.getByRole('radio', { name: 'Pomodoro' }).isChecked()).toBe(true);

    await pressByKeyboard(page, 'Start');
    await expect.poll(() => controls(page)).toEqual(['Pause', 'Finish', 'Skip']);
    await pressByKeyboard(page, 'Skip');
    await expect.poll(() => page.locator('.mb-clock.brk').count()).toBe(1);
    expect(BREAK_TIPS).toContain(await phase(page));
    expect(await controls(page)).toEqual(['Pause', 'End', 'Skip']);
    expect(await locks(page)).toEqual(LOCKED);

    await pressByKeyboard(page, 'Skip');
    await expect.poll(() => phase(page)).toBe('Pomodoro \u00b7 round 2');
    await pressByKeyboard(page, 'Finish');
    await expect.poll(() => controls(page)).toEqual(['Start']);
    expect(await phase(page)).toBe('Pomodoro \u00b7 round 2');

    // stopwatch hides the chips and counts up
    await chooseMode(page, 'Stopwatch');
    await expect.poll(() => page.locator('.mb-chips:not(.left)').count()).toBe(0);
    expect(await clock(page)).toBe('00:00');
    await chooseMode(page, 'Focus');
    await page.close();
  });
});

test('a linked task and its subject reach the saved session; the Today panel follows the profile', async () => {
  const page = await openHome({ fakeClock: true });
  const student = await studentOf(page);
  await addTask(server.url, student, 'essay', 'Essay draft', Date.now());
  await page.locator('#mb-task option[value="essay"]').waitFor({ state: 'attached' });

  await page.locator('#mb-subject').fill('Chemistry');
  await page.locator('#mb-task').selectOption('essay');
  expect(await page.locator('#mb-subject').inputValue()).toBe('Essay draft');
  await page.locator('.mb-chips button', { hasText: '15m' }).click();
  await page.getByRole('button', { name: 'Start' }).click();
  await expect.poll(() => controls(page)).toEqual(['Pause', 'Finish']);
  await page.clock.fastForward('15:00');

  // the phase ends by itself, the save lands and the profile listener brings the totals
  await expect.poll(() => page.locator('.mb-widgets').innerText(), { timeout: 15_000 }).toMatch(/TOTAL\s+15m/i);
  expect(await controls(page)).toEqual(['Start']);
  expect(await page.locator('.mb-widgets').innerText()).toMatch(/TODAY\s+15m/i);
  expect(await page.locator('.mb-widgets').innerText()).toMatch(/STREAK\s+🔥 1/i);
  expect(await page.locator('.mb-home-goal .mb-set-row').innerText()).toMatch(/15m \/ 2h 0m/);
  expect(await page.locator('.mb-home-level p').innerText()).toBe('15m to Lv 1');
  await expect.poll(() => page.locator('[aria-labelledby="mb-recent-h"][role="list"]').innerText()).toContain('🏆 Achievement: First steps \u00b7 🔥 1');

  const sessions = await listOwn(server.url, student, 'sessions');
  expect(sessions).toEqual([expect.objectContaining({ seconds: 900, subject: 'Essay draft', mode: 'focus' })]);
  const tasks = await listOwn(server.url, student, 'tasks');
  expect(tasks).toEqual([expect.objectContaining({ id: 'essay', spentSeconds: 900 })]);
  // the subject became a recent-subject chip
  await expect.poll(() => page.getByRole('group', { name: 'Recent subjects' }).innerText()).toContain('Essay draft');
  await page.close({ runBeforeUnload: false });
});

test('Today widgets keep each value on one line and recent activity entries never overlap, at both widths', async () => {
  const page = await openHome({ fakeClock: true });
  const student = await studentOf(page);
  const today = await page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  });
  // 2h 27m today, 105h 40m in all: the longest texts the widgets meet in practice
  await setProfileNumbers(server.url, student, { todaySeconds: 8820, totalSeconds: 380_400, streak: 12 }, { todayKey: today, lastDay: today });
  await expect.poll(() => page.locator('.mb-widgets').innerText()).toMatch(/TODAY\s+2h 27m[\s\S]*TOTAL\s+105h 40m/i);

  // two short runs leave two notices of two lines each in the activity list
  for (let i = 0; i < 2; i++) {
    await page.getByRole('button', { name: 'Start' }).click();
    await page.clock.fastForward('00:10');
    await page.getByRole('button', { name: 'Finish' }).click();
    await expect.poll(() => page.getByRole('list', { name: 'Recent activity' }).getByRole('listitem').count()).toBe(i + 1);
  }

  for (const width of [1200, 700]) {
    await page.setViewportSize({ width, height: 800 });
    const lines = await page.locator('.mb-widgets strong').evaluateAll((els) =>
      els.map((el) => {
        const style = getComputedStyle(el);
        const line = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.3;
        const box = el.getBoundingClientRect();
        const card = el.parentElement!.getBoundingClientRect();
        return { text: el.textContent, lines: Math.round(box.height / line), inside: box.right <= card.right + 0.5 };
      }),
    );
    expect({ width, lines }).toEqual({ width, lines: lines.map((l) => ({ ...l, lines: 1, inside: true })) });

    const boxes = await page.getByRole('list', { name: 'Recent activity' }).getByRole('listitem').evaluateAll((items) =>
      items.map((item) => {
        const r = item.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom };
      }),
    );
    expect(boxes).toHaveLength(2);
    expect(boxes[1]!.top, `width ${width}`).toBeGreaterThanOrEqual(boxes[0]!.bottom);
  }
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.close({ runBeforeUnload: false });
});

test('pomodoro round 4 ends in a 15:00 break in the break colour, with a tip and Skip', async () => {
  const page = await openHome({ fakeClock: true });
  await chooseMode(page, 'Pomodoro');
  await page.locator('.mb-chips button', { hasText: '15m' }).click();
  await page.getByRole('button', { name: 'Start' }).click();
  for (let round = 1; round <= 4; round++) {
    await expect.poll(() => phase(page)).toBe(`Pomodoro \u00b7 round ${round}`);
    await page.clock.fastForward('15:00');
    await page.locator('.mb-clock.brk').waitFor();
    if (round < 4) await pressByKeyboard(page, 'Skip');
  }
  await expect.poll(() => clock(page)).toMatch(/^(15:00|14:5\d)$/);
  expect(BREAK_TIPS).toContain(await phase(page));
  expect(await controls(page)).toEqual(['Pause', 'End', 'Skip']);
  // the break colour is the sky token, not the text colour
  const colours = await page.evaluate(() => {
    const probe = document.createElement('span');
    probe.style.color = 'var(--mb-sky)';
    document.body.appendChild(probe);
    const sky = getComputedStyle(probe).color;
    probe.remove();
    return { clock: getComputedStyle(document.querySelector('.mb-clock')!).color, sky, ink: getComputedStyle(document.body).color };
  });
  expect(colours.clock).toBe(colours.sky);
  expect(colours.clock).not.toBe(colours.ink);
  await pressByKeyboard(page, 'End');
  await expect.poll(() => controls(page)).toEqual(['Start']);
  await chooseMode(page, 'Focus');
  await page.close({ runBeforeUnload: false });
});

describe('look and accessibility', () => {
  const THEMES = ['dark', 'nord'] as const;

  /** Brings an idle timer into the named state. */
  async function show(page: Page, state: string) {
    switch (state) {
      case 'focus':
        await page.getByRole('button', { name: 'Start' }).click();
        await expect.poll(() => clock(page)).not.toMatch(/^(25|15):00$/);
        return;
      case 'break':
        await chooseMode(page, 'Pomodoro');
        await page.getByRole('button', { name: 'Start' }).click();
        await page.getByRole('button', { name: 'Skip' }).click();
        await page.locator('.mb-clock.brk').waitFor();
        return;
      case 'stopwatch':
        await chooseMode(page, 'Stopwatch');
        await page.getByRole('button', { name: 'Start' }).click();
        await expect.poll(() => clock(page)).not.toBe('00:00');
        return;
    }
  }

  test('idle, focus, break and stopwatch: no serious accessibility violation in two themes; screenshots', { timeout: 240_000 }, async () => {
    const page = await openHome();
    for (const state of ['idle', 'focus', 'break', 'stopwatch']) {
      await show(page, state);
      for (const theme of THEMES) {
        await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
        // the screen itself (the sidebar around it is checked with the shell);
        // the stopwatch adds no control of its own, so it only gets pictures
        if (state !== 'stopwatch') {
          const violations = await seriousViolations(page, ['.mb-main']);
          expect({ state, theme, violations }).toEqual({ state, theme, violations: [] });
        }
        // wide: the window as it opens; narrow (idle and break, the two
        // layouts of the clock's controls): the whole page, which scrolls as one
        await page.screenshot({ path: `${SCREENS}/home-${state}-${theme}.png` });
        if (state === 'idle' || state === 'break') {
          await page.setViewportSize({ width: 700, height: 860 });
          await page.screenshot({ path: `${SCREENS}/home-${state}-narrow-${theme}.png`, fullPage: true });
          await page.setViewportSize({ width: 1200, height: 800 });
        }
      }
      // back to an idle focus timer for the next state
      const finish = page.locator('.mb-controls button', { hasText: /Finish|End/ });
      if ((await finish.count()) > 0) await finish.click();
      await expect.poll(() => controls(page)).toEqual(['Start']);
      await chooseMode(page, 'Focus');
    }
    await page.close({ runBeforeUnload: false });
  });
});
