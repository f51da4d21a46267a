// Planner writes with the browser offline. They wait in the cloud library's
// queue and the list shows them at once, so the planner says, next to each,
// that it is not saved yet; once the browser is back online the queued write
// lands by itself and the note goes.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { axeProblems, inCloud, newStudent, screenshot, setTheme, startRig, THEMES, type Rig, type Student } from './rig';

let rig: Rig;
let me: Student;
let page: Page;

const row = (title: string) => page.locator('.mb-task', { has: page.locator('.mb-task-name', { hasText: new RegExp(`^${title}$`) }) });
const LATE = /^Not saved yet: you seem to be offline\./;

function storedTask(title: string) {
  return inCloud<Record<string, unknown> | null>(
    me,
    `const snap = await F.getDocsFromServer(F.query(F.collection(db, 'users', uid, 'tasks'), F.where('title', '==', arg)));
     return snap.empty ? null : snap.docs[0].data();`,
    title,
  );
}

beforeAll(async () => {
  rig = await startRig();
  me = await newStudent(rig, 'Pia Planner');
  page = me.page;
  await page.getByRole('link', { name: 'Planner' }).click();
  await page.getByRole('heading', { name: 'Planner' }).waitFor();
  for (const title of ['Flashcards', 'Old notes']) {
    await page.getByLabel('Task title').fill(title);
    await page.getByLabel('Task title').press('Enter');
    await row(title).waitFor();
    await page.waitForFunction(() => document.querySelector<HTMLInputElement>('input[aria-label="Task title"]')?.value === '');
  }
});

afterAll(async () => {
  await rig?.close();
});

async function lookAt(state: string): Promise<void> {
  for (const [suffix, size] of [['', { width: 1200, height: 800 }], ['-narrow', { width: 700, height: 860 }]] as const) {
    await page.setViewportSize(size);
    for (const theme of THEMES) {
      await setTheme(page, theme);
      expect(await axeProblems(page), `${state}${suffix} in ${theme}`).toEqual([]);
      await screenshot(page, `planner-${state}${suffix}-${theme}`);
    }
  }
  await setTheme(page, 'dark');
  await page.setViewportSize({ width: 1200, height: 800 });
}

interface OfflineCase {
  what: string;
  /** The action, by keyboard. */
  act(): Promise<void>;
  /** Where the note shows: next to the form, on the row, or above the lists for a task gone from them. */
  note(): ReturnType<Page['locator']>;
  /** What the student sees meanwhile, as it must be. */
  shown(): Promise<void>;
  /** The stored task once the write landed. */
  title: string;
  stored: Record<string, unknown> | null;
}

const CASES: OfflineCase[] = [
  {
    what: 'add',
    act: async () => {
      await page.getByLabel('Task title').focus();
      await page.keyboard.type('Essay outline');
      await page.keyboard.press('Enter');
    },
    note: () => page.locator('.mb-add').getByRole('status'),
    shown: async () => {
      await row('Essay outline').waitFor();
      expect(await page.getByLabel('Task title').inputValue()).toBe('');
      expect(await page.locator('.mb-add').getByRole('status').innerText()).toContain('\u201cEssay outline\u201d will be saved');
    },
    title: 'Essay outline',
    stored: { title: 'Essay outline', done: false },
  },
  {
    what: 'done',
    act: () => row('Flashcards').getByRole('checkbox').press('Space'),
    note: () => row('Flashcards').getByRole('status'),
    shown: async () => expect(await row('Flashcards').getByRole('checkbox').isChecked()).toBe(true),
    title: 'Flashcards',
    stored: { title: 'Flashcards', done: true },
  },
  {
    what: 'delete',
    act: () => row('Old notes').getByRole('button', { name: 'Delete task' }).press('Enter'),
    note: () => page.locator('.mb-planner > .velmo-stack').getByRole('status').filter({ hasText: LATE }),
    shown: async () => expect(await row('Old notes').count()).toBe(0),
    title: 'Old notes',
    stored: null,
  },
];

test.each(CASES)('offline, $what says "not saved yet" next to it, and is saved once back online', async (c) => {
  try {
    await page.context().setOffline(true);
    await c.act();
    await expect.poll(() => c.note().innerText(), { timeout: 30_000 }).toMatch(LATE);
    await c.shown();
    await lookAt(`offline-${c.what}`);
  } finally {
    await page.context().setOffline(false);
  }
  await expect.poll(() => c.note().count(), { timeout: 30_000 }).toBe(0);
  const stored = await storedTask(c.title);
  if (c.stored === null) expect(stored).toBeNull();
  else expect(stored).toMatchObject(c.stored);
});
