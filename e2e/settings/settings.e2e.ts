// The settings screen as a signed-in student uses it from the keyboard: the
// theme that stays after a reload, the profile forms against the local cloud
// (a taken username belongs to a second real account), the clamped timer
// fields, a backup that round-trips and bad files that change nothing, the
// local reset; pictures and axe-core checks in two themes and two widths.
import { mkdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Dialog, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { seriousViolations } from '../support/axe';
import { inCloud, press, SCREENS, startSocialRig, stored, type SocialRig, type Student } from '../social/rig';

let rig: SocialRig;
let me: Student;
let taken: Student;
let page: Page;
const errors: string[] = [];
/** Answers of the next confirmation questions, in order; unasked ones default to yes. */
const answers: boolean[] = [];
const questions: string[] = [];

const NOT_A_BACKUP = 'That file is not a Mossbright backup';
const SCENES = JSON.stringify([{ id: 'c-desk', name: 'My desk', rows: [] }]);

async function openSettings() {
  await page.goto(`${rig.cloud.url}/settings/`);
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
}

const local = (key: string) => page.evaluate((k) => localStorage.getItem(k), key);
const allLocal = () =>
  page.evaluate(() => Object.fromEntries(Object.keys(localStorage).filter((k) => k.startsWith('mb.')).map((k) => [k, localStorage.getItem(k)])));
const cfg = async () => JSON.parse((await local('mb.cfg')) ?? '{}') as Record<string, unknown>;

/** Replaces the field's text by typing, as a student would. */
async function typeInto(label: string, text: string) {
  const field = page.getByLabel(label, { exact: true });
  await field.focus();
  await page.keyboard.press('Control+A');
  if (text === '') await page.keyboard.press('Backspace');
  else await page.keyboard.type(text);
}

/** Chooses a file in the Import chooser, opened from the keyboard. */
async function importFile(name: string, content: string | Buffer) {
  const chooser = page.waitForEvent('filechooser');
  await press(page.getByRole('button', { name: 'Import' }));
  await (await chooser).setFiles({ name, mimeType: 'application/json', buffer: Buffer.isBuffer(content) ? content : Buffer.from(content) });
}

async function expectToast(text: string) {
  const toast = page.locator('.velmo-toast', { hasText: text });
  await toast.first().waitFor();
}

beforeAll(async () => {
  rig = await startSocialRig();
  taken = await rig.student('Tia Taken', { app: false });
  me = await rig.student('Sam Settings', { stored: {} });
  page = me.page!;
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('dialog', (d: Dialog) => {
    questions.push(d.message());
    void (answers.shift() ?? true ? d.accept() : d.dismiss());
  });
  await openSettings();
});

afterAll(async () => {
  await rig?.close();
});

test('the panels come in their order, and the desktop panel is absent in a browser', async () => {
  const titles = await page.locator('.mb-settings .mb-h').allTextContents();
  expect(titles).toEqual(['Profile', 'Timer', 'Goals & sound', 'Notifications', 'Appearance', 'Liquid glass', 'Haptics', 'Shortcuts', 'Backup', 'Reset']);
});

test('a theme chosen from the keyboard applies at once and survives a reload', async () => {
  const select = page.getByLabel('Theme');
  expect(await select.locator('option').allTextContents()).toContain('Mint dark');
  await select.focus();
  // from "Dark", twelve steps down the list is "Mint dark"
  for (let i = 0; i < 12; i++) await page.keyboard.press('ArrowDown');
  expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('mint-dark');
  expect(await local('mb.theme')).toBe('mint-dark');
  await page.reload();
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
  expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('mint-dark');
  expect(await page.getByLabel('Theme').inputValue()).toBe('mint-dark');
});

test('the orchard switch stores the style and turning it off removes the key', async () => {
  const orchard = page.getByRole('switch', { name: 'Soft, rounded look (Orchard style)' });
  await press(orchard, 'Space');
  await expect.poll(() => local('mb.style')).toBe('orchard');
  await press(orchard, 'Space');
  await expect.poll(() => page.evaluate(() => 'mb.style' in localStorage)).toBe(false);
});

test('an accent swatch recolours the accent variables and is kept', async () => {
  await page.evaluate(() => {
    const input = document.querySelector<HTMLInputElement>('.velmo-color input[type="color"]')!;
    input.value = '#FF7A90';
    input.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await expect.poll(() => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--mb-mint').trim())).toBe('#ff7a90');
  expect(JSON.parse((await local('mb.ui'))!)).toMatchObject({ accent: '#ff7a90' });
  const size = page.getByLabel('Text size');
  await size.focus();
  await page.keyboard.press('ArrowRight');
  await expect.poll(() => page.evaluate(() => document.body.style.fontSize)).toBe('17px');
});

test('an accent never chosen follows the theme; a chosen one stays over every theme until given back', async () => {
  const mint = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--mb-mint').trim());
  const theme = page.getByLabel('Theme');
  // chosen in the test above: it stays when the theme changes
  await theme.selectOption('nord');
  expect(await mint()).toBe('#ff7a90');
  await press(page.getByRole('button', { name: "Use the theme's colour" }));
  await expect.poll(mint).toBe('#a3be8c');
  expect(JSON.parse((await local('mb.ui'))!)).toMatchObject({ accentChosen: false });
  await theme.selectOption('ember');
  await expect.poll(mint).toBe('#8ee0a0');
  expect(await page.getByRole('button', { name: "Use the theme's colour" }).count()).toBe(0);
  // a text size change stores the prefs again: the accent stays unchosen, also after a reload
  await press(page.getByLabel('Text size'), 'ArrowLeft');
  await page.reload();
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
  expect(await mint()).toBe('#8ee0a0');
  // a student whose stored prefs hold the old default without the mark never chose it
  await page.evaluate(() => localStorage.setItem('mb.ui', '{"accent":"#7be0ad","fontSize":17,"alwaysOnTop":false}'));
  await page.reload();
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
  expect(await mint()).toBe('#8ee0a0');
  await theme.selectOption('mint-dark');
});

test('display name and country are saved to the profile with "Saved" for a moment', async () => {
  await typeInto('Display name', '  Sam Renamed  ');
  await page.getByLabel('Country').selectOption('DE');
  await page.getByLabel('Display name').focus();
  await page.keyboard.press('Enter');
  const badge = page.getByText('Saved', { exact: true });
  await badge.waitFor();
  await expect.poll(async () => (await stored(me, `users/${me.uid}`))?.displayName).toBe('Sam Renamed');
  expect((await stored(me, `users/${me.uid}`))?.country).toBe('DE');
  await badge.waitFor({ state: 'detached', timeout: 4000 });
  await typeInto('Display name', '   ');
  expect(await page.getByRole('button', { name: 'Save profile' }).isDisabled()).toBe(true);
});

test('a display name longer than 24 characters, as an account may bring it, cannot be saved until shortened', async () => {
  const long = 'Maximilian Alexander von Hohenberg-Wittelsbach Jr. III'; // 54 characters
  await inCloud(me, 'await F.updateDoc(F.doc(db, "users", me.uid), { displayName: arg });', long);
  await page.reload();
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
  const field = page.getByLabel('Display name');
  await expect.poll(() => field.inputValue()).toBe(long);
  const save = page.getByRole('button', { name: 'Save profile' });
  await page.getByText('Use at most 24 characters for your display name.').waitFor();
  expect(await save.isDisabled()).toBe(true);
  await field.focus();
  await page.keyboard.press('Enter');
  expect((await stored(me, `users/${me.uid}`))?.displayName).toBe(long);

  // shortened to the limit it saves, and the message goes
  await typeInto('Display name', 'Maximilian von Hohenberg');
  expect(await page.getByText('Use at most 24 characters for your display name.').count()).toBe(0);
  await page.keyboard.press('Enter');
  await expect.poll(async () => (await stored(me, `users/${me.uid}`))?.displayName).toBe('Maximilian von Hohenberg');
  // the cloud call refuses a longer name on its own too
  const refused = await inCloud<{ error?: string }>(me, 'await mb.saveProfileDetails(db, me, arg, "XX");', 'x'.repeat(25));
  expect(refused.error).toBe('Use at most 24 characters for your display name.');
  expect((await stored(me, `users/${me.uid}`))?.displayName).toBe('Maximilian von Hohenberg');
});

test('time fields refuse text that is no time of the day, with a message, and keep the stored time', async () => {
  const problem = 'Use a time from 00:00 to 23:59 (HH:MM), or clear the field.';
  const group = (name: string) => page.getByRole('group', { name });
  // [field, typed, leave the field, message shown, stored value]
  const cases: [string, string, boolean, boolean, string][] = [
    ['Daily reminder', '07:30', true, false, '07:30'],
    ['Daily reminder', '25:99', false, true, '07:30'],
    ['Daily reminder', '7:5', false, false, '07:30'],
    ['Daily reminder', '7:5', true, true, '07:30'],
    ['Daily reminder', '23:59', false, false, '23:59'],
    ['Daily reminder', '', true, false, ''],
    ['Streak nudge time', '21:60', true, true, '21:00'],
    ['Streak nudge time', '06:15', true, false, '06:15'],
  ];
  for (const [name, typed, leave, shown, value] of cases) {
    const input = group(name).getByLabel('Time', { exact: true });
    await input.focus();
    await page.keyboard.press('Control+A');
    if (typed === '') await page.keyboard.press('Backspace');
    else await page.keyboard.type(typed);
    if (leave) await page.keyboard.press('Tab');
    const key = name === 'Daily reminder' ? 'reminder' : 'streakTime';
    const label = `${name} ← ${JSON.stringify(typed)}${leave ? ', left' : ''}`;
    await expect.poll(async () => (await cfg())[key], { message: label }).toBe(value);
    await expect.poll(() => group(name).getByText(problem).count(), { message: label }).toBe(shown ? 1 : 0);
    if (shown) expect(await input.getAttribute('aria-invalid'), label).toBe('true');
  }
});

test('the username keeps only what a name can hold, refuses a taken one and changes to a free one', async () => {
  const field = page.getByLabel('Username', { exact: true });
  const change = page.getByRole('button', { name: 'Change' });
  await typeInto('Username', 'Ab');
  expect(await field.inputValue()).toBe('ab');
  expect(await change.isDisabled()).toBe(true);
  await typeInto('Username', 'Sam Big!');
  expect(await field.inputValue()).toBe('sambig');

  await typeInto('Username', taken.username);
  await page.keyboard.press('Enter');
  await page.getByText('That username is already taken.').waitFor();
  await page.keyboard.press('Backspace');
  expect(await page.getByText('That username is already taken.').count()).toBe(0);

  const fresh = `sam_${Date.now().toString(36).slice(-6)}`;
  await typeInto('Username', fresh);
  await page.keyboard.press('Enter');
  await page.getByText(`Username changed to @${fresh}`).waitFor();
  expect((await stored(me, `users/${me.uid}`))?.username).toBe(fresh);
  expect(await stored(me, `usernames/${fresh}`)).toEqual({ uid: me.uid });
  expect(await change.isDisabled()).toBe(true);
});

test('timer fields store clamped values or their fallback as they are typed', async () => {
  const cases: [string, string, string, number][] = [
    ['Daily goal (minutes)', '0', 'dailyGoalMin', 120],
    ['Daily goal (minutes)', '5', 'dailyGoalMin', 10],
    ['Daily goal (minutes)', '2000', 'dailyGoalMin', 960],
    ['Long break every N rounds', '1', 'longBreakEvery', 2],
    ['Focus (minutes)', '', 'focusMin', 25],
    ['Focus (minutes)', '45', 'focusMin', 45],
    ['Short break (minutes)', '999', 'breakMin', 60],
  ];
  for (const [label, typed, key, value] of cases) {
    await typeInto(label, typed);
    await expect.poll(async () => (await cfg())[key], { message: `${label} ← ${JSON.stringify(typed)}` }).toBe(value);
  }
  await page.keyboard.press('Tab');
  expect(await page.getByLabel('Short break (minutes)').inputValue()).toBe('60');

  const sound = page.getByRole('switch', { name: 'Play a sound when a phase ends' });
  await press(sound, 'Space');
  await expect.poll(async () => (await cfg()).sound).toBe(false);
  expect(await page.getByRole('button', { name: 'Test', exact: true }).isDisabled()).toBe(true);
  expect(await page.getByLabel(/^Sound volume/).isDisabled()).toBe(true);
  await press(sound, 'Space');
  await press(page.getByLabel(/^Sound volume/), 'ArrowRight');
  await expect.poll(async () => (await cfg()).volume).toBe(70);
  await page.getByText('Sound volume: 70%').waitFor();

  const shown = page.getByRole('switch', { name: 'Show desktop notifications' });
  await press(shown, 'Space');
  expect(await page.getByRole('switch', { name: 'When a break ends' }).isDisabled()).toBe(true);
  expect(await page.getByText('Streak nudge time').count()).toBe(0);
  await press(shown, 'Space');
  await page.getByText('Streak nudge time').waitFor();
});

test('an exported backup restores the settings and scenes it holds, after a question and a reload', async () => {
  await page.evaluate((scenes) => {
    localStorage.setItem('mb.scenes', scenes);
    localStorage.setItem('mb.subjects', '["Maths","Chemistry"]');
    localStorage.setItem('mb.reminded', '2026-01-01');
  }, SCENES);
  const before = await allLocal();
  const download = page.waitForEvent('download');
  await press(page.getByRole('button', { name: 'Export' }));
  const file = await download;
  expect(file.suggestedFilename()).toBe(`mossbright-backup-${new Date().toISOString().slice(0, 10)}.json`);
  const text = readFileSync((await file.path())!, 'utf8');
  const backup = JSON.parse(text);
  expect(text.startsWith('{\n  "app": "mossbright",\n  "version": 1,')).toBe(true);
  expect(backup.app).toBe('mossbright');
  expect(Object.keys(backup.data)).toEqual(['mb.cfg', 'mb.ui', 'mb.theme', 'mb.scenes', 'mb.subjects']);
  expect(backup.data['mb.cfg']).toBe(before['mb.cfg']);

  // change things, then bring the backup back; a declined question changes nothing
  await page.evaluate(() => {
    localStorage.setItem('mb.theme', 'nord');
    localStorage.setItem('mb.cfg', '{"focusMin":10}');
    localStorage.removeItem('mb.subjects');
  });
  answers.push(false);
  await importFile('backup.json', text);
  await expect.poll(() => questions.at(-1)).toBe('Replace the settings and scenes on this device with the backup?');
  expect(await local('mb.theme')).toBe('nord');

  const reloaded = page.waitForEvent('load');
  await importFile('backup.json', text);
  await reloaded;
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
  expect(await allLocal()).toEqual(before);
  expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('mint-dark');
  expect(await page.getByLabel('Focus (minutes)').inputValue()).toBe('45');

  // a backup without scenes leaves the custom scenes as they are
  const withoutScenes = JSON.stringify({ app: 'mossbright', version: 1, data: { 'mb.theme': 'dark' } }, null, 2);
  const again = page.waitForEvent('load');
  await importFile('no-scenes.json', withoutScenes);
  await again;
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
  expect(await local('mb.scenes')).toBe(SCENES);
  expect(await local('mb.theme')).toBe('dark');
});

test('a file that is not a whole, well-formed backup of ours is refused and changes nothing', async () => {
  const before = await allLocal();
  const good = JSON.stringify({ app: 'mossbright', version: 1, data: { 'mb.theme': 'nord' } });
  const files: [string, string | Buffer][] = [
    ['array.json', '[1,2,3]'],
    ['other.json', JSON.stringify({ app: 'otherapp', version: 1, data: { 'mb.theme': 'nord' } })],
    ['truncated.json', good.slice(0, -3)],
    ['wrong-types.json', JSON.stringify({ app: 'mossbright', version: 1, data: { 'mb.theme': 'nord', 'mb.cfg': 7 } })],
    ['partly.json', JSON.stringify({ app: 'mossbright', version: 1, data: { 'mb.cfg': '{"focusMin":90}', 'mb.subjects': '{oops' } })],
    ['huge.json', Buffer.concat([Buffer.from(good), Buffer.alloc(5 * 1024 * 1024 + 10, 0x20)])],
  ];
  const asked = questions.length;
  for (const [name, content] of files) {
    await page.evaluate(() => document.querySelectorAll('.velmo-toast').forEach((t) => t.remove()));
    await importFile(name, content);
    await expectToast(NOT_A_BACKUP);
  }
  expect(questions.length).toBe(asked);
  expect(await allLocal()).toEqual(before);
});

test('reset clears the local settings and reminder markers, keeps custom scenes and reloads', async () => {
  await page.evaluate(() => {
    localStorage.setItem('mb.theme', 'nord');
    localStorage.setItem('mb.style', 'orchard');
    localStorage.setItem('mb.reminded', '2026-01-01');
    localStorage.setItem('mb.streakReminded', '2026-01-01');
  });
  answers.push(false);
  await press(page.getByRole('button', { name: 'Reset local settings' }));
  await expect.poll(() => questions.at(-1)).toBe('Reset all local settings (timer, theme, accent, text size, glass, haptics)?');
  expect(await local('mb.theme')).toBe('nord');

  const reloaded = page.waitForEvent('load');
  await press(page.getByRole('button', { name: 'Reset local settings' }));
  await reloaded;
  await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
  const left = await allLocal();
  for (const key of ['mb.cfg', 'mb.ui', 'mb.theme', 'mb.scene', 'mb.style', 'mb.reminded', 'mb.streakReminded', 'mb.ambient', 'mb.subjects']) {
    expect(left[key], key).toBeUndefined();
  }
  expect(left['mb.scenes']).toBe(SCENES);
  expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
  expect(await page.getByLabel('Daily goal (minutes)').inputValue()).toBe('120');
});

test('pictures and accessibility in three themes and two widths', async () => {
  mkdirSync(SCREENS, { recursive: true });
  const problems: string[] = [];
  for (const [suffix, viewport] of [['', { width: 1200, height: 800 }], ['-narrow', { width: 700, height: 860 }]] as const) {
    await page.setViewportSize(viewport);
    for (const theme of ['dark', 'midnight', 'forest']) {
      await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
      for (const v of await seriousViolations(page, ['.mb-main'])) problems.push(`${theme}${suffix} ${v.impact} ${v.id}: ${v.targets.slice(0, 3).join(' | ')}`);
      await page.evaluate(() => document.fonts.ready);
      // the main area scrolls, not the page: the picture shows the whole of it
      const height = await page.evaluate(() => document.querySelector('.mb-main')!.scrollHeight);
      await page.setViewportSize({ width: viewport.width, height: Math.max(viewport.height, height + 40) });
      await page.screenshot({ path: resolve(SCREENS, `settings-page${suffix}-${theme}.png`), fullPage: true });
      await page.setViewportSize(viewport);
    }
  }
  await page.setViewportSize({ width: 1200, height: 800 });
  expect(problems).toEqual([]);
  expect(errors).toEqual([]);
});
