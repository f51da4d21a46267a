// The challenges screen with several students on their own devices: create
// and join by code from the keyboard, a finished focus phase reaching the
// other student's board live, the race winner, days left and ended
// challenges, leaving, rejoining and deleting; pictures and axe-core checks.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { capture, inCloud, openScreen, press, recordSession, startSocialRig, type SocialRig, type Student } from './rig';

let rig: SocialRig;
let ana: Student, ben: Student, cara: Student;
let anaPage: Page, benPage: Page;
let raceCode = '';

const HOUR = 3_600_000;

beforeAll(async () => {
  rig = await startSocialRig();
  // One after the other: two cores sign in more reliably than in parallel.
  ana = await rig.student('Ana Reyes', { clock: true, stored: { 'mb.cfg': JSON.stringify({ focusMin: 1 }) } });
  ben = await rig.student('Ben Okafor');
  cara = await rig.student('Cara Lind', { app: false });
  [anaPage, benPage] = [ana.page!, ben.page!];
  await ben.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: rig.cloud.url });
  for (const page of [anaPage, benPage]) await openScreen(page, 'Challenges', /\/challenges\/$/);
});

afterAll(async () => {
  await rig?.close();
});

const card = (page: Page, title: string) =>
  page.locator('.mb-challenge', { has: page.getByRole('heading', { name: new RegExp(`${title}$`) }) });
const boardNames = (page: Page, title: string) => card(page, title).locator('.mb-board .name').allInnerTexts();
const boardValues = (page: Page, title: string) => card(page, title).locator('.mb-board-value').allInnerTexts();
const tab = (page: Page, name: RegExp) => page.getByRole('tab', { name });

test('Ana creates a race from the keyboard and Ben joins it with its code; both boards list both', async () => {
  expect(await anaPage.locator('.mb-empty').innerText()).toBe('No challenges yet. Create one and send the code to a friend.');
  await press(tab(anaPage, /Mine \(0\)/), 'ArrowRight');
  expect(await tab(anaPage, /Create/).getAttribute('aria-selected')).toBe('true');

  await press(anaPage.getByRole('radio', { name: /Time Goal/ }), 'ArrowDown');
  expect(await anaPage.getByRole('radio', { name: /Speed Race/ }).isChecked()).toBe(true);
  const create = anaPage.getByRole('button', { name: 'Create challenge' });
  expect(await create.isDisabled()).toBe(true);
  await anaPage.getByRole('spinbutton', { name: 'Goal in hours' }).fill('0');
  await anaPage.getByRole('spinbutton', { name: 'Days' }).fill('3');
  const name = anaPage.getByRole('textbox', { name: 'Challenge name' });
  await name.focus();
  await anaPage.keyboard.type('  Finals sprint ');
  await anaPage.keyboard.press('Enter');

  await tab(anaPage, /Mine \(1\)/).waitFor();
  const race = card(anaPage, 'Finals sprint');
  expect(await race.locator('.velmo-card-description').innerText()).toBe('Speed Race \u00b7 1h 0m \u00b7 3d left');
  expect(await race.locator('.velmo-badge').innerText()).toBe('Live');
  raceCode = await race.locator('.mb-code').innerText();
  expect(raceCode).toMatch(/^[A-HJ-NP-Z2-9]{6}$/);
  expect(await race.getByRole('button', { name: 'Delete' }).count()).toBe(1);
  expect(await race.getByRole('button', { name: 'Leave' }).count()).toBe(0);

  await press(tab(benPage, /Mine/), 'ArrowLeft');
  expect(await tab(benPage, /Join/).getAttribute('aria-selected')).toBe('true');
  const join = benPage.getByRole('button', { name: 'Join challenge' });
  await benPage.getByRole('textbox', { name: 'Character 1 of 6' }).focus();
  await benPage.keyboard.type(raceCode.slice(0, 5).toLowerCase());
  expect(await join.isDisabled()).toBe(true);
  await benPage.keyboard.type(raceCode.slice(5).toLowerCase());
  await press(join);

  await expect.poll(() => boardNames(benPage, 'Finals sprint')).toHaveLength(2);
  expect(await card(benPage, 'Finals sprint').getByRole('button', { name: 'Leave' }).count()).toBe(1);
  expect(await card(benPage, 'Finals sprint').locator('.mb-row.me .name').innerText()).toBe('Ben Okafor');
  await expect.poll(() => boardNames(anaPage, 'Finals sprint')).toHaveLength(2);
});

