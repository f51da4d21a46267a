// The scenes screen in Chromium against the local cloud: drawing with the
// pointer and the keyboard, history, saving, using a scene behind the timer,
// duplicates, share codes between two devices, image files good and bad,
// full storage, and how it looks in two themes and widths.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { newAccount, openSignedIn, startApp } from '../support/app';
import { launchChromium } from '../support/browser';
import type { Localcloud } from '../support/localcloud';
import { hugePngHeader, solidPng } from './png';
import { answerDialogs, axeProblems, canvasRows, cellPoint, clickCell, screenshot, setTheme, toast } from './rig';

let cloud: Localcloud;
let browser: Browser;
let context: BrowserContext;
let page: Page;
let dialogs: ReturnType<typeof answerDialogs>;

const THEMES = ['dark', 'midnight'];
const WIDTHS = [
  ['', { width: 1200, height: 800 }],
  ['-narrow', { width: 700, height: 860 }],
] as const;

const button = (name: string, p = page) => p.getByRole('button', { name, exact: true });
const stored = (p = page) => p.evaluate(() => JSON.parse(localStorage.getItem('mb.scenes') ?? '[]') as { id: string; name: string; pixels: string; size: number }[]);
const timerScene = (p = page) => p.evaluate(() => localStorage.getItem('mb.scene'));
const toolPressed = (name: string) => page.getByRole('group', { name: 'Tools' }).getByRole('button', { name }).getAttribute('aria-pressed');
const card = (name: string, p = page) => p.getByRole('listitem', { name, exact: true });

async function openScenes(p: Page) {
  await p.getByRole('link', { name: 'Scenes' }).click();
  await p.waitForURL(/\/scenes\/$/);
}

/** Presses a control from the keyboard: focus, then Enter. */
async function press(name: string) {
  await button(name).focus();
  await page.keyboard.press('Enter');
}

/** Clicks a grid size; its radio sits hidden inside the segmented label. */
async function chooseSize(name: string) {
  await page.locator('.velmo-segmented label', { hasText: name }).click();
}

async function newScene() {
  await press('New scene');
  await page.locator('.mb-editor').waitFor();
}

async function capture(state: string, prepare?: () => Promise<void>) {
  for (const [suffix, viewport] of WIDTHS) {
    await page.setViewportSize(viewport);
    for (const theme of THEMES) {
      await setTheme(page, theme);
      await prepare?.();
      expect(await axeProblems(page), `${state}${suffix} in ${theme}`).toEqual([]);
      await screenshot(page, `${state}${suffix}`, theme);
    }
  }
  await page.setViewportSize(WIDTHS[0][1]);
}

beforeAll(async () => {
  cloud = await startApp();
  browser = await launchChromium();
  context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: cloud.url });
  page = await openSignedIn(context, cloud.url, newAccount('Ana Reyes'));
  page.setDefaultTimeout(10_000);
  dialogs = answerDialogs(page);
  await openScenes(page);
});

afterAll(async () => {
  await browser?.close().catch(() => undefined);
  await cloud?.stop();
});

test('an empty list invites the first scene', async () => {
  await page.getByText('You have not made a scene yet.').waitFor();
  expect(await page.getByRole('heading', { name: 'My scenes · 0/24' }).count()).toBe(1);
  await expect.poll(() => page.locator('.mb-scene-card').count()).toBe(5);
  await capture('list-empty', () => page.getByRole('heading', { name: 'Scenes', exact: true }).evaluate((h) => h.closest('.mb-page-head')!.scrollIntoView()));
});

