// The planner as a student uses it, by keyboard, with a second page of the
// same student and a second device (a plain SDK page) changing the same tasks.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { axeProblems, browserDay, inCloud, newStudent, screenshot, setTheme, startRig, THEMES, type Rig, type Student } from './rig';
import { recordProblems } from '../support/console';

let rig: Rig;
let me: Student;
let page: Page;
let other: Page;
const errors: string[] = [];
let today = '';
let yesterday = '';
let tomorrow = '';
let inThree = '';

const todo = (p: Page) => p.locator('section', { has: p.getByRole('heading', { name: /^To do/ }) });
const donePanel = (p: Page) => p.locator('section', { has: p.getByRole('heading', { name: /^Done/ }) });
const titles = (panel: Locator) => panel.locator('.mb-task .mb-task-name').allTextContents();
const row = (p: Page, title: string) => p.locator('.mb-task', { has: p.locator('.mb-task-name', { hasText: new RegExp(`^${title}$`) }) });

function watchErrors(p: Page) {
  recordProblems(p, errors, ['error']);
}

async function openPlanner(p: Page) {
  await p.getByRole('link', { name: 'Planner' }).click();
  await p.getByRole('heading', { name: 'Planner' }).waitFor();
}

/** Fills the add form by keyboard and submits it with Enter in the title field. */
async function addTask(title: string, estimate = '', due = '') {
  if (estimate) {
    await page.getByLabel('Estimated minutes').focus();
    await page.keyboard.type(estimate);
  }
  if (due) {
    await page.getByLabel('Date', { exact: true }).focus();
    await page.keyboard.type(due);
  }
  await page.getByLabel('Task title').focus();
  await page.keyboard.type(title);
  await page.keyboard.press('Enter');
  await row(page, title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).waitFor();
  // The form empties once the cloud has the task.
  await expect.poll(() => page.getByLabel('Task title').inputValue()).toBe('');
}

/** Renames a task in place: Enter on the title opens the kit's field, Enter keeps it. */
async function renameByKeyboard(p: Page, from: string, to: string) {
  await row(p, from).locator('.mb-task-name').focus();
  await p.keyboard.press('Enter');
  const field = p.getByRole('textbox', { name: 'Edit text' });
  await field.waitFor();
  await p.keyboard.press('Control+A');
  await p.keyboard.type(to);
  await p.keyboard.press('Enter');
}

function storedTask(title: string) {
  return inCloud<Record<string, unknown> | null>(
    me,
    `const snap = await F.getDocs(F.query(F.collection(db, 'users', uid, 'tasks'), F.where('title', '==', arg)));
     return snap.empty ? null : snap.docs[0].data();`,
    title,
  );
}

beforeAll(async () => {
  rig = await startRig();
  me = await newStudent(rig, 'Pia Planner');
  page = me.page;
  watchErrors(page);
  [today, yesterday, tomorrow, inThree] = await Promise.all([0, -1, 1, 3].map((n) => browserDay(page, n)));
  // A task made on another device, due yesterday (the form only offers today or later).
  await inCloud(me, `await F.addDoc(F.collection(db, 'users', uid, 'tasks'), arg);`, {
    title: 'Overdue reading', done: false, spentSeconds: 0, estMin: 0, due: yesterday, createdAt: Date.now() - 60_000,
  });
  await openPlanner(page);
  other = await rig.browser.context.newPage();
  watchErrors(other);
  await other.goto(`${rig.server.url}/planner/`);
  await row(other, 'Overdue reading').waitFor();
});

afterAll(async () => {
  await rig?.close();
});

test('tasks added by keyboard, in both orders, with their due badges and estimates', async () => {
  await addTask('Undated notes');
  await addTask('Essay draft', '30', inThree);
  await addTask('Flashcards', '', tomorrow);
  await addTask('Lab report', '45', inThree);
  await addTask('Revise today', '', today);
  expect(await page.getByLabel('Task title').inputValue()).toBe('');
  expect(await page.getByLabel('Date', { exact: true }).inputValue()).toBe('');
  expect(await page.getByLabel('Estimated minutes').inputValue()).toBe('');

  expect(await titles(todo(page))).toEqual(['Revise today', 'Lab report', 'Flashcards', 'Essay draft', 'Undated notes', 'Overdue reading']);
  expect(await page.getByRole('heading', { name: 'To do (6)' }).count()).toBe(1);

  await page.getByRole('button', { name: 'Due date' }).focus();
  await page.keyboard.press('Space');
  expect(await page.getByRole('button', { name: 'Due date' }).getAttribute('aria-pressed')).toBe('true');
  // earlier dates first, equal dates newest first, undated last
  expect(await titles(todo(page))).toEqual(['Overdue reading', 'Revise today', 'Flashcards', 'Lab report', 'Essay draft', 'Undated notes']);

  const meta = (title: string) => row(page, title).locator('.mb-task-meta').textContent();
  expect(await meta('Overdue reading')).toBe(`0m studied overdue ${yesterday}`);
  expect(await row(page, 'Overdue reading').locator('.velmo-badge-error').count()).toBe(1);
  expect(await meta('Revise today')).toBe('0m studied due today ');
  expect(await row(page, 'Revise today').locator('.velmo-badge-warning').count()).toBe(1);
  expect(await meta('Flashcards')).toBe(`0m studied due ${tomorrow}`);
  expect(await meta('Essay draft')).toBe(`0m studied · est. 30m due ${inThree}`);
  expect(await meta('Undated notes')).toBe('0m studied ');
  expect(await storedTask('Undated notes')).toMatchObject({ estMin: 0, due: '', done: false, spentSeconds: 0 });
  expect(await storedTask('Essay draft')).toMatchObject({ estMin: 30, due: inThree });

  // A due date typed before today is refused with a message; nothing is added.
  await page.getByLabel('Date', { exact: true }).focus();
  await page.keyboard.type(yesterday);
  await page.getByLabel('Task title').focus();
  await page.keyboard.type('Too late');
  await page.keyboard.press('Enter');
  await page.getByRole('alert').waitFor();
  expect(await page.getByRole('alert').textContent()).toBe('Pick today or a later day as the due date.');
  expect(await row(page, 'Too late').count()).toBe(0);
  await page.getByLabel('Date', { exact: true }).fill('');
  await page.getByLabel('Task title').fill('');

  // the other page of the same student has the same list
  await expect.poll(() => titles(todo(other))).toEqual(['Revise today', 'Lab report', 'Flashcards', 'Essay draft', 'Undated notes', 'Overdue reading']);
});