test('the name field tells its limits, a one-day streak says "1 day", and a board of zeros has no medals', async () => {
  await press(tab(anaPage, /Mine/), 'ArrowRight');
  await press(anaPage.getByRole('radio', { name: /Streak Challenge/ }), 'Space');
  const name = anaPage.getByRole('textbox', { name: 'Challenge name' });
  const create = anaPage.getByRole('button', { name: 'Create challenge' });
  const note = anaPage.locator('.mb-name-note');
  expect(await note.innerText()).toBe('2 to 40 characters.');
  expect(await name.getAttribute('aria-describedby')).toContain(await note.getAttribute('id'));
  await name.focus();
  await anaPage.keyboard.type(' A ');
  await expect.poll(() => create.isDisabled()).toBe(true);
  // a pasted name longer than the limit is cut, and the form says so
  await anaPage.keyboard.press('Control+A');
  await anaPage.keyboard.insertText('One day of deep work for the whole study group, no excuses');
  await expect.poll(() => name.inputValue()).toBe('One day of deep work for the whole study');
  await expect.poll(() => note.innerText()).toBe('That is the limit: a name holds at most 40 characters.');
  await anaPage.keyboard.press('Backspace');
  await expect.poll(() => note.innerText()).toBe('2 to 40 characters.');
  await anaPage.getByRole('spinbutton', { name: 'Days' }).fill('1');
  await press(create);

  await tab(anaPage, /Mine \(2\)/).waitFor();
  const streak = card(anaPage, 'One day of deep work for the whole stud');
  await expect.poll(() => streak.locator('.velmo-card-description').innerText()).toBe('Streak Challenge \u00b7 1 day \u00b7 1d left');
  await expect.poll(() => streak.locator('.mb-rank').allInnerTexts()).toEqual(['1']);
  anaPage.once('dialog', (d) => void d.accept());
  await press(streak.getByRole('button', { name: 'Delete' }));
  await expect.poll(() => tab(anaPage, /Mine \(1\)/).count()).toBe(1);

  // the Join tab says what to type
  await press(tab(anaPage, /Mine/), 'ArrowLeft');
  const joinPanel = anaPage.getByRole('region', { name: 'Join a challenge' });
  await joinPanel.getByText('Type the six-character code a friend sent you.', { exact: false }).waitFor();
  expect(await anaPage.getByRole('form', { name: 'Join a challenge' }).count()).toBe(1);
  await tab(anaPage, /Mine/).click();
  await anaPage.locator('.mb-challenge').first().waitFor();
});

test("a focus phase that ends on Ana's timer reaches Ben's board without a reload", async () => {
  await openScreen(anaPage, 'Timer', /\/$/);
  await anaPage.getByRole('button', { name: 'Start' }).first().click();
  await ana.context.clock.fastForward('01:01');
  await anaPage.getByText(/\+1m saved/).first().waitFor({ timeout: 15_000 });
  await expect.poll(() => boardValues(benPage, 'Finals sprint')).toEqual(['1m', '0m']);
  expect(await boardNames(benPage, 'Finals sprint')).toEqual(['Ana Reyes', 'Ben Okafor']);
  await openScreen(anaPage, 'Challenges', /\/challenges\/$/);
  expect(await card(anaPage, 'Finals sprint').locator('.mb-row.me .name').innerText()).toBe('Ana Reyes');
});

test('the race names its winner only once the leader reaches the goal', async () => {
  await recordSession(ben, 1800);
  await expect.poll(() => boardValues(anaPage, 'Finals sprint')).toEqual(['30m', '1m']);
  expect(await card(anaPage, 'Finals sprint').locator('.mb-winner').count()).toBe(0);
  await recordSession(ben, 1800);
  for (const page of [anaPage, benPage]) {
    await expect.poll(() => card(page, 'Finals sprint').locator('.mb-winner').innerText().catch(() => '')).toBe(
      '\u{1F3C1} Ben Okafor reached the goal first!',
    );
  }
  const bars = await card(anaPage, 'Finals sprint').locator('.mb-bar > div').evaluateAll((els) => els.map((e) => (e as HTMLElement).style.width));
  expect(bars[0]).toBe('100%');
  expect(parseFloat(bars[1]!)).toBeCloseTo((60 / 3600) * 100, 5);
  expect(await card(anaPage, 'Finals sprint').locator('.mb-rank').allInnerTexts()).toEqual(['\u{1F947}', '\u{1F948}']);
});

