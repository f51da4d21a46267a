// Challenge and friend writes with the browser offline: each is refused at
// once (never left queued to land later) and said next to its action in
// plain words; the typed input or the card stays, the button works again,
// and the same action succeeds once the browser is back online.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { capture, inCloud, openScreen, press, startSocialRig, type SocialRig, type Student } from './rig';

let rig: SocialRig;
let ana: Student, ben: Student;
let page: Page;
/** The code of Ben's challenge, which Ana joins. */
let benCode = '';

beforeAll(async () => {
  rig = await startSocialRig();
  ana = await rig.student('Ana Reyes');
  ben = await rig.student('Ben Okafor', { app: false });
  page = ana.page!;
  const id = await inCloud<string>(ben, "return mb.createChallenge(me, 'goal', 'Ben goal', 10, 7, { db });");
  benCode = (await inCloud<{ code: string }>(ben, 'const s = await F.getDoc(F.doc(db, "challenges", arg)); return s.data();', id)).code;
  // Deleting, leaving and removing ask first; the tests say yes.
  page.on('dialog', (d) => void d.accept());
});

afterAll(async () => {
  await rig?.close();
});

const tab = (name: RegExp) => page.getByRole('tab', { name });
const card = (title: string) => page.locator('.mb-challenge', { has: page.getByRole('heading', { name: new RegExp(`${title}$`) }) });
const challengeName = () => page.getByRole('textbox', { name: 'Challenge name' });
const friendField = () => page.getByRole('textbox', { name: "Friend's username" });
const codeBoxes = () => page.getByRole('textbox', { name: /^Character \d of 6$/ });
const typedCode = async () => (await Promise.all((await codeBoxes().all()).map((box) => box.inputValue()))).join('');
const leaderboardNames = () => page.locator('.mb-leaderboard .name').allInnerTexts();

interface OfflineCase {
  what: string;
  screen: 'challenges' | 'friends';
  /** Where the action is, with the network still on. */
  prepare(): Promise<void>;
  /** The action, by keyboard. */
  act(): Promise<void>;
  error: string;
  /** What stays after the failure (the typed text, or the card or row acted on), and what it must be. */
  kept(): Promise<unknown>;
  expected(): unknown;
  button: string;
  /** The same action again, by keyboard, on what was kept (the action itself when nothing was typed). */
  retry?(): Promise<void>;
  /** Waits for the success the student sees. */
  succeeded(): Promise<void>;
}

const CASES: OfflineCase[] = [
  {
    what: 'create-challenge',
    screen: 'challenges',
    prepare: async () => {
      await openScreen(page, 'Challenges', /\/challenges\/$/);
      await press(tab(/Create/), 'Enter');
    },
    act: async () => {
      await challengeName().focus();
      await page.keyboard.type('Finals sprint');
      await page.keyboard.press('Enter');
    },
    error: 'Could not create the challenge. Check your connection and try again.',
    kept: () => challengeName().inputValue(),
    expected: () => 'Finals sprint',
    button: 'Create challenge',
    retry: async () => {
      await challengeName().focus();
      await page.keyboard.press('Enter');
    },
    succeeded: async () => {
      await card('Finals sprint').waitFor();
      expect(await tab(/Mine/).getAttribute('aria-selected')).toBe('true');
    },
  },
  {
    what: 'join-challenge',
    screen: 'challenges',
    prepare: async () => {
      await press(tab(/Join/), 'Enter');
    },
    act: async () => {
      await codeBoxes().first().focus();
      await page.keyboard.type(benCode);
      await press(page.getByRole('button', { name: 'Join challenge' }));
    },
    error: 'Could not join the challenge. Check your connection and try again.',
    kept: typedCode,
    expected: () => benCode,
    button: 'Join challenge',
    retry: () => press(page.getByRole('button', { name: 'Join challenge' })),
    succeeded: async () => {
      await card('Ben goal').waitFor();
    },
  },
  {
    what: 'leave-challenge',
    screen: 'challenges',
    prepare: async () => {
      await card('Ben goal').waitFor();
    },
    act: () => press(card('Ben goal').getByRole('button', { name: 'Leave' })),
    error: 'Could not leave the challenge. Check your connection and try again.',
    kept: () => card('Ben goal').count(),
    expected: () => 1,
    button: 'Leave',
    succeeded: async () => {
      await expect.poll(() => card('Ben goal').count()).toBe(0);
    },
  },
  {
    what: 'delete-challenge',
    screen: 'challenges',
    prepare: async () => {
      await card('Finals sprint').waitFor();
    },
    act: () => press(card('Finals sprint').getByRole('button', { name: 'Delete' })),
    error: 'Could not delete the challenge. Check your connection and try again.',
    kept: () => card('Finals sprint').count(),
    expected: () => 1,
    button: 'Delete',
    succeeded: async () => {
      await expect.poll(() => card('Finals sprint').count()).toBe(0);
    },
  },
  {
    what: 'add-friend',
    screen: 'friends',
    prepare: () => openScreen(page, 'Friends', /\/friends\/$/),
    act: async () => {
      await friendField().focus();
      await page.keyboard.type(`@${ben.username}`);
      await page.keyboard.press('Enter');
    },
    error: 'Could not add the friend. Check your connection and try again.',
    kept: () => friendField().inputValue(),
    expected: () => `@${ben.username}`,
    button: 'Add',
    retry: async () => {
      await friendField().focus();
      await page.keyboard.press('Enter');
    },
    succeeded: async () => {
      await expect.poll(leaderboardNames).toContain('Ben Okafor');
      expect(await friendField().inputValue()).toBe('');
    },
  },
  {
    what: 'remove-friend',
    screen: 'friends',
    prepare: async () => {
      await expect.poll(leaderboardNames).toContain('Ben Okafor');
    },
    act: () => press(page.getByRole('button', { name: 'Remove Ben Okafor' })),
    error: 'Could not remove Ben Okafor. Check your connection and try again.',
    kept: leaderboardNames,
    expected: () => ['Ana Reyes', 'Ben Okafor'],
    button: 'Remove Ben Okafor',
    succeeded: async () => {
      await expect.poll(leaderboardNames).toEqual(['Ana Reyes']);
    },
  },
];

test.each(CASES)('offline, $what says so next to the action, keeps what was there and works once back online', async (c) => {
  await c.prepare();
  try {
    await page.context().setOffline(true);
    await c.act();
    await page.getByRole('alert').filter({ hasText: c.error }).waitFor({ timeout: 30_000 });
    expect(await c.kept()).toEqual(c.expected());
    const button = page.getByRole('button', { name: c.button, exact: true });
    await expect.poll(() => button.isEnabled()).toBe(true);
    await capture(page, c.screen, `offline-${c.what}`, (problems, label) => expect(problems, label).toEqual([]));
  } finally {
    await page.context().setOffline(false);
  }
  await (c.retry ?? c.act)();
  await c.succeeded();
  expect(await page.getByRole('alert').filter({ hasText: c.error }).count()).toBe(0);
});
