// Students in one room on their own devices: desks, studying and break,
// order, chat, leaving and signing out, all live through the local cloud.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { deskNames, desk, press, startRoomsRig, type RoomsRig, type Student } from './rig';

let rig: RoomsRig;
let ana: Student;
let ben: Student;

beforeAll(async () => {
  rig = await startRoomsRig();
  // One after the other: two cores sign in more reliably than in parallel.
  ana = await rig.student('Ana Reyes');
  ben = await rig.student('Ben Okafor');
});

afterAll(async () => {
  await rig?.close();
});

function card(s: Student, room: string) {
  return s.page.locator('.mb-room-card', { has: s.page.getByRole('heading', { name: room, exact: true }) });
}

test('a student who joins appears at a desk on the other page, with the lobby counts following', async () => {
  await press(ana.page, card(ana, 'Café').getByRole('button', { name: 'Join room' }));
  await expect.poll(() => ana.page.getByRole('heading', { level: 1 }).innerText()).toBe('Café');
  await expect.poll(() => deskNames(ana.page)).toEqual(['Ana Reyes']);
  await expect.poll(() => card(ben, 'Café').locator('.velmo-badge').allInnerTexts()).toEqual(['0 studying', '1 here']);
  await expect.poll(() => card(ben, 'Library').locator('.velmo-badge').allInnerTexts()).toEqual(['0 studying', '0 here']);

  await card(ben, 'Café').getByRole('button', { name: 'Join room' }).click();
  await expect.poll(() => ben.page.getByRole('heading', { name: '2 at their desks' }).count()).toBe(1);
  await expect.poll(() => deskNames(ana.page)).toHaveLength(2);
  expect(await desk(ana.page, 'Ben Okafor').locator('.t').innerText()).toBe('break');
});

test('starting the timer turns the desk live with a running clock; pausing shows break; studying desks come first', async () => {
  await press(ben.page, 'Start timer');
  await expect.poll(() => desk(ana.page, 'Ben Okafor').getAttribute('class')).toContain('live');
  expect(await deskNames(ana.page)).toEqual(['Ben Okafor', 'Ana Reyes']);
  const first = await desk(ana.page, 'Ben Okafor').locator('.t').innerText();
  expect(first).toMatch(/^00:0\d$/);
  await expect.poll(() => desk(ana.page, 'Ben Okafor').locator('.t').innerText()).not.toBe(first);
  expect(await ben.page.getByRole('button', { name: 'Pause timer' }).innerText()).toMatch(/^\u23f8 \d\d:\d\d$/);

  // Ana starts later, so Ben, who started first, keeps the first desk.
  await press(ana.page, 'Start timer');
  await expect.poll(() => desk(ben.page, 'Ana Reyes').getAttribute('class')).toContain('live');
  expect(await deskNames(ben.page)).toEqual(['Ben Okafor', 'Ana Reyes']);

  await press(ben.page, 'Pause timer');
  await expect.poll(() => desk(ana.page, 'Ben Okafor').locator('.t').innerText()).toBe('break');
  expect(await desk(ana.page, 'Ben Okafor').getAttribute('class')).toContain('idle');
  expect(await deskNames(ana.page)).toEqual(['Ana Reyes', 'Ben Okafor']);
  await press(ana.page, 'Pause timer');
});

test('chat reaches the other page as plain text; Enter sends, Shift+Enter breaks the line, blanks send nothing', async () => {
  const field = ana.page.getByRole('textbox', { name: 'Message' });
  await field.focus();
  await ana.page.keyboard.type('   ');
  await ana.page.keyboard.press('Enter');
  expect(await field.inputValue()).toBe('   ');
  await field.fill('');
  await ana.page.keyboard.type('<img src=x onerror="window.hacked=1"><b>bold</b>');
  await ana.page.keyboard.press('Shift+Enter');
  await ana.page.keyboard.type('second line');
  expect(await field.inputValue()).toContain('\nsecond line');
  await ana.page.keyboard.press('Enter');
  // The box empties once the cloud has the message.
  await expect.poll(() => field.inputValue()).toBe('');

  const log = ben.page.getByRole('log', { name: 'Messages' });
  await expect.poll(() => log.locator('.mb-msg').count()).toBe(1);
  const message = log.locator('.mb-msg').first();
  expect(await message.locator('b').innerText()).toBe('Ana Reyes');
  expect(await message.locator('.mb-msg-body').innerText()).toBe('Ana Reyes <img src=x onerror="window.hacked=1"><b>bold</b>\nsecond line');
  expect(await message.locator('img').count()).toBe(0);
  expect(await ben.page.evaluate(() => (window as unknown as { hacked?: number }).hacked)).toBeUndefined();
  // Only the sender sees the message as her own.
  expect(await message.getAttribute('class')).toBe('mb-msg');
  await expect.poll(() => ana.page.locator('.mb-msg.me').count()).toBe(1);
});

