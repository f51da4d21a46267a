// The app shell in a real browser against a real local cloud: gates and
// shortcuts, focus mode in full screen, notices, navigation marks, the
// profile menu by keyboard, sign-out from a room, accessibility and looks.
// The app is the test build (window.mbTest hands over the stores).
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildGallery } from '../kit/gallery';
import { newAccount } from '../support/app';
import { seriousViolations } from '../support/axe';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import { startLocalcloud, type Localcloud } from '../support/localcloud';
import { googleTokensFor } from '../support/oauth';
import { signInSdkDevice } from '../support/sdk-device';
import { serveSdkPage, type SdkPages } from '../support/sdk-page';
import { signInThroughChooser, waitForShell } from '../support/signin';

const SCREENS = resolve(__dirname, '../../build/test-results/screens');
const SHELL_PARTS = ['.mb-side-wrap', '.mb-focus', '.mb-toast', '.velmo-toaster'];

let server: Localcloud;
let browser: LaunchedBrowser;
let page: Page;
const student = newAccount('Shell Student');

beforeAll(async () => {
  server = await startLocalcloud({ staticDir: await buildGallery(), memory: true });
  browser = await launchBrowser();
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  page = await browser.context.newPage();
  await page.goto(`${server.url}/`);
  await page.waitForFunction(() => 'mbTest' in window);
  await countMutes(page);
});

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

/** Replaces the ambient mute with a counter the test can read. */
async function countMutes(p: Page): Promise<void> {
  await p.evaluate(() => {
    const w = window as any;
    w.mutes = 0;
    w.mbTest.setMuteToggle(() => (w.mutes += 1));
  });
}

function timerState(p: Page) {
  return p.evaluate(() => {
    const t = (window as any).mbTest.timer.getSnapshot();
    return { running: t.running as boolean, focusMode: t.focusMode as boolean, mutes: (window as any).mutes as number };
  });
}

const say = (p: Page, kind: string, text: string) => p.evaluate(([k, t]) => (window as any).mbTest.notices.say(k, t), [kind, text] as const);
const noticeShown = (p: Page) => p.evaluate(() => (window as any).mbTest.notices.getSnapshot().notice);
const focusBody = (p: Page) => p.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());

describe('gates and shortcuts', () => {
  it('no shortcut acts before the student is in', async () => {
    await page.getByRole('button', { name: 'Continue with Google' }).waitFor();
    await focusBody(page);
    for (const key of ['Space', 'KeyF', 'KeyM']) await page.keyboard.press(key);
    expect(await timerState(page)).toEqual({ running: false, focusMode: false, mutes: 0 });

    await signInThroughChooser(page, student);
    await waitForShell(page);
    await page.waitForFunction(() => 'mbTest' in window);
    await countMutes(page);
  });

  it('Space, F and M act on the body; Ctrl, Alt and the Windows key leave them alone', async () => {
    await focusBody(page);
    for (const key of ['Control+KeyF', 'Alt+KeyM', 'Meta+Space', 'Control+Space']) await page.keyboard.press(key);
    expect(await timerState(page)).toEqual({ running: false, focusMode: false, mutes: 0 });

    await page.keyboard.press('KeyM');
    await page.keyboard.press('Space');
    expect(await timerState(page)).toEqual({ running: true, focusMode: false, mutes: 1 });
    await page.keyboard.press('Space');
    expect(await timerState(page)).toMatchObject({ running: false });
  });

  it('Space in a text field types a space and Space on a button presses the button', async () => {
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.setAttribute('aria-label', 'Scratch field');
      document.querySelector('main')!.prepend(field);
    });
    const field = page.getByLabel('Scratch field');
    await field.click();
    await page.keyboard.type('a b');
    await page.keyboard.press('Space');
    expect(await field.inputValue()).toBe('a b ');
    await field.evaluate((el) => el.remove());

    const profileButton = page.locator('.mb-me-btn');
    await profileButton.focus();
    await page.keyboard.press('Space');
    await expect.poll(() => profileButton.getAttribute('aria-expanded')).toBe('true');
    await page.keyboard.press('Escape');
    await expect.poll(() => profileButton.getAttribute('aria-expanded')).toBe('false');
    expect(await timerState(page)).toMatchObject({ running: false, focusMode: false });
  });
});

