// What the challenge and friend tests share: one local cloud serving the
// built app, one Chromium, and students each on a device (context) of their
// own, with the app signed in and a second page running the app's cloud code
// as the same student for saving sessions and reading documents.
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { newAccount, openSignedIn, startApp } from '../support/app';
import { seriousViolations } from '../support/axe';
import { launchChromium } from '../support/browser';
import type { Localcloud } from '../support/localcloud';
import { googleTokensFor } from '../support/oauth';
import { signInSdkDevice } from '../support/sdk-device';
import { buildTestPage, serveSdkPage, type SdkPages } from '../support/sdk-page';

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, '../../ui');
export const SCREENS = resolve(here, '../../build/test-results/screens');

// The kit has dark themes only: the default and its palest one.
export const THEMES = ['dark', 'nord'] as const;
export const WIDTHS = [
  ['', { width: 1200, height: 800 }],
  ['-narrow', { width: 700, height: 860 }],
] as const;

export interface Student {
  name: string;
  uid: string;
  username: string;
  context: BrowserContext;
  /** The app, signed in through the account chooser; null for a student who only uses the cloud page. */
  page: Page | null;
  /** The app's cloud code signed in as the same student. */
  cloud: Page;
}

export interface StudentOptions {
  /** Sign in to the app too (default true). */
  app?: boolean;
  /** Install a page clock that starts now and runs on, for timer runs. */
  clock?: boolean;
  /** Local storage entries set before the app loads. */
  stored?: Record<string, string>;
  viewport?: { width: number; height: number };
}

export interface SocialRig {
  cloud: Localcloud;
  browser: Browser;
  student(name: string, options?: StudentOptions): Promise<Student>;
  close(): Promise<void>;
}

let counter = 0;

export async function startSocialRig(): Promise<SocialRig> {
  const cloud = await startApp();
  const browser = await launchChromium();
  const dir = await buildTestPage(join(here, 'cloud-page'), [join(ui, 'cloud'), join(ui, 'timer')]);
  const pages: SdkPages = await serveSdkPage(dir);
  return {
    cloud,
    browser,
    async student(name, options = {}) {
      const context = await browser.newContext({ viewport: options.viewport ?? { width: 1200, height: 800 } });
      const account = newAccount(name);
      const tokens = await googleTokensFor(cloud.url, account);
      const device = await pages.open(context);
      const uid = await signInSdkDevice(device, cloud.url, tokens, `social-${counter++}`);
      await device.evaluate(async () => {
        const w = window as any;
        const u = w.au.currentUser;
        await w.mb.ensureProfile(w.db, { uid: u.uid, email: u.email, displayName: u.displayName });
      });
      let page: Page | null = null;
      if (options.app !== false) {
        if (options.stored) {
          await context.addInitScript((entries) => {
            for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
          }, options.stored);
        }
        if (options.clock) await context.clock.install({ time: new Date() });
        page = await openSignedIn(context, cloud.url, account);
      }
      const student: Student = { name, uid, username: '', context, page, cloud: device };
      student.username = ((await stored(student, `users/${uid}`)) as { username: string }).username;
      return student;
    },
    async close() {
      await browser.close().catch(() => undefined);
      await pages.close();
      await cloud.stop();
    },
  };
}

/**
 * Runs `body` (source of an async function of (mb, F, db, me, arg), where
 * `me` is the student's stored profile) on the student's cloud page.
 * Resolves with its result, or { error: code or message } when it throws.
 */
export function inCloud<T = unknown>(student: Student, body: string, arg?: unknown): Promise<T> {
  return student.cloud.evaluate(
    async ({ source, arg }) => {
      const w = window as any;
      const F = w.fb.firestore;
      const snap = await F.getDoc(F.doc(w.db, 'users', w.uid));
      const me = { ...snap.data(), uid: w.uid };
      const run = new Function('mb', 'F', 'db', 'me', 'arg', `return (async () => { ${source} })();`);
      try {
        return await run(w.mb, F, w.db, me, arg);
      } catch (e: any) {
        return { error: e?.code ?? e?.message ?? String(e) };
      }
    },
    { source: body, arg },
  ) as Promise<T>;
}

/** A stored document as the student reads it from the server, or null. */
export function stored(student: Student, path: string): Promise<Record<string, unknown> | null> {
  return inCloud(student, 'const s = await F.getDocFromServer(F.doc(db, arg)); return s.exists() ? s.data() : null;', path);
}

/** Local date parts of now plus `days` and an hour, for recordSessionIn's clock. */
export type When = { days: number; hour?: number };

/**
 * Saves a session through recordSession as the student, with the day `days`
 * from today on the recording clock; challenges are credited with the real
 * clock for their live window.
 */
export function recordSession(student: Student, seconds: number, when: When = { days: 0 }): Promise<unknown> {
  return inCloud(
    student,
    `const d = new Date(); d.setDate(d.getDate() + arg.days); d.setHours(arg.hour, 0, 0, 0);
     return mb.recordSessionIn(db, me, { seconds: arg.seconds, mode: 'focus', subject: '', taskId: null }, {
       now: () => new Date(d),
       credit: (p, s, t, day) => mb.creditChallenges(p, s, t, day, { db }),
     });`,
    { seconds, days: when.days, hour: when.hour ?? 12 },
  );
}

/** Presses a button from the keyboard: focus it, then Enter. */
export async function press(target: Locator, key = 'Enter'): Promise<void> {
  await target.focus();
  await target.page().keyboard.press(key);
}

/** Goes to a screen through the sidebar, without reloading the page. */
export async function openScreen(page: Page, link: string, path: RegExp): Promise<void> {
  await page.getByRole('link', { name: link }).click();
  await page.waitForURL(path);
}

/** Serious and critical accessibility problems of the screen itself. */
export async function axeProblems(page: Page): Promise<string[]> {
  const found = await seriousViolations(page, ['.mb-main']);
  return found.map((v) => `${v.impact} ${v.id}: ${v.targets.slice(0, 3).join(' | ')}`);
}

export async function setTheme(page: Page, theme: string): Promise<void> {
  await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
}

/** Pictures and an accessibility check of the current state in every theme and width. */
export async function capture(
  page: Page,
  screen: string,
  state: string,
  check: (problems: string[], label: string) => void,
): Promise<void> {
  mkdirSync(SCREENS, { recursive: true });
  for (const [suffix, viewport] of WIDTHS) {
    await page.setViewportSize(viewport);
    for (const theme of THEMES) {
      await setTheme(page, theme);
      check(await axeProblems(page), `${screen}-${state}${suffix} in ${theme}`);
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: resolve(SCREENS, `${screen}-${state}${suffix}-${theme}.png`), fullPage: true });
    }
  }
  await setTheme(page, 'dark');
  await page.setViewportSize(WIDTHS[0][1]);
}