test('renaming in place: blanks and the same text change nothing, 100 characters store 80, markup stays text', async () => {
  await renameByKeyboard(page, 'Flashcards', 'Flashcards, chapter 4');
  await row(page, 'Flashcards, chapter 4').waitFor();
  await row(other, 'Flashcards, chapter 4').waitFor();
  expect(await storedTask('Flashcards, chapter 4')).toMatchObject({ due: tomorrow });

  await renameByKeyboard(page, 'Essay draft', '    ');
  await renameByKeyboard(page, 'Lab report', 'Lab report');
  expect(await row(page, 'Essay draft').count()).toBe(1);
  expect(await row(page, 'Lab report').count()).toBe(1);
  expect(await storedTask('Essay draft')).not.toBeNull();

  const long = 'Organic chemistry: '.padEnd(100, 'x');
  await renameByKeyboard(page, 'Lab report', long);
  await row(page, long.slice(0, 80)).waitFor();
  expect(await storedTask(long.slice(0, 80))).toMatchObject({ estMin: 45 });

  const markup = '<img src=x onerror="document.title=1">';
  await addTask(markup);
  await expect.poll(() => other.locator('.mb-task-name', { hasText: markup }).count()).toBe(1);
  expect(await page.locator('.mb-task img').count()).toBe(0);
  expect(await page.title()).not.toBe('1');
});

test('ticking off, searching and deleting by keyboard, seen live on the second page', async () => {
  await page.getByRole('checkbox', { name: 'Mark Essay draft done' }).focus();
  await page.keyboard.press('Space');
  await donePanel(page).locator('.mb-task.done', { hasText: 'Essay draft' }).waitFor();
  expect(await row(page, 'Essay draft').locator('.velmo-badge').count()).toBe(0);
  expect(await row(page, 'Essay draft').getByRole('button', { name: 'Study this' }).count()).toBe(0);
  expect(await row(page, 'Essay draft').locator('.mb-task-name').evaluate((el) => getComputedStyle(el).textDecorationLine)).toBe('line-through');
  await expect.poll(() => titles(donePanel(other))).toEqual(['Essay draft']);
  expect(await other.getByRole('heading', { name: 'Done (1)' }).count()).toBe(1);

  await page.getByLabel('Search tasks').focus();
  await page.keyboard.type('  ESSAY ');
  await todo(page).getByText('No open task matches your search.').waitFor();
  expect(await titles(donePanel(page))).toEqual(['Essay draft']);
  await page.getByRole('button', { name: 'Clear' }).focus();
  await page.keyboard.press('Enter');
  expect(await page.getByLabel('Search tasks').inputValue()).toBe('');
  expect((await titles(todo(page))).length).toBeGreaterThan(3);

  await row(page, 'Undated notes').getByRole('button', { name: 'Delete task' }).focus();
  await page.keyboard.press('Enter');
  await expect.poll(() => row(page, 'Undated notes').count()).toBe(0);
  await expect.poll(() => row(other, 'Undated notes').count()).toBe(0);
  expect(await storedTask('Undated notes')).toBeNull();

  // unticking brings it back to the open list
  await page.getByRole('checkbox', { name: 'Mark Essay draft done' }).focus();
  await page.keyboard.press('Space');
  await expect.poll(() => titles(donePanel(page))).toEqual([]);
  await donePanel(page).getByText('Finished tasks show up here.').waitFor();
});