test('draws with the pointer and the keyboard tools, with undo and redo', async () => {
  await newScene();
  expect(await page.getByRole('heading', { name: 'New scene' }).count()).toBe(1);
  // The editor has the focus as soon as it opens, so its keys work without a click.
  await page.keyboard.press('e');
  expect(await toolPressed('Eraser')).toBe('true');
  // 32 → 16 on an empty drawing asks nothing.
  await chooseSize('16×16');
  expect(dialogs.asked).toEqual([]);

  // A letter typed into the name is text; the same key on a toolbar button picks a tool.
  await press('Fill');
  await page.getByRole('textbox', { name: 'Scene name' }).focus();
  await page.keyboard.type('Bee');
  expect(await page.getByRole('textbox', { name: 'Scene name' }).inputValue()).toBe('Bee');
  expect(await toolPressed('Fill')).toBe('true');
  await button('Mirror').focus();
  await page.keyboard.press('b');
  expect(await toolPressed('Pencil')).toBe('true');
  await page.keyboard.press('Enter'); // mirror on

  await clickCell(page, 3, 0);
  await clickCell(page, 7, 1);
  let rows = await canvasRows(page);
  expect(rows.slice(0, 2)).toEqual(['...4........4...', '.......44.......']);

  // A stroke that leaves the canvas on the way keeps drawing (pointer capture), Bresenham between samples.
  await button('Mirror').click();
  const from = await cellPoint(page, 0, 4);
  const to = await cellPoint(page, 15, 6);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 100, from.y - 400, { steps: 2 });
  await page.mouse.move(to.x, to.y);
  await page.mouse.up();
  rows = await canvasRows(page);
  // One unbroken line from (0, 4) to (15, 6): one pixel per column, nothing above or below.
  expect([rows[3], rows[7]]).toEqual(['.'.repeat(16), '.'.repeat(16)]);
  expect([rows[4]![0], rows[6]![15]]).toEqual(['4', '4']);
  for (let x = 0; x < 16; x++) expect([4, 5, 6].filter((y) => rows[y]![x] === '4'), `column ${x}`).toHaveLength(1);

  // Fill on transparent fills the region above the stroke; Ctrl+Z takes it back, Ctrl+Y and Ctrl+Shift+Z redo.
  await page.locator('.mb-editor').focus();
  await page.keyboard.press('g');
  await page.getByRole('radio', { name: 'Color 3' }).check();
  await clickCell(page, 0, 10);
  rows = await canvasRows(page);
  expect(rows[15]).toBe('2'.repeat(16));
  expect(rows[0]).toBe('...4........4...');
  await button('Mirror').focus();
  await page.keyboard.press('Control+z');
  expect((await canvasRows(page))[15]).toBe('.'.repeat(16));
  await page.keyboard.press('Control+y');
  expect((await canvasRows(page))[15]).toBe('2'.repeat(16));
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+Shift+z');
  expect((await canvasRows(page))[15]).toBe('2'.repeat(16));

  // The picker on a transparent pixel keeps tool and colour; on a colour it takes it and returns to the pencil.
  await page.keyboard.press('i');
  await clickCell(page, 0, 0);
  expect(await toolPressed('Pick')).toBe('true');
  expect(await page.getByRole('radio', { name: 'Color 3' }).isChecked()).toBe(true);
  await clickCell(page, 3, 0);
  expect(await toolPressed('Pencil')).toBe('true');
  expect(await page.getByRole('radio', { name: 'Color 5' }).isChecked()).toBe(true);

  // Drawing from the keyboard: arrows move the cursor from the middle, Space paints; arrows in the palette pick colours.
  await page.getByRole('radio', { name: 'Color 5' }).focus();
  await page.keyboard.press('ArrowRight');
  expect(await page.getByRole('radio', { name: 'Color 6' }).isChecked()).toBe(true);
  await page.getByRole('application').focus();
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Space');
  expect((await canvasRows(page))[7]![8]).toBe('5');
  // Space painted; it did not also start the timer through the window's shortcut.
  expect(await page.locator('.mb-mini').count()).toBe(0);
});

test('changing the grid size resamples, asking only before squashing', async () => {
  const before = await canvasRows(page);
  await chooseSize('48×48');
  expect(dialogs.asked).toEqual([]);
  const big = await canvasRows(page);
  for (let y = 0; y < 48; y++) expect(big[y]).toBe([...before[Math.floor(y / 3)]!].map((c) => c.repeat(3)).join(''));
  // Declining keeps the 48 grid; accepting squashes it back.
  dialogs.next(false, true);
  await chooseSize('16×16');
  expect(dialogs.asked).toEqual(['A smaller grid will squash your drawing. Continue?']);
  expect(await page.getByRole('radio', { name: '48×48' }).isChecked()).toBe(true);
  await chooseSize('16×16');
  expect(await canvasRows(page)).toEqual(before);
  dialogs.asked.length = 0;
  // The history starts over after a size change.
  expect(await button('Undo').isDisabled()).toBe(true);
});

test('saves with the default name and uses the scene behind the timer', async () => {
  await page.getByRole('textbox', { name: 'Scene name' }).fill('   ');
  await press('Save scene');
  await toast(page, 'Scene saved');
  const [scene] = await stored();
  expect(scene).toMatchObject({ name: 'My scene', size: 16 });
  expect(scene!.pixels.slice(0, 16)).toBe('...4........4...');
  await card('My scene').getByRole('button', { name: 'Use My scene' }).click();
  expect(await timerScene()).toBe(`custom:${scene!.id}`);
  expect(await card('My scene').getByRole('button', { name: 'My scene in use' }).isDisabled()).toBe(true);
  // The home screen draws it.
  await page.getByRole('link', { name: 'Timer' }).first().click();
  await page.locator('svg.scene[aria-label="My scene"]').first().waitFor();
  await openScenes(page);
});

