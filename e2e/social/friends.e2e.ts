// The friends screen with several students: adding by username from the
// keyboard on both sides at once, the typed-name answers, the leaderboard's
// periods, order and badges, Refresh, and removal with a confirmation that
// reaches the other student live; pictures and axe-core checks.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { capture, openScreen, press, recordSession, startSocialRig, type SocialRig, type Student } from './rig';

let rig: SocialRig;
let ana: Student, ben: Student, cara: Student, dan: Student;
let anaPage: Page, benPage: Page;

beforeAll(async () => {
  rig = await startSocialRig();
  ana = await rig.student('Ana Reyes');
  ben = await rig.student('Ben Okafor');
  cara = await rig.student('Cara Lind', { app: false });
  dan = await rig.student('Dan Whitfield-Okonkwo', { app: false });
  [anaPage, benPage] = [ana.page!, ben.page!];
  await ana.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: rig.cloud.url });
  await recordSession(ana, 1200);
  await recordSession(ben, 1200);
  await recordSession(cara, 5400, { days: -1 }); // studied yesterday
  await recordSession(dan, 3000, { days: -2 }); // the day before yesterday
  for (const page of [anaPage, benPage]) await openScreen(page, 'Friends', /\/friends\/$/);
});

afterAll(async () => {
  await rig?.close();
});

/** The rows as shown: name, level, streak, time. */
function rows(page: Page) {
  return page.locator('.mb-leaderboard tbody tr').evaluateAll((trs) =>
    trs.map((tr) => {
      const cells = Array.from(tr.querySelectorAll('td'), (td) => (td as HTMLElement).innerText.trim());
      return [tr.querySelector('.name')?.textContent ?? '', cells[2], cells[3], cells[4]];
    }),
  );
}
const names = async (page: Page) => (await rows(page)).map((r) => r[0]);
const field = (page: Page) => page.getByRole('textbox', { name: "Friend's username" });

async function add(page: Page, typed: string) {
  await field(page).fill('');
  await field(page).focus();
  await page.keyboard.type(typed);
  await page.keyboard.press('Enter');
}

/** Whether a session `days` from today falls in this week (Monday to Sunday). */
function inThisWeek(days: number): boolean {
  const monday = (d: Date) => {
    const m = new Date(d.getFullYear(), d.getMonth(), d.getDate());
    m.setDate(m.getDate() - ((m.getDay() + 6) % 7));
    return m.getTime();
  };
  const then = new Date();
  then.setDate(then.getDate() + days);
  return monday(then) === monday(new Date());
}

test('alone, the board holds only the student with the hint; the own username copies with its "@"', async () => {
  // The board fills in after the screen opens.
  await expect.poll(() => rows(anaPage)).toEqual([['Ana Reyes', 'Lv 0', '\u{1F525} 1', '20m']]);
  expect(await anaPage.locator('.mb-me-row .mb-who-name .velmo-badge').innerText()).toBe('you');
  expect(await anaPage.locator('.mb-me-row').getByText(`@${ana.username}`).count()).toBe(1);
  expect(await anaPage.getByText('Add a friend by username to start comparing.').count()).toBe(1);
  expect(await anaPage.locator('.mb-own-username .mb-code').innerText()).toBe(`@${ana.username}`);
  await press(anaPage.locator('.mb-own-username').getByRole('button', { name: 'Copy' }));
  await expect.poll(() => anaPage.evaluate(() => navigator.clipboard.readText())).toBe(`@${ana.username}`);
});

test.each([
  ['own name', () => `@${ana.username.toUpperCase()}`, "That's you."],
  ['an unknown name', () => 'nobody_at_all', 'No student with that username.'],
  ['a path', () => `${ben.username}/friends`, 'No student with that username.'],
])('adding %s shows its answer and keeps the text', async (_, typed, message) => {
  await add(anaPage, typed());
  await expect.poll(() => anaPage.locator('.mb-error').innerText().catch(() => '')).toBe(message);
  expect(await field(anaPage).inputValue()).toBe(typed());
  expect(await names(anaPage)).toEqual(['Ana Reyes']);
});

test.each([
  ['an empty field', ''],
  ['blanks only', '   '],
  ['an "@" alone', ' @ '],
])('with %s there is nothing to add: "Add" is disabled and Enter says nothing', async (_, typed) => {
  await add(anaPage, typed);
  const button = anaPage.getByRole('button', { name: 'Add', exact: true });
  await expect.poll(() => button.isDisabled()).toBe(true);
  expect(await anaPage.locator('.mb-add-friend .mb-error').count()).toBe(0);
  await field(anaPage).fill('x');
  await expect.poll(() => button.isDisabled()).toBe(false);
  await field(anaPage).fill('');
});