test('a pasted 10,000-character message arrives cut to 300 characters', async () => {
  const field = ben.page.getByRole('textbox', { name: 'Message' });
  await field.focus();
  await ben.page.keyboard.insertText('x'.repeat(10_000));
  expect((await field.inputValue()).length).toBe(300);
  await ben.page.keyboard.press('Enter');
  // The counter under the field starts again once the message is sent.
  await expect.poll(() => ben.page.locator('.mb-chat-form .velmo-counter-count').innerText()).toBe('0 / 300');
  const last = ana.page.locator('.mb-msg-body').last();
  await expect.poll(() => last.innerText()).toBe(`Ben Okafor ${'x'.repeat(300)}`);
});

test('the log keeps the newest 50 messages, oldest first, scrolled to the bottom', async () => {
  const field = ana.page.getByRole('textbox', { name: 'Message' });
  await field.focus();
  for (let i = 1; i <= 51; i++) {
    await field.fill(`note ${i}`);
    await ana.page.keyboard.press('Enter');
  }
  const texts = () => ben.page.locator('.mb-msg-body').allInnerTexts();
  await expect.poll(async () => (await texts()).at(-1)).toBe('Ana Reyes note 51');
  const shown = await texts();
  expect(shown).toHaveLength(50);
  expect(shown[0]).toBe('Ana Reyes note 2');
  const log = ben.page.getByRole('log', { name: 'Messages' });
  await expect
    .poll(() => log.evaluate((el) => Math.abs(el.scrollHeight - el.clientHeight - el.scrollTop)))
    .toBeLessThan(2);
});

test('each message shows when it was written, in the student\'s locale; Send lines up with the field', async () => {
  const last = ben.page.locator('.mb-msg').last();
  const time = last.locator('time.mb-msg-time');
  const shown = await time.innerText();
  // Written moments ago, so today's time of day only, as the page's locale says it.
  const expected = await time.evaluate((el) => {
    const at = new Date(el.getAttribute('datetime') ?? '');
    const cycle = new Intl.DateTimeFormat(undefined, { timeStyle: 'short' }).resolvedOptions().hourCycle;
    const hour = cycle === 'h23' || cycle === 'h24' ? '2-digit' : 'numeric';
    return { text: new Intl.DateTimeFormat(undefined, { hour, minute: '2-digit' }).format(at), age: Date.now() - at.getTime() };
  });
  expect(shown).toBe(expected.text);
  expect(expected.age).toBeGreaterThanOrEqual(0);
  expect(expected.age).toBeLessThan(10 * 60_000);
  expect(await time.getAttribute('title')).toMatch(/\d/);

  const box = (selector: string) => ben.page.locator(selector).evaluate((el) => el.getBoundingClientRect().top);
  expect(Math.abs((await box('.mb-chat-form textarea')) - (await box('.mb-chat-form button[type="submit"]')))).toBeLessThanOrEqual(1);
});

test('the chat fills the height beside the desks, whatever the window', async () => {
  const logHeight = () => ben.page.locator('.mb-chat-log').evaluate((el) => el.getBoundingClientRect().height);
  const chatBottom = () => ben.page.locator('.mb-chat').evaluate((el) => el.getBoundingClientRect().bottom);
  for (const height of [800, 1100]) {
    await ben.page.setViewportSize({ width: 1200, height });
    // The panel ends near the window's foot (the main area's padding under it).
    await expect.poll(chatBottom).toBeGreaterThan(height - 60);
    expect(await chatBottom()).toBeLessThanOrEqual(height);
    expect(await logHeight()).toBeGreaterThan(height - 400);
  }
  await ben.page.setViewportSize({ width: 1200, height: 800 });
});

test('leaving removes the desk from the other page and shows the lobby again', async () => {
  await press(ana.page, 'Leave room');
  await ana.page.getByRole('heading', { name: 'Study rooms', level: 1 }).waitFor();
  await expect.poll(() => deskNames(ben.page)).toEqual(['Ben Okafor']);
  await expect.poll(() => card(ana, 'Café').locator('.velmo-badge').allInnerTexts()).toEqual(['0 studying', '1 here']);
});

test('signing out leaves the room first', async () => {
  await press(ana.page, card(ana, 'Café').getByRole('button', { name: 'Join room' }), ' ');
  await expect.poll(() => deskNames(ben.page)).toHaveLength(2);
  await ana.page.locator('.mb-me-btn').click();
  await ana.page.getByRole('menuitem', { name: 'Sign out' }).click();
  await ana.page.getByRole('button', { name: 'Continue with Google' }).waitFor();
  await expect.poll(() => deskNames(ben.page)).toEqual(['Ben Okafor']);
});