test('an empty drawing is not saved, and a full storage keeps the editor open', async () => {
  await newScene();
  await press('Save scene');
  await toast(page, 'Draw something first');
  await clickCell(page, 1, 1);
  await page.getByRole('textbox', { name: 'Scene name' }).fill('Almost lost');
  // Fill local storage to its quota with another key.
  await page.evaluate(() => {
    let chunk = 'x'.repeat(1 << 20);
    for (let i = 0; ; i++) {
      try {
        localStorage.setItem(`zz.fill${i}`, chunk);
      } catch {
        if (chunk.length < 64) break;
        chunk = chunk.slice(0, chunk.length >> 1);
      }
    }
  });
  await press('Save scene');
  await toast(page, 'No room left in local storage, so nothing was saved');
  expect(await page.getByRole('heading', { name: 'New scene' }).count()).toBe(1);
  await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('zz.fill')).forEach((k) => localStorage.removeItem(k)));
  await press('Save scene');
  await toast(page, 'Scene saved');
  expect((await stored()).map((s) => s.name)).toEqual(['My scene', 'Almost lost']);
});

test('duplicates, cutting the name to the limit', async () => {
  await card('Almost lost').getByRole('button', { name: 'Edit Almost lost' }).click();
  expect(await page.getByRole('heading', { name: 'Edit scene' }).count()).toBe(1);
  await page.getByRole('textbox', { name: 'Scene name' }).fill('Twenty characters ok');
  await press('Save scene');
  await toast(page, 'Scene saved');
  await card('Twenty characters ok').getByRole('button', { name: 'Duplicate Twenty characters ok' }).click();
  await card('Twenty characters ok cop').waitFor();
  const list = await stored();
  expect(list.map((s) => s.name)).toEqual(['My scene', 'Twenty characters ok', 'Twenty characters ok cop']);
  expect(list[2]!.pixels).toBe(list[1]!.pixels);
  expect(new Set(list.map((s) => s.id)).size).toBe(3);
});

test('a share code travels to a second device; broken codes store nothing', async () => {
  await card('My scene').getByRole('button', { name: 'Copy share code My scene' }).click();
  await toast(page, 'Copied');
  const code = await page.evaluate(() => navigator.clipboard.readText());
  expect(code.startsWith('MBR1:')).toBe(true);

  const other = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const ben = await openSignedIn(other, cloud.url, newAccount('Ben Ito'));
  await openScenes(ben);
  await button('Import code', ben).click();
  const box = ben.getByRole('textbox', { name: 'Import a shared scene' });
  for (const bad of ['hello', code.slice(0, code.length >> 1), `MBR1:${'QUJD'.repeat(20_000)}`]) {
    await box.fill(bad);
    await button('Import', ben).click();
    await toast(ben, 'That code is not valid');
  }
  expect(await stored(ben)).toEqual([]);
  await box.fill(`  ${code}\n`);
  await button('Import', ben).click();
  await toast(ben, 'Imported "My scene"');
  const [mine] = await stored();
  const [theirs] = await stored(ben);
  expect(theirs).toMatchObject({ name: 'My scene', pixels: mine!.pixels, size: 16 });
  expect(theirs!.id).not.toBe(mine!.id);
  expect(await box.count()).toBe(0);
  await other.close();
});

test('deleting the scene in use moves the timer to coffee first', async () => {
  dialogs.next(true);
  await card('My scene').getByRole('button', { name: 'Delete My scene' }).click();
  expect(dialogs.asked).toEqual(['Delete "My scene"?']);
  await expect.poll(() => card('My scene').count()).toBe(0);
  expect(await timerScene()).toBe('coffee');
  expect(await card('Coffee').getByRole('button', { name: 'Coffee in use' }).isDisabled()).toBe(true);
});

