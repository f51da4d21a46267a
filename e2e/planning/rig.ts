// What the planner and statistics tests share: the built app on a fresh local
// cloud, a signed-in student, a second device of that student with the plain
// SDK for seeding and reading, accessibility checks and screenshots.
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { connectApp, signIn } from '../localcloud-auth/flow';
import { newAccount, openSignedIn, startApp } from '../support/app';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import type { Localcloud } from '../support/localcloud';
import { googleTokensFor } from '../support/oauth';
import { serveSdkPage, type SdkPages } from '../support/sdk-page';

const here = dirname(fileURLToPath(import.meta.url));
export const SCREENS = resolve(here, '../../build/test-results/screens');

export interface Rig {
  server: Localcloud;
  browser: LaunchedBrowser;
  sdk: SdkPages;
  close(): Promise<void>;
}

export async function startRig(viewport = { width: 1200, height: 800 }): Promise<Rig> {
  const server = await startApp();
  const browser = await launchBrowser({ viewport });
  const sdk = await serveSdkPage();
  return {
    server,
    browser,
    sdk,
    async close() {
      await browser.close();
      await sdk.close();
      await server.stop();
    },
  };
}

export interface Student {
  uid: string;
  /** The app, signed in through the account chooser. */
  page: Page;
  /** A plain SDK page signed in as the same student, for seeding and reading documents. */
  cloud: Page;
}

/** A new student: the account is made in the chooser, then used by the app and by an SDK page. */
export async function newStudent(rig: Rig, name: string): Promise<Student> {
  const account = newAccount(name);
  const tokens = await googleTokensFor(rig.server.url, account);
  const page = await openSignedIn(rig.browser.context, rig.server.url, account);
  const cloud = await rig.sdk.open(rig.browser.context);
  await connectApp(cloud, rig.server.url, `seed-${account.email}`);
  const uid = await signIn(cloud, tokens);
  return { uid, page, cloud };
}

/** Runs `body` (source of an async function of F, db, uid, arg) on the SDK page. */
export function inCloud<T>(student: Student, body: string, arg?: unknown): Promise<T> {
  return student.cloud.evaluate(
    async ({ source, arg }) => {
      const w = window as any;
      const run = new Function('F', 'db', 'uid', 'arg', `return (async () => { ${source} })();`);
      return run(w.F, w.db, w.au.currentUser.uid, arg);
    },
    { source: body, arg },
  ) as Promise<T>;
}

/** A session document as seeded: `createdAt` in milliseconds becomes a server-style timestamp. */
export interface SeedSession {
  seconds?: unknown;
  mode?: unknown;
  subject?: unknown;
  day?: unknown;
  createdAt?: number | null | string;
}

/** Adds the documents to the student's sessions, in batches of at most 400 writes. */
export function seedSessions(student: Student, sessions: SeedSession[]): Promise<void> {
  return inCloud(
    student,
    `const list = arg;
     for (let i = 0; i < list.length; i += 400) {
       const batch = F.writeBatch(db);
       for (const s of list.slice(i, i + 400)) {
         const data = { ...s };
         if (typeof s.createdAt === 'number') data.createdAt = F.Timestamp.fromMillis(s.createdAt);
         batch.set(F.doc(F.collection(db, 'users', uid, 'sessions')), data);
       }
       await batch.commit();
     }`,
    sessions,
  );
}

/** The local day key in the browser, `offset` days from today. */
export function browserDay(page: Page, offset = 0): Promise<string> {
  return page.evaluate((n) => {
    const d = new Date();
    d.setDate(d.getDate() + n);
    const two = (x: number) => String(x).padStart(2, '0');
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
  }, offset);
}

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/** Serious and critical accessibility problems of the screen (the shell's main area), one line each. */
export async function axeProblems(page: Page): Promise<string[]> {
  // Evaluated by the browser's debugging channel, not as a script element: the
  // built app's security policy refuses inline scripts.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const axe = (window as any).axe;
    const result = await axe.run({ include: [['main']] }, { resultTypes: ['violations'] });
    return (result.violations as any[])
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n: any) => n.target.join(' ')).slice(0, 5).join(', ')}`);
  });
}

export const THEMES = ['dark', 'nord'] as const;

export async function setTheme(page: Page, theme: string): Promise<void> {
  await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
}

/** Saves a full-page picture as build/test-results/screens/<name>.png. */
export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(SCREENS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SCREENS, `${name}.png`), fullPage: true });
}