test('a friend added by a typed "@Name " with capitals appears on both boards at once', async () => {
  await add(anaPage, `  @${ben.username.toUpperCase()} `);
  await expect.poll(() => field(anaPage).inputValue()).toBe('');
  expect(await anaPage.locator('.mb-error').count()).toBe(0);
  await expect.poll(() => names(anaPage)).toEqual(['Ana Reyes', 'Ben Okafor']);
  // Equal time this week: each student sees the own row first.
  await expect.poll(() => names(benPage)).toEqual(['Ben Okafor', 'Ana Reyes']);
  expect(await benPage.getByText('Add a friend by username to start comparing.').count()).toBe(0);
  // Enter is ignored while an add is on its way, so each waits for the one before.
  for (const friend of [cara, dan]) {
    await add(anaPage, friend.username);
    await expect.poll(() => field(anaPage).inputValue()).toBe('');
  }
  await expect.poll(async () => (await names(anaPage)).length).toBe(4);
});

test('the periods: today counts only today, a week only this week; ranks, medals, levels and streaks follow', async () => {
  const period = (name: string) => anaPage.getByRole('group', { name: 'Period' }).getByRole('button', { name });
  expect(await period('This week').getAttribute('aria-pressed')).toBe('true');

  await press(period('All time'));
  await expect.poll(() => rows(anaPage)).toEqual([
    ['Cara Lind', 'Lv 1', '\u{1F525} 1', '1h 30m'],
    ['Dan Whitfield-Okonkwo', 'Lv 1', '\u{1F525} 0', '50m'],
    ['Ana Reyes', 'Lv 0', '\u{1F525} 1', '20m'],
    ['Ben Okafor', 'Lv 0', '\u{1F525} 1', '20m'],
  ]);
  expect(await anaPage.locator('.mb-leaderboard .mb-rank').allInnerTexts()).toEqual(['\u{1F947}', '\u{1F948}', '\u{1F949}', '4']);

  await press(period('Today'));
  await expect.poll(async () => (await rows(anaPage)).map((r) => r[3])).toEqual(['20m', '20m', '0m', '0m']);
  expect((await names(anaPage)).slice(0, 2)).toEqual(['Ana Reyes', 'Ben Okafor']);
  // no medal for a row without time, even in the first three places
  expect(await anaPage.locator('.mb-leaderboard .mb-rank').allInnerTexts()).toEqual(['\u{1F947}', '\u{1F948}', '3', '4']);

  await press(period('This week'));
  const week = [
    ['Ana Reyes', 1200],
    ['Ben Okafor', 1200],
    ['Cara Lind', inThisWeek(-1) ? 5400 : 0],
    ['Dan Whitfield-Okonkwo', inThisWeek(-2) ? 3000 : 0],
  ] as const;
  const expected = [...week].sort((a, b) => b[1] - a[1]).map(([n]) => n);
  await expect.poll(() => names(anaPage)).toEqual(expected);
});

test('pictures of the board and a failed add, in two themes and widths', async () => {
  const clean = (problems: string[], label: string) => expect(problems, label).toEqual([]);
  await capture(anaPage, 'friends', 'board', clean);
  await add(anaPage, 'no_such_student');
  await anaPage.locator('.mb-error').waitFor();
  await capture(anaPage, 'friends', 'add-error', clean);
});

test("a friend's new time shows after Refresh, not before", async () => {
  const period = anaPage.getByRole('group', { name: 'Period' }).getByRole('button', { name: 'All time' });
  await press(period);
  await recordSession(dan, 6000);
  expect((await rows(anaPage)).find((r) => r[0] === 'Dan Whitfield-Okonkwo')?.[3]).toBe('50m');
  await press(anaPage.getByRole('button', { name: 'Refresh' }));
  await expect.poll(async () => (await names(anaPage))[0]).toBe('Dan Whitfield-Okonkwo');
  expect((await rows(anaPage))[0]).toEqual(['Dan Whitfield-Okonkwo', 'Lv 2', '\u{1F525} 1', '2h 30m']);
});

test('removal asks first, and a removal by the other student takes the row away without a reload', async () => {
  const removeButton = (page: Page, name: string) => page.getByRole('button', { name: `Remove ${name}` });
  expect(await removeButton(anaPage, 'Ana Reyes').count()).toBe(0);
  expect(await removeButton(anaPage, 'Dan Whitfield-Okonkwo').getAttribute('title')).toBe('Remove');

  const asked: string[] = [];
  anaPage.once('dialog', (d) => void (asked.push(d.message()), d.dismiss()));
  await press(removeButton(anaPage, 'Dan Whitfield-Okonkwo'));
  await expect.poll(() => asked).toEqual(['Remove Dan Whitfield-Okonkwo?']);
  expect(await names(anaPage)).toContain('Dan Whitfield-Okonkwo');

  anaPage.once('dialog', (d) => void d.accept());
  await press(removeButton(anaPage, 'Dan Whitfield-Okonkwo'));
  await expect.poll(() => names(anaPage)).not.toContain('Dan Whitfield-Okonkwo');

  benPage.once('dialog', (d) => void d.accept());
  await press(removeButton(benPage, 'Ana Reyes'));
  await expect.poll(() => names(benPage)).toEqual(['Ben Okafor']);
  await expect.poll(() => names(anaPage)).not.toContain('Ben Okafor');
  expect(await names(anaPage)).toContain('Cara Lind');
});