describe('focus mode', () => {
  const overlay = () => page.getByRole('dialog', { name: 'Focus mode' });
  const inFullScreen = () => page.evaluate(() => document.fullscreenElement !== null);

  it.each([
    ['Escape', () => page.keyboard.press('Escape')],
    ['F again', () => page.keyboard.press('KeyF')],
    ['the exit button', () => page.getByRole('button', { name: 'Exit (Esc)' }).click()],
    ['leaving full screen', () => page.evaluate(() => document.exitFullscreen())],
  ])('F opens it in full screen; %s closes it and leaves full screen', async (_, leave) => {
    await focusBody(page);
    await page.keyboard.press('KeyF');
    await overlay().waitFor();
    await expect.poll(inFullScreen).toBe(true);
    await leave();
    await overlay().waitFor({ state: 'detached' });
    await expect.poll(inFullScreen).toBe(false);
    expect(await timerState(page)).toMatchObject({ focusMode: false });
  });
});

describe('notices', () => {
  it.each([
    ["Sessions under 1 minute aren't saved.", 'error'],
    ['Could not save this session.', 'error'],
    ['Daily goal reached!', 'success'],
  ])('"%s" is a kit toast of kind %s', async (text, kind) => {
    await say(page, kind, text);
    await page.locator(`.velmo-toast-${kind}`, { hasText: text }).first().waitFor();
    expect(await noticeShown(page)).toBeNull();
    expect(await page.locator('.mb-toast').count()).toBe(0);
  });

  it('a focus phase finished under a minute says so as an error toast', async () => {
    await page.evaluate(() => (window as any).mbTest.timer.start());
    await page.evaluate(() => (window as any).mbTest.timer.stop());
    await page.locator('.velmo-toast-error', { hasText: "Sessions under 1 minute aren't saved." }).first().waitFor();
  });

  it('without the kit the own toast shows, clears itself after 5 s, and clears on a click', async () => {
    const plain = await browser.context.newPage();
    await plain.route('**/velmo@1.5.0/**', (route) => route.abort());
    await plain.clock.install();
    await plain.goto(`${server.url}/`);
    await waitForShell(plain);
    expect(await plain.evaluate(() => typeof (window as any).Velmo)).toBe('undefined');
    // From here on the page's time moves only when the test says so.
    await plain.clock.pauseAt((await plain.evaluate(() => Date.now())) + 1000);

    await say(plain, 'error', 'Could not save this session.');
    const toast = plain.locator('.mb-toast');
    await toast.waitFor();
    expect(await toast.textContent()).toBe('Could not save this session.');
    expect(await toast.getAttribute('class')).toBe('mb-toast mb-toast-error');
    await plain.clock.runFor(4999);
    expect(await toast.isVisible()).toBe(true);
    await plain.clock.runFor(1);
    await toast.waitFor({ state: 'detached' });

    await say(plain, 'success', 'Saved.');
    expect(await toast.getAttribute('class')).toBe('mb-toast mb-toast-success');
    await toast.click();
    await toast.waitFor({ state: 'detached' });
    expect(await noticeShown(plain)).toBeNull();
    // The clock belongs to the whole browser context: let time flow again for the other pages.
    await plain.clock.resume();
    await plain.close();
  });
});

