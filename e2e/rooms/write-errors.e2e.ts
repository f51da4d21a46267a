// A room write that does not reach the cloud is said next to the action, in
// plain words: the browser offline (the write is refused at once, never left
// queued to land later) or a value the access rules refuse. What was typed
// stays, the button works again, and the same action succeeds once the cause
// is gone.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { axeProblems, deskNames, openRooms, press, screenshot, setTheme, startRoomsRig, type RoomsRig, type Student } from './rig';

let rig: RoomsRig;
let ana: Student;
/** The code of the room made by the first case, joined by code in a later one. */
let roomCode = '';

beforeAll(async () => {
  rig = await startRoomsRig();
  ana = await rig.student('Ana Reyes');
});

afterAll(async () => {
  await rig?.close();
});

const title = (page: Page) => page.getByRole('heading', { level: 1 }).innerText();
const nameField = (page: Page) => page.getByRole('textbox', { name: 'Room name' });
const messageBox = (page: Page) => page.getByRole('textbox', { name: 'Message' });
const codeBoxes = (page: Page) => page.getByRole('textbox', { name: /^Character \d of 6$/ });

async function leaveRoom(page: Page): Promise<void> {
  await press(page, 'Leave room');
  await nameField(page).waitFor();
}

/** Pictures of the error in both themes at both widths, and no serious accessibility problem. */
async function lookAt(page: Page, state: string): Promise<void> {
  for (const [suffix, size] of [['', { width: 1200, height: 800 }], ['-narrow', { width: 700, height: 860 }]] as const) {
    await page.setViewportSize(size);
    for (const theme of ['dark', 'nord']) {
      await setTheme(page, theme);
      expect(await axeProblems(page), `${state}${suffix} in ${theme}`).toEqual([]);
      await screenshot(page, `${state}${suffix}`, theme);
    }
  }
  await setTheme(page, 'dark');
  await page.setViewportSize({ width: 1200, height: 800 });
}

interface OfflineCase {
  what: string;
  /** Where the action is, with the network still on. */
  prepare(page: Page): Promise<void>;
  /** Types and submits by keyboard. */
  act(page: Page): Promise<void>;
  error: string;
  /** What the form holds after the failure, and what it must hold. */
  kept(page: Page): Promise<string>;
  typed: string;
  button: string;
  /** The same action again, by keyboard. */
  retry(page: Page): Promise<void>;
  /** Waits for the success the student sees, and goes back to the lobby. */
  succeeded(page: Page): Promise<void>;
}

const CASES: OfflineCase[] = [
  {
    what: 'create-room',
    prepare: async () => undefined,
    act: async (page) => {
      await nameField(page).fill('Quiet corner');
      await nameField(page).focus();
      await page.keyboard.press('Enter');
    },
    error: 'Could not create the room. Check your connection and try again.',
    kept: (page) => nameField(page).inputValue(),
    typed: 'Quiet corner',
    button: 'Create and join',
    retry: async (page) => {
      await nameField(page).focus();
      await page.keyboard.press('Enter');
    },
    succeeded: async (page) => {
      await expect.poll(() => title(page)).toBe('Quiet corner');
      await leaveRoom(page);
      roomCode = await page.locator('.mb-room-code .mb-code').innerText();
      expect(await nameField(page).inputValue()).toBe('');
    },
  },
  {
    what: 'chat',
    prepare: async (page) => {
      await page.locator('.mb-room-card', { hasText: 'Library' }).getByRole('button', { name: 'Join room' }).click();
      await messageBox(page).waitFor();
    },
    act: async (page) => {
      await messageBox(page).focus();
      await page.keyboard.type('Anyone up for a quiz?');
      await page.keyboard.press('Enter');
    },
    error: 'Could not send the message. Check your connection and try again.',
    kept: (page) => messageBox(page).inputValue(),
    typed: 'Anyone up for a quiz?',
    button: 'Send',
    retry: async (page) => {
      await messageBox(page).focus();
      await page.keyboard.press('Enter');
    },
    succeeded: async (page) => {
      await page.getByRole('log', { name: 'Messages' }).getByText('Anyone up for a quiz?').waitFor();
      await expect.poll(() => messageBox(page).inputValue()).toBe('');
      await leaveRoom(page);
    },
  },
  {
    what: 'join-by-code',
    prepare: async () => expect(roomCode).toMatch(/^[A-Z0-9]{6}$/),
    act: async (page) => {
      await codeBoxes(page).first().focus();
      await page.keyboard.type(roomCode);
      await press(page, 'Join');
    },
    error: 'Could not look up the room. Check your connection and try again.',
    kept: async (page) => (await Promise.all((await codeBoxes(page).all()).map((box) => box.inputValue()))).join(''),
    get typed() {
      return roomCode;
    },
    button: 'Join',
    retry: (page) => press(page, 'Join'),
    succeeded: async (page) => {
      await expect.poll(() => title(page)).toBe('Quiet corner');
      await leaveRoom(page);
    },
  },
];

