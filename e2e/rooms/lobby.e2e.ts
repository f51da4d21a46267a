// The lobby: private and public rooms, joining by code and its errors, the
// remembered code, search, and desks that fade out when heartbeats stop.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { deskNames, openRooms, press, startRoomsRig, type RoomsRig, type Student } from './rig';

let rig: RoomsRig;
let ana: Student;
let ben: Student;
let privateCode = '';

beforeAll(async () => {
  rig = await startRoomsRig();
  // One after the other: two cores sign in more reliably than in parallel.
  ana = await rig.student('Ana Reyes');
  ben = await rig.student('Ben Okafor');
});

afterAll(async () => {
  await rig?.close();
});

const title = (page: Page) => page.getByRole('heading', { level: 1 }).innerText();
const cardTitles = (page: Page) => page.locator('.mb-room-card .velmo-card-title').allInnerTexts();

async function createRoom(page: Page, name: string, isPublic: boolean): Promise<void> {
  const field = page.getByRole('textbox', { name: 'Room name' });
  await field.fill(name);
  if (isPublic) {
    await page.getByRole('switch', { name: 'Public (anyone can find it)' }).focus();
    await page.keyboard.press('Space');
  }
  await field.focus();
  await page.keyboard.press('Enter');
  await expect.poll(() => title(page)).toBe(name.trim());
}

async function typeCode(page: Page, code: string): Promise<void> {
  const first = page.getByRole('textbox', { name: 'Character 1 of 6' });
  await first.focus();
  await page.keyboard.type(code);
}

test('a private room is reachable by its code only; its creator keeps seeing the code in the lobby', async () => {
  expect(await ana.page.getByRole('button', { name: 'Create and join' }).isDisabled()).toBe(true);
  await createRoom(ana.page, '  Secret den ', false);
  await press(ana.page, 'Leave room');
  const shown = ana.page.locator('.mb-code');
  await shown.waitFor();
  privateCode = await shown.innerText();
  expect(privateCode).toMatch(/^[ABCDEFGHJKLMNPQRSTUVWXYZ2-9]{6}$/);
  expect(await ana.page.getByRole('textbox', { name: 'Room name' }).inputValue()).toBe('');
  expect(await ana.page.getByRole('button', { name: 'Copy code' }).count()).toBe(1);

  await expect.poll(() => cardTitles(ben.page)).toEqual(['Café', 'Library', 'Night desk']);
  await ben.page.getByRole('textbox', { name: 'Find a room' }).fill('Secret');
  expect(await ben.page.getByRole('status').innerText()).toBe('No room matches \u201cSecret\u201d.');
  await ben.page.getByRole('button', { name: 'Clear' }).click();

  // Typed in lower case with blanks around it.
  await typeCode(ben.page, ` ${privateCode.toLowerCase()} `);
  await press(ben.page, 'Join');
  await expect.poll(() => title(ben.page)).toBe('Secret den');
  await expect.poll(() => deskNames(ben.page)).toEqual(['Ben Okafor']);
  await press(ben.page, 'Leave room');
});

test('the room view shows its code to every member, after moving away and back, and copies it', async () => {
  await createRoom(ana.page, 'Quiet corner', false);
  const headCode = (page: Page) => page.locator('.mb-page-head .mb-code');
  const code = await headCode(ana.page).innerText();
  expect(code).toMatch(/^[ABCDEFGHJKLMNPQRSTUVWXYZ2-9]{6}$/);
  expect(code).not.toBe(privateCode);

  // Another screen and back: the room, and its code, are still there.
  await ana.page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Timer' }).click();
  await ana.page.getByRole('heading', { name: 'Timer', level: 1 }).waitFor();
  await openRooms(ana.page);
  await expect.poll(() => title(ana.page)).toBe('Quiet corner');
  expect(await headCode(ana.page).innerText()).toBe(code);

  await ana.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: rig.cloud.url });
  const copy = ana.page.locator('.mb-page-head').getByRole('button', { name: 'Copy code' });
  await press(ana.page, copy);
  await expect.poll(() => ana.page.locator('.mb-page-head').getByRole('status').innerText()).toBe('Copied');
  expect(await ana.page.evaluate(() => navigator.clipboard.readText())).toBe(code);

  // A member who came in by the code sees it too.
  await typeCode(ben.page, code);
  await press(ben.page, 'Join');
  await expect.poll(() => title(ben.page)).toBe('Quiet corner');
  await expect.poll(() => headCode(ben.page).innerText()).toBe(code);

  // A clipboard that refuses is said so beside the button.
  await ana.page.evaluate(() => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new Error('denied')) } });
    document.execCommand = () => false;
  });
  await copy.click();
  const note = ana.page.locator('.mb-page-head').getByRole('status');
  await expect.poll(() => note.innerText()).toBe('Could not copy. Select the text and copy it yourself.');
  expect(await note.getAttribute('class')).toContain('is-error');

  // The built-in rooms have no code to show.
  await press(ben.page, 'Leave room');
  await ben.page
    .locator('.mb-room-card', { has: ben.page.getByRole('heading', { name: 'Library', exact: true }) })
    .getByRole('button', { name: 'Join room' })
    .click();
  await expect.poll(() => title(ben.page)).toBe('Library');
  await ben.page.getByRole('log', { name: 'Messages' }).waitFor();
  expect(await headCode(ben.page).count()).toBe(0);
  await press(ben.page, 'Leave room');
  await press(ana.page, 'Leave room');
  await ana.page.getByRole('heading', { name: 'Study rooms', level: 1 }).waitFor();
});