test('days left round up, an ended challenge says so, and a challenge whose creator has gone still shows', async () => {
  const now = Date.now();
  const seeded = await inCloud<string[]>(
    cara,
    `const ids = [];
     ids.push(await mb.createChallenge(me, 'ranking', 'Chem marathon', 5, 3, { db, now: () => arg.now - 36 * arg.hour }));
     ids.push(await mb.createChallenge(me, 'goal', 'Last week', 2, 1, { db, now: () => arg.now - 50 * arg.hour }));
     ids.push(await mb.createChallenge(me, 'streak', 'Ten a day', 1, 30, { db, now: () => arg.now - arg.hour }));
     const codes = [];
     for (const id of ids) codes.push((await F.getDoc(F.doc(db, 'challenges', id))).data().code);
     return codes;`,
    { now, hour: HOUR },
  );
  for (const code of seeded) await inCloud(ben, 'return mb.joinChallenge(me, arg, { db });', code);
  await inCloud(ana, 'return mb.joinChallenge(me, arg, { db });', seeded[0]);
  await recordSession(cara, 5400);
  await recordSession(ana, 2400);
  await expect.poll(() => tab(benPage, /Mine/).innerText()).toContain('Mine (4)');

  // Newest first: the race, the streak, the ranking, then the ended goal.
  expect(await benPage.locator('.mb-challenge .velmo-card-title').allInnerTexts()).toEqual([
    '\u{1F3C1} Finals sprint',
    '\u{1F525} Ten a day',
    '\u{1F3C6} Chem marathon',
    '\u{1F3AF} Last week',
  ]);
  const ranking = card(benPage, 'Chem marathon');
  expect(await ranking.locator('.velmo-card-description').innerText()).toBe('Ranking Battle \u00b7 2d left');
  const ended = card(benPage, 'Last week');
  expect(await ended.locator('.velmo-card-description').innerText()).toBe('Time Goal \u00b7 2h 0m \u00b7 ended');
  expect(await ended.locator('.velmo-badge').innerText()).toBe('Ended');
  await expect.poll(() => boardValues(benPage, 'Ten a day')).toEqual(['\u{1F525} 1d', '\u{1F525} 0d']);
  await expect.poll(() => boardValues(benPage, 'Chem marathon')).toEqual(['1h 30m', '40m', '0m']);

  // The creator's profile and username go; the boards and buttons stay as they were.
  await inCloud(cara, `await F.deleteDoc(F.doc(db, 'usernames', me.username)); await F.deleteDoc(F.doc(db, 'users', me.uid));`);
  await benPage.reload();
  await card(benPage, 'Chem marathon').waitFor();
  // The board arrives after its card.
  await expect.poll(() => boardNames(benPage, 'Chem marathon')).toEqual(['Cara Lind', 'Ana Reyes', 'Ben Okafor']);
  expect(await card(benPage, 'Chem marathon').getByRole('button', { name: 'Leave' }).count()).toBe(1);
});

test('pictures: several boards, the create form and a failed join, in two themes and widths', async () => {
  const clean = (problems: string[], label: string) => expect(problems, label).toEqual([]);
  await benPage.locator('.mb-challenge').nth(3).locator('.mb-row').first().waitFor();
  await capture(benPage, 'challenges', 'mine', clean);
  await press(tab(benPage, /Mine/), 'ArrowRight');
  await capture(benPage, 'challenges', 'create', clean);
  await press(tab(benPage, /Create/), 'ArrowRight');
  await benPage.getByRole('textbox', { name: 'Character 1 of 6' }).focus();
  await benPage.keyboard.type('ZZZZZZ');
  await press(benPage.getByRole('button', { name: 'Join challenge' }));
  expect(await benPage.locator('.mb-error').innerText()).toBe('No challenge with that code.');
  await capture(benPage, 'challenges', 'join-error', clean);
  // Another tab clears the error.
  await press(tab(benPage, /Join/), 'ArrowRight');
  await press(tab(benPage, /Mine/), 'ArrowLeft');
  expect(await benPage.locator('.mb-error').count()).toBe(0);
  await press(tab(benPage, /Join/), 'ArrowRight');
});

test('copy the code, leave and rejoin from zero, and delete for everyone after a confirmation', async () => {
  const race = card(benPage, 'Finals sprint');
  await press(race.getByRole('button', { name: 'Copy code' }));
  await expect.poll(() => benPage.evaluate(() => navigator.clipboard.readText())).toBe(raceCode);

  await press(race.getByRole('button', { name: 'Leave' }));
  await expect.poll(() => tab(benPage, /Mine/).innerText()).toContain('Mine (3)');
  // Ben stays on Ana's board with the time he had.
  expect(await boardValues(anaPage, 'Finals sprint')).toEqual(['1h 0m', '41m']);

  await press(tab(benPage, /Mine/), 'ArrowLeft');
  await benPage.getByRole('textbox', { name: 'Character 1 of 6' }).focus();
  await benPage.keyboard.type(raceCode);
  await press(benPage.getByRole('button', { name: 'Join challenge' }));
  await expect.poll(() => boardValues(anaPage, 'Finals sprint')).toEqual(['41m', '0m']);
  expect(await card(anaPage, 'Finals sprint').locator('.mb-winner').count()).toBe(0);
  await card(benPage, 'Finals sprint').waitFor();

  const asked: string[] = [];
  anaPage.once('dialog', (d) => void (asked.push(d.message()), d.dismiss()));
  await press(card(anaPage, 'Finals sprint').getByRole('button', { name: 'Delete' }));
  await expect.poll(() => asked).toEqual(['Delete this challenge for everyone?']);
  expect(await card(anaPage, 'Finals sprint').count()).toBe(1);

  anaPage.once('dialog', (d) => void d.accept());
  await press(card(anaPage, 'Finals sprint').getByRole('button', { name: 'Delete' }));
  await expect.poll(() => card(anaPage, 'Finals sprint').count()).toBe(0);
  await expect.poll(() => card(benPage, 'Finals sprint').count()).toBe(0);
  expect(await tab(benPage, /Mine/).innerText()).toContain('Mine (3)');
});