describe('navigation', () => {
  const current = () => page.locator('.mb-aside a[aria-current="page"]').allTextContents();

  it('a deeper path marks its route, "/" marks only Timer, and moving keeps the page', async () => {
    await page.goto(`${server.url}/rooms/deeper`);
    await waitForShell(page);
    expect(await current()).toEqual(['Study rooms']);
    await page.goto(`${server.url}/`);
    await waitForShell(page);
    expect(await current()).toEqual(['Timer']);
    await page.evaluate(() => ((window as any).marker = 1));
    await page.getByRole('link', { name: 'Stats' }).click();
    await expect.poll(current).toEqual(['Stats']);
    expect(await page.evaluate(() => (window as any).marker)).toBe(1);
    expect(await page.title()).toBe('Mossbright');
  });

  it('every screen opens at its top with focus on its heading; the first one shown keeps focus where it is', async () => {
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(`${server.url}/settings/`);
    await waitForShell(page);
    const heading = page.getByRole('heading', { level: 1 });
    await heading.waitFor();
    // The first screen of a load: nothing moved.
    expect(await page.evaluate(() => document.activeElement === document.body)).toBe(true);
    const scrollTop = () => page.locator('.mb-main').evaluate((el) => el.scrollTop);
    const headingFocused = () => page.evaluate(() => document.activeElement?.tagName === 'H1');
    const link = (name: string) => page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name, exact: true });

    for (const [from, to, title] of [
      ['Settings', 'Stats', 'Stats'],
      ['Stats', 'Settings', 'Settings'],
      ['Settings', 'Timer', 'Timer'],
    ] as const) {
      await expect.poll(() => heading.innerText()).toBe(from);
      await page.locator('.mb-main').evaluate((el) => el.scrollTo(0, el.scrollHeight));
      expect(await scrollTop()).toBeGreaterThan(0);
      // Followed from the keyboard, as a screen-reader user would.
      await link(to).focus();
      await page.keyboard.press('Enter');
      await expect.poll(() => heading.innerText()).toBe(title);
      await expect.poll(headingFocused).toBe(true);
      expect(await scrollTop()).toBe(0);
      expect(await heading.getAttribute('tabindex')).toBe('-1');
      // The heading sits in the window, not scrolled away by the focus.
      const box = (await heading.boundingBox())!;
      expect(box.y).toBeGreaterThanOrEqual(0);
      expect(box.y + box.height).toBeLessThanOrEqual(800);
    }

    // Back in history: the screen before opens at its top too.
    await page.goBack();
    await expect.poll(() => heading.innerText()).toBe('Settings');
    expect(await scrollTop()).toBe(0);
  });

  it('on a narrow window the whole page scrolls, and it too starts at the top of a new screen', async () => {
    await page.setViewportSize({ width: 700, height: 860 });
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    expect(await page.evaluate(() => window.scrollY)).toBeGreaterThan(0);
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Settings', exact: true }).click();
    await expect.poll(() => page.getByRole('heading', { level: 1 }).innerText()).toBe('Settings');
    expect(await page.evaluate(() => window.scrollY)).toBe(0);
    await page.setViewportSize({ width: 1200, height: 800 });
  });

  it('below the stacking width the navigation is one bar: every item in one row, the page right under it', async () => {
    await page.goto(`${server.url}/`);
    await waitForShell(page);
    await page.setViewportSize({ width: 700, height: 860 });
    const items = page.getByRole('navigation', { name: 'Main' }).getByRole('link');
    expect(await items.count()).toBe(8);
    const tops = await items.evaluateAll((links) => links.map((a) => Math.round(a.getBoundingClientRect().top)));
    expect(new Set(tops).size).toBe(1);
    // The screen's heading and the clock's Start button are in the first window.
    const headingTop = (await page.getByRole('heading', { level: 1 }).boundingBox())!.y;
    expect(headingTop).toBeLessThan(140);
    const start = (await page.getByRole('button', { name: 'Start', exact: true }).boundingBox())!;
    expect(start.y + start.height).toBeLessThanOrEqual(860);

    // Tab reaches an item scrolled out of the bar, which scrolls to show it; Enter follows it.
    const settings = items.filter({ hasText: 'Settings' });
    await settings.focus();
    const visible = await settings.evaluate((a) => {
      const bar = a.closest('nav')!.getBoundingClientRect();
      const box = a.getBoundingClientRect();
      return box.left >= bar.left - 1 && box.right <= bar.right + 1;
    });
    expect(visible).toBe(true);
    await page.keyboard.press('Enter');
    await expect.poll(() => settings.getAttribute('aria-current')).toBe('page');
    expect(await page.locator('.mb-aside a[aria-current="page"]').allTextContents()).toEqual(['Settings']);

    // The profile menu opens downwards, inside the window.
    await page.locator('.mb-me-btn').click();
    const menu = (await page.getByRole('menu').boundingBox())!;
    expect(menu.y).toBeGreaterThan(0);
    expect(menu.x).toBeGreaterThanOrEqual(0);
    expect(menu.x + menu.width).toBeLessThanOrEqual(700);
    await page.keyboard.press('Escape');
    await page.setViewportSize({ width: 1200, height: 800 });
  });

  it('an unknown path shows the not-found message inside the shell, with its title until left', async () => {
    await page.goto(`${server.url}/no/such/page`);
    await page.getByText('This page could not be found.').waitFor();
    expect(await page.title()).toBe('404: This page could not be found.');
    expect(await current()).toEqual([]);
    await page.getByRole('link', { name: 'Timer' }).click();
    await expect.poll(() => page.title()).toBe('Mossbright');
  });
});