test.each(CASES)('offline, $what says so next to the form, keeps the input and works once back online', async (c) => {
  const page = ana.page;
  await c.prepare(page);
  try {
    await page.context().setOffline(true);
    await c.act(page);
    const alert = page.getByRole('alert').filter({ hasText: c.error });
    await alert.waitFor({ timeout: 30_000 });
    expect(await c.kept(page)).toBe(c.typed);
    await expect.poll(() => page.getByRole('button', { name: c.button, exact: true }).isEnabled()).toBe(true);
    await lookAt(page, `offline-${c.what}`);
  } finally {
    await page.context().setOffline(false);
  }
  await c.retry(page);
  await c.succeeded(page);
  expect(await page.getByRole('alert').filter({ hasText: c.error }).count()).toBe(0);
});

test('joining a room offline says the others cannot see the desk yet; back online the desk shows and the note goes', async () => {
  const ben = await rig.student('Ben Okafor');
  const page = ana.page;
  await openRooms(page);
  await openRooms(ben.page);
  try {
    await page.context().setOffline(true);
    await page.locator('.mb-room-card', { hasText: 'Night desk' }).getByRole('button', { name: 'Join room' }).click();
    const note = page.getByRole('status').filter({ hasText: "You are in the room, but the others can't see you yet" });
    await note.waitFor({ timeout: 30_000 });
    await lookAt(page, 'offline-desk');
  } finally {
    await page.context().setOffline(false);
  }
  await page.getByRole('status').filter({ hasText: "can't see you yet" }).waitFor({ state: 'detached', timeout: 60_000 });
  await ben.page.locator('.mb-room-card', { hasText: 'Night desk' }).getByRole('button', { name: 'Join room' }).click();
  await expect.poll(() => deskNames(ben.page), { timeout: 30_000 }).toEqual(expect.arrayContaining(['Ana Reyes', 'Ben Okafor']));
  await leaveRoom(page);
  await press(ben.page, 'Leave room');
});

test('a room name the cloud refuses is said as such, stays typed, and a shorter one is created', async () => {
  const page = ana.page;
  await openRooms(page);
  // The field stops at 30 characters, as the rules do; without its limit the
  // cloud is the one to refuse.
  await nameField(page).evaluate((input) => input.removeAttribute('maxlength'));
  const long = 'A room name far longer than thirty';
  await nameField(page).fill(long);
  await nameField(page).focus();
  await page.keyboard.press('Enter');
  await page.getByRole('alert').filter({ hasText: 'Could not create the room: the cloud did not accept it.' }).waitFor({ timeout: 30_000 });
  expect(await nameField(page).inputValue()).toBe(long);
  expect(await page.getByRole('button', { name: 'Create and join' }).isEnabled()).toBe(true);
  await screenshot(page, 'refused-create-room', 'dark');

  await nameField(page).fill('A shorter room');
  await press(page, 'Create and join');
  await expect.poll(() => title(page)).toBe('A shorter room');
  await leaveRoom(page);
});

test('Enter pressed again while a message is still on its way sends it once', async () => {
  const page = ana.page;
  await openRooms(page);
  await page.locator('.mb-room-card', { hasText: 'Library' }).getByRole('button', { name: 'Join room' }).click();
  await messageBox(page).waitFor();
  // The cloud answers the send slowly.
  const slow = '**/documents:commit*';
  await page.route(slow, (route) => setTimeout(() => void route.continue(), 1500));
  try {
    await messageBox(page).focus();
    await page.keyboard.type('Only once please');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await expect.poll(() => messageBox(page).inputValue(), { timeout: 30_000 }).toBe('');
  } finally {
    await page.unroute(slow);
  }
  const log = page.getByRole('log', { name: 'Messages' });
  await log.getByText('Only once please').waitFor();
  expect(await log.getByText('Only once please').count()).toBe(1);
  await leaveRoom(page);
});