test('a blank title is refused with a word, and a deleted task comes back as it was with Undo', async () => {
  // blanks only: nothing added, and the form says why
  await page.getByLabel('Task title').focus();
  await page.keyboard.type('   ');
  await page.keyboard.press('Enter');
  await page.getByText('Type what you need to study first.').waitFor();
  expect(await page.getByLabel('Task title').getAttribute('aria-invalid')).toBe('true');
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('F');
  expect(await page.getByText('Type what you need to study first.').count()).toBe(0);
  await page.keyboard.press('Backspace');

  await addTask('Flashcards', '30', tomorrow);
  const find = () =>
    inCloud<{ id: string; data: Record<string, unknown> } | null>(
      me,
      `const snap = await F.getDocs(F.query(F.collection(db, 'users', uid, 'tasks'), F.where('title', '==', arg)));
       return snap.empty ? null : { id: snap.docs[0].id, data: snap.docs[0].data() };`,
      'Flashcards',
    );
  const before = await find();
  expect(before).not.toBeNull();
  const order = await titles(todo(page));

  await row(page, 'Flashcards').getByRole('button', { name: 'Delete task' }).focus();
  await page.keyboard.press('Enter');
  await expect.poll(() => row(page, 'Flashcards').count()).toBe(0);
  await expect.poll(find).toBeNull();
  await page.getByRole('status').filter({ hasText: 'Deleted “Flashcards”.' }).waitFor();
  // the focus went to Undo, so the keyboard gets the task back at once
  expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Undo');
  await page.keyboard.press('Enter');
  await row(page, 'Flashcards').waitFor();
  expect(await find()).toEqual(before);
  expect(await titles(todo(page))).toEqual(order);
  expect(await row(page, 'Flashcards').locator('.mb-task-meta').innerText()).toMatch(/est\. 30m/);
  expect(await page.getByText('Deleted “Flashcards”.').count()).toBe(0);
  await expect.poll(() => row(other, 'Flashcards').count()).toBe(1);
});

test('a task deleted on another device while its title is being edited leaves no error behind', async () => {
  await row(page, 'Revise today').locator('.mb-task-name').focus();
  await page.keyboard.press('Enter');
  await page.getByRole('textbox', { name: 'Edit text' }).waitFor();
  await page.keyboard.type(' again');
  await inCloud(
    me,
    `const snap = await F.getDocs(F.query(F.collection(db, 'users', uid, 'tasks'), F.where('title', '==', 'Revise today')));
     await F.deleteDoc(snap.docs[0].ref);`,
  );
  await expect.poll(() => row(page, 'Revise today').count()).toBe(0);
  await page.keyboard.press('Enter');
  await page.getByRole('link', { name: 'Stats' }).click();
  await openPlanner(page);
  expect(await row(page, 'Revise today( again)?').count()).toBe(0);
  expect(await storedTask('Revise today again')).toBeNull();
  expect(errors).toEqual([]);
});

test('"Study this" links the task to the timer; a saved 25-minute session shows on the row', async () => {
  const timerPage = await rig.browser.context.newPage();
  watchErrors(timerPage);
  await timerPage.clock.install();
  await timerPage.goto(`${rig.server.url}/planner/`);
  await row(timerPage, 'Flashcards, chapter 4').getByRole('button', { name: 'Study this' }).focus();
  await timerPage.keyboard.press('Enter');
  await timerPage.waitForURL(`${rig.server.url}/`);
  await timerPage.getByRole('button', { name: 'Start' }).click();
  // jump most of the way, then let the last seconds tick by so the phase ends as it would
  await timerPage.clock.fastForward('24:50');
  await timerPage.clock.runFor('00:15');
  await expect
    .poll(() => inCloud<number[]>(me, `return (await F.getDocs(F.collection(db, 'users', uid, 'sessions'))).docs.map((d) => d.data().seconds);`), {
      timeout: 90_000,
    })
    .toEqual([1500]);
  await expect.poll(() => storedTask('Flashcards, chapter 4').then((t) => t?.spentSeconds), { timeout: 90_000 }).toBe(1500);
  await openPlanner(timerPage);
  // the page's clock ran 25 minutes ahead: near midnight it is already tomorrow there
  const pageDay = await timerPage.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  });
  const due = pageDay === tomorrow ? 'due today ' : `due ${tomorrow}`;
  await expect.poll(() => row(timerPage, 'Flashcards, chapter 4').locator('.mb-task-meta').textContent(), { timeout: 30_000 }).toBe(
    `25m studied ${due}`,
  );
  await timerPage.close({ runBeforeUnload: false });
}, 240_000);

test('no serious accessibility problem; pictures at desktop and narrow widths', async () => {
  for (const theme of THEMES) {
    await page.setViewportSize({ width: 1200, height: 800 });
    await setTheme(page, theme);
    expect(await axeProblems(page)).toEqual([]);
    await screenshot(page, `planner-tasks-${theme}`);
    await page.setViewportSize({ width: 700, height: 860 });
    expect(await axeProblems(page)).toEqual([]);
    await screenshot(page, `planner-narrow-${theme}`);
  }
  await page.setViewportSize({ width: 1200, height: 800 });
  await setTheme(page, 'dark');
  expect(errors).toEqual([]);
});
