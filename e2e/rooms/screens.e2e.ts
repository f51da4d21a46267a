// The rooms screen as a student sees it, in two themes and two widths:
// pictures for a person to look at, and no serious accessibility problem.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { axeProblems, deskNames, press, screenshot, setTheme, startRoomsRig, type RoomsRig, type Student } from './rig';

let rig: RoomsRig;
let ana: Student;

// The default theme and a second, differently tinted one.
const THEMES = ['dark', 'nord'];
const WIDTHS = [
  ['', { width: 1200, height: 800 }],
  ['-narrow', { width: 700, height: 860 }],
] as const;

function joinCard(page: Page, room: string) {
  return page
    .locator('.mb-room-card', { has: page.getByRole('heading', { name: room, exact: true }) })
    .getByRole('button', { name: 'Join room' });
}

beforeAll(async () => {
  rig = await startRoomsRig();
  ana = await rig.student('Ana Reyes');
  const ben = await rig.student('Benedict Okafor-Whitfield the Third');
  const cara = await rig.student('Cara Lind');
  for (const s of [ben, cara]) await joinCard(s.page, 'Café').click();
  await press(ben.page, 'Start timer');
  await ben.page.getByRole('textbox', { name: 'Message' }).fill('Anyone up for a 50 minute block?');
  await ben.page.keyboard.press('Enter');
  await cara.page.getByRole('textbox', { name: 'Message' }).fill('Me! Starting after this coffee \u2615');
  await cara.page.keyboard.press('Enter');
});

afterAll(async () => {
  await rig?.close();
});

/** Pictures and an accessibility check of the current state in every theme and width. */
async function capture(state: string, prepare?: (page: Page) => Promise<void>) {
  const page = ana.page;
  for (const [suffix, viewport] of WIDTHS) {
    await page.setViewportSize(viewport);
    for (const theme of THEMES) {
      await setTheme(page, theme);
      await prepare?.(page);
      // The picture first: a failing check still leaves it to look at.
      await screenshot(page, `${state}${suffix}`, theme);
      expect(await axeProblems(page), `${state}${suffix} in ${theme}`).toEqual([]);
    }
  }
  await page.setViewportSize(WIDTHS[0][1]);
}

test('lobby with live cards', async () => {
  await expect.poll(() => ana.page.locator('.mb-room-card .velmo-badge').first().innerText()).toBe('1 studying');
  await expect.poll(() => ana.page.locator('.mb-room-card').first().locator('.velmo-avatar').count()).toBe(2);
  await capture('lobby');
});

test('lobby search without a match', async () => {
  await ana.page.getByRole('textbox', { name: 'Find a room' }).fill('chemistry');
  await capture('lobby-nomatch');
  await ana.page.getByRole('button', { name: 'Clear' }).click();
});

test('lobby with a remembered code and a failed join', async () => {
  await ana.page.getByRole('textbox', { name: 'Room name' }).fill('Thesis corner');
  await press(ana.page, 'Create and join');
  await ana.page.locator('.mb-page-head .mb-code').waitFor();
  await capture('room-private');
  await press(ana.page, 'Leave room');
  await ana.page.getByRole('textbox', { name: 'Character 1 of 6' }).focus();
  await ana.page.keyboard.type('ZZZZZZ');
  await press(ana.page, 'Join');
  await ana.page.locator('.mb-error').waitFor();
  await capture('lobby-forms', (page) => page.locator('.mb-error').scrollIntoViewIfNeeded());
});

test('a room with three desks and a chat', async () => {
  await joinCard(ana.page, 'Café').click();
  await expect.poll(() => deskNames(ana.page)).toHaveLength(3);
  await expect.poll(() => ana.page.locator('.mb-msg').count()).toBe(2);
  await capture('room', (page) => page.locator('.mb-main').evaluate((el) => el.scrollTo(0, 0)));
});