describe('profile menu', () => {
  const button = () => page.locator('.mb-me-btn');
  const focused = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');
  const menuOpen = async () => (await button().getAttribute('aria-expanded')) === 'true';

  it('works by keyboard alone: open, move, copy, escape, go to settings', async () => {
    await page.goto(`${server.url}/`);
    await waitForShell(page);
    const username = await page.evaluate(() => (window as any).mbTest.profiles.getSnapshot().profile.username as string);

    await button().focus();
    await page.keyboard.press('Enter');
    expect(await page.getByRole('menu').getByRole('menuitem').allTextContents()).toEqual([
      'Settings',
      `Copy @${username}`,
      'Sign out',
    ]);
    expect(await focused()).toBe('Settings');
    await page.keyboard.press('ArrowDown');
    expect(await focused()).toBe(`Copy @${username}`);
    await page.keyboard.press('Space');
    await page.locator('.velmo-toast-success', { hasText: 'Copied' }).first().waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(`@${username}`);
    expect(await menuOpen()).toBe(false);
    expect(await page.evaluate(() => document.activeElement?.classList.contains('mb-me-btn'))).toBe(true);

    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    expect(await menuOpen()).toBe(false);

    await page.keyboard.press('Enter');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    expect(await focused()).toBe(`Copy @${username}`);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await page.waitForURL(`${server.url}/settings/`);
    expect(await menuOpen()).toBe(false);
  });

  it('a press outside the profile block closes it; one inside does not', async () => {
    await button().click();
    await page.getByRole('menu').waitFor();
    await page.locator('.mb-me-name').dispatchEvent('mousedown');
    expect(await menuOpen()).toBe(true);
    await page.locator('main').click({ position: { x: 5, y: 5 } });
    expect(await menuOpen()).toBe(false);
  });
});

async function shoot(name: string) {
  mkdirSync(SCREENS, { recursive: true });
  await page.screenshot({ path: join(SCREENS, `${name}.png`) });
}