test('images are converted; huge, broken and non-image files are refused', async () => {
  await newScene();
  const input = page.locator('input[type=file]');
  await input.setInputFiles({ name: 'wide.png', mimeType: 'image/png', buffer: solidPng(200, 100, [0xb1, 0x3e, 0x53, 255]) });
  await toast(page, 'Image converted to pixels');
  let rows = await canvasRows(page);
  expect(rows.map((r, y) => [y, r])).toEqual(rows.map((_, y) => [y, y >= 8 && y <= 23 ? '2'.repeat(32) : '.'.repeat(32)]));

  const refusals: [string, Buffer, string][] = [
    ['huge.png', hugePngHeader(20_000, 20_000), 'That image is too large to convert'],
    ['notes.png', Buffer.from('these are my notes, not a picture'), 'Could not read that image'],
    ['cut.png', solidPng(40, 40, [0, 0, 0, 255]).subarray(0, 60), 'Could not read that image'],
  ];
  for (const [name, buffer, message] of refusals) {
    await input.setInputFiles({ name, mimeType: 'image/png', buffer });
    await toast(page, message);
    expect(await canvasRows(page)).toEqual(rows);
  }

  await input.setInputFiles({ name: 'dot.png', mimeType: 'image/png', buffer: solidPng(1, 1, [0x41, 0xa6, 0xf6, 255]) });
  await toast(page, 'Image converted to pixels');
  rows = await canvasRows(page);
  expect(rows).toEqual(Array.from({ length: 32 }, () => 'a'.repeat(32)));
  await page.getByRole('switch', { name: 'Reveal the picture while I focus' }).check();
  await page.getByRole('slider', { name: /^Preview progress: 60%$/ }).waitFor();
  await capture('editor', () => page.getByRole('heading', { name: 'New scene' }).evaluate((h) => h.closest('.mb-page-head')!.scrollIntoView()));
  dialogs.next(true);
  await press('Cancel');
  await page.getByRole('heading', { name: 'Scenes', exact: true }).waitFor();
  expect((await stored()).length).toBe(2);
});

test('Cancel asks before dropping unsaved changes, and only then', async () => {
  const question = 'Leave the editor? Your unsaved changes to this scene will be lost.';
  const inList = () => page.getByRole('heading', { name: 'Scenes', exact: true }).count();
  // [what is done in the editor, asked?, answer]
  const cases: [string, () => Promise<void>, boolean, boolean][] = [
    ['nothing', async () => undefined, false, true],
    ['tools and colours only', async () => (await page.keyboard.press('e'), await page.getByRole('radio', { name: 'Color 3' }).click()), false, true],
    ['a stroke, kept by saying no', async () => clickCell(page, 2, 2), true, false],
    ['a stroke, dropped by saying yes', async () => clickCell(page, 2, 2), true, true],
    ['a stroke undone again', async () => (await clickCell(page, 4, 4), await page.keyboard.press('Control+z')), false, true],
  ];
  for (const [what, act, asks, answer] of cases) {
    if ((await inList()) > 0) await newScene();
    await act();
    const before = dialogs.asked.length;
    if (asks) dialogs.next(answer);
    await press('Cancel');
    expect(dialogs.asked.slice(before), what).toEqual(asks ? [question] : []);
    await expect.poll(inList, { message: what }).toBe(answer ? 1 : 0);
  }
  // an edited scene renamed counts as changed; opened and left alone, it does not
  await card('Twenty characters ok').getByRole('button', { name: 'Edit Twenty characters ok' }).click();
  await press('Cancel');
  await expect.poll(inList).toBe(1);
  await card('Twenty characters ok').getByRole('button', { name: 'Edit Twenty characters ok' }).click();
  await page.getByRole('textbox', { name: 'Scene name' }).fill('Renamed');
  dialogs.next(true);
  await press('Cancel');
  expect(dialogs.asked.at(-1)).toBe(question);
  await expect.poll(inList).toBe(1);
  expect((await stored()).map((s) => s.name)).toContain('Twenty characters ok');
});

test('icon-only card actions show their names on focus and hover, and sharing has its own icon', async () => {
  const actions = card('Twenty characters ok').locator('.mb-scene-icon');
  const tips = await actions.evaluateAll((els) => els.map((el) => [el.getAttribute('aria-label'), getComputedStyle(el, '::after').content]));
  expect(tips).toEqual([
    ['Edit Twenty characters ok', '"Edit"'],
    ['Duplicate Twenty characters ok', '"Duplicate"'],
    ['Copy share code Twenty characters ok', '"Copy share code"'],
    ['Delete Twenty characters ok', '"Delete"'],
  ]);
  const share = card('Twenty characters ok').getByRole('button', { name: 'Copy share code Twenty characters ok' });
  const tipShown = () => share.evaluate((el) => getComputedStyle(el, '::after').visibility);
  expect(await tipShown()).toBe('hidden');
  await page.getByRole('button', { name: 'Duplicate Twenty characters ok', exact: true }).focus();
  await page.keyboard.press('Tab');
  await expect.poll(tipShown).toBe('visible');
  // the share picture of the icon set (three linked dots), not the upload arrow
  expect(await share.locator('svg path').getAttribute('d')).toMatch(/^M7 0h3v1h-3zM5 1h5v1h-5z/);
  await page.mouse.move(0, 0);
});

test('the list with scenes and the import panel', async () => {
  await button('Import code').click();
  await capture('list', () => page.getByRole('heading', { name: 'Scenes', exact: true }).evaluate((h) => h.closest('.mb-page-head')!.scrollIntoView()));
  await button('Cancel').click();
});