test('a public room is listed in every lobby and found by search', async () => {
  await createRoom(ana.page, 'Open hall', true);
  await expect.poll(() => cardTitles(ben.page)).toEqual(['Café', 'Library', 'Night desk', 'Open hall']);
  await ben.page.getByRole('textbox', { name: 'Find a room' }).fill('  HALL ');
  expect(await cardTitles(ben.page)).toEqual(['Open hall']);
  expect(await ben.page.locator('.mb-room-card').first().innerText()).toContain('Public room');
  await expect.poll(() => ben.page.locator('.mb-room-card .velmo-badge').allInnerTexts()).toEqual(['0 studying', '1 here']);
  await ben.page.getByRole('button', { name: 'Clear' }).click();
  await press(ana.page, 'Leave room');
  // A new room replaces the remembered code.
  expect(await ana.page.locator('.mb-code').innerText()).not.toBe(privateCode);
});

test.each([
  ['an unknown code', 'ZZZZZZ'],
  ['letters and digits no code is made of', 'I0O1LL'],
])('%s shows the error under the panel; a good code then opens the room', async (_, code) => {
  await typeCode(ben.page, code);
  await press(ben.page, 'Join');
  const error = ben.page.locator('.mb-error');
  await expect.poll(() => error.innerText()).toBe('No room with that code.');
  expect(await title(ben.page)).toBe('Study rooms');
  await typeCode(ben.page, privateCode);
  await press(ben.page, 'Join');
  await expect.poll(() => title(ben.page)).toBe('Secret den');
  await press(ben.page, 'Leave room');
});

test('Join stays disabled until six characters are entered', async () => {
  await ben.page.reload();
  await ben.page.getByRole('textbox', { name: 'Character 1 of 6' }).waitFor();
  await typeCode(ben.page, 'ab-2!');
  expect(await ben.page.getByRole('button', { name: 'Join', exact: true }).isDisabled()).toBe(true);
});

test('a student whose heartbeats stop disappears from the lobby between 90 and 105 s later', async () => {
  // The watcher's page runs on a clock the test can move forward.
  const watcher = await ana.page.context().newPage();
  await watcher.clock.install();
  await watcher.goto(`${rig.cloud.url}/rooms/`);
  const libraryCount = () =>
    watcher
      .locator('.mb-room-card', { has: watcher.getByRole('heading', { name: 'Library', exact: true }) })
      .locator('.velmo-badge')
      .nth(1)
      .innerText();
  await expect.poll(libraryCount).toBe('0 here');

  const cara = await rig.student('Cara Lind');
  const before = Date.now();
  await cara.page
    .locator('.mb-room-card', { has: cara.page.getByRole('heading', { name: 'Library', exact: true }) })
    .getByRole('button', { name: 'Join room' })
    .click();
  await expect.poll(libraryCount).toBe('1 here');
  // Gone without leaving: the desk document stays with its last heartbeat.
  await cara.page.context().close();
  const after = Date.now();

  const fastForwardTo = async (at: number) => {
    const now = await watcher.evaluate(() => Date.now());
    if (at > now) await watcher.clock.fastForward(at - now);
  };
  await fastForwardTo(before + 88_000);
  expect(await libraryCount()).toBe('1 here');
  await fastForwardTo(after + 106_000);
  await expect.poll(libraryCount).toBe('0 here');
  await watcher.close();
  await openRooms(ana.page);
});