describe('look', () => {
  it.each(['dark', 'nord'])('the shell in %s: stored theme applied at start, no serious axe finding, screenshots', async (theme) => {
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.evaluate((t) => localStorage.setItem('mb.theme', t), theme);
    await page.goto(`${server.url}/`);
    await waitForShell(page);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
    await page.evaluate(() => {
      const timer = (window as any).mbTest.timer;
      timer.joinRoom('cafe', 'Café');
      timer.start();
    });
    await page.locator('.mb-mini.room', { hasText: 'Café' }).waitFor();
    await page.locator('.mb-mini-t').waitFor();
    expect(await seriousViolations(page, SHELL_PARTS)).toEqual([]);
    await shoot(`shell-running-${theme}`);

    await page.locator('.mb-me-btn').click();
    await page.getByRole('menu').waitFor();
    expect(await seriousViolations(page, SHELL_PARTS)).toEqual([]);
    await shoot(`shell-menu-${theme}`);
    await page.keyboard.press('Escape');

    await page.setViewportSize({ width: 700, height: 860 });
    expect(await seriousViolations(page, SHELL_PARTS)).toEqual([]);
    await shoot(`shell-narrow-${theme}`);
    await page.locator('.mb-me-btn').click();
    await page.getByRole('menu').waitFor();
    await shoot(`shell-narrow-menu-${theme}`);
    await page.keyboard.press('Escape');
    await page.setViewportSize({ width: 1200, height: 800 });

    await focusBody(page);
    await page.keyboard.press('KeyF');
    await page.getByRole('dialog', { name: 'Focus mode' }).waitFor();
    expect(await seriousViolations(page, SHELL_PARTS)).toEqual([]);
    await shoot(`shell-focus-${theme}`);
    await page.keyboard.press('Escape');
    await page.evaluate(() => {
      const timer = (window as any).mbTest.timer;
      timer.pause();
      timer.leaveRoom();
    });
  });
});

describe('signing out', () => {
  let sdk: SdkPages | undefined;
  afterAll(async () => {
    await sdk?.close();
  });

  it('leaves the study room first, so other students no longer see the desk', async () => {
    await page.goto(`${server.url}/`);
    await waitForShell(page);
    const uid = await page.evaluate(() => (window as any).mbTest.profiles.getSnapshot().user.uid as string);

    // Another student watches the room's members through the SDK.
    sdk = await serveSdkPage();
    const watcher = await sdk.open(browser.context);
    const tokens = await googleTokensFor(server.url, newAccount('Watcher'));
    await signInSdkDevice(watcher, server.url, tokens, 'watcher');
    await watcher.evaluate(() => {
      const w = window as any;
      const { firestore } = w.fb;
      w.members = [];
      firestore.onSnapshot(firestore.collection(w.db, 'rooms', 'cafe', 'members'), (snap: any) => {
        w.members = snap.docs.map((d: any) => d.id);
      });
    });
    const members = () => watcher.evaluate(() => (window as any).members as string[]);

    await page.evaluate(() => (window as any).mbTest.timer.joinRoom('cafe', 'Café'));
    await expect.poll(members, { timeout: 15_000 }).toContain(uid);

    await page.locator('.mb-me-btn').focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowUp');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Sign out');
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Continue with Google' }).waitFor();
    await expect.poll(members, { timeout: 15_000 }).not.toContain(uid);
    expect(await page.evaluate(() => (window as any).mbTest.timer.getSnapshot().roomId)).toBeNull();
  });
});

describe('first sign-in without the cloud database', () => {
  it('says why the profile could not be made instead of loading forever, and "Try again" recovers', async () => {
    await page.goto(`${server.url}/`);
    const signInButton = page.getByRole('button', { name: 'Continue with Google' });
    await page.locator('.mb-me').or(signInButton).first().waitFor();
    if (await page.locator('.mb-me').isVisible()) {
      await page.locator('.mb-me-btn').click();
      await page.getByRole('menuitem', { name: 'Sign out' }).click();
    }
    await signInButton.waitFor();
    // Sign-in itself works; only the database cannot be reached.
    await page.route('**/google.firestore.v1.Firestore/**', (route) => route.abort());
    await signInThroughChooser(page, newAccount('Offline Student'));
    await page.getByText('Could not set up your profile.').waitFor({ timeout: 60_000 });
    expect((await page.getByRole('alert').textContent())?.length).toBeGreaterThan(0);
    expect(await seriousViolations(page)).toEqual([]);
    await shoot('shell-profile-failed-dark');

    await page.unroute('**/google.firestore.v1.Firestore/**');
    await page.getByRole('button', { name: 'Try again' }).click();
    await waitForShell(page);
    expect(await page.evaluate(() => (window as any).mbTest.profiles.getSnapshot().profile.username)).toMatch(/^student/);
  });
});
