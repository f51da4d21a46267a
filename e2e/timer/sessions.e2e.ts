// Saving study sessions through the app's own code and the real Firebase SDK
// in Chromium, against a local cloud with the product's access rules, as
// signed-in students on one or two devices. Days come from a controlled clock.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, type Browser } from '../support/browser';
import { startLocalcloud, type Localcloud } from '../support/localcloud';
import { googleTokensFor, type GoogleTokens } from '../support/oauth';
import { signInSdkDevice } from '../support/sdk-device';
import { buildTestPage, serveSdkPage, type SdkPages } from '../support/sdk-page';

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, '../../ui');
let cloud: Localcloud;
let pages: SdkPages;
let browser: Browser;

beforeAll(async () => {
  cloud = await startLocalcloud({ memory: true });
  const dir = await buildTestPage(join(here, 'record-page'), [join(ui, 'cloud'), join(ui, 'timer/recording'), join(ui, 'timer')]);
  pages = await serveSdkPage(dir);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await cloud?.stop();
});

let counter = 0;
const uniq = () => `${Date.now().toString(36)}${counter++}`;

async function newStudent(name = 'Student'): Promise<GoogleTokens> {
  return googleTokensFor(cloud.url, { name, email: `s${uniq()}@example.com` });
}

/** A device: its own browser context (or a window in `context`) and Firebase app, signed in with the tokens. */
async function device(tokens: GoogleTokens, withProfile = true, context?: BrowserContext): Promise<Page> {
  const page = await pages.open(context ?? (await browser.newContext()));
  await signInSdkDevice(page, cloud.url, tokens, `device-${uniq()}`);
  await page.evaluate(async (withProfile) => {
    const w = window as any;
    const { doc, getDoc } = w.fb.firestore;
    const u = w.au.currentUser;
    if (withProfile) await w.mb.ensureProfile(w.db, { uid: u.uid, email: u.email, displayName: u.displayName });
    /** The stored profile as the profile store would deliver it. */
    w.profile = async (uid: string = w.uid) => {
      const snap = await getDoc(doc(w.db, 'users', uid));
      return snap.exists() ? { ...snap.data(), uid } : { uid };
    };
  }, withProfile);
  return page;
}

type When = [number, number, number, number, number]; // local year, month (1-12), day, hour, minute

interface Outcome {
  totals?: { totalSeconds: number; todaySeconds: number; streak: number };
  code?: string;
  message?: string;
}

/** recordSession for the signed-in student (or `ownerUid`'s profile), with the clock at `when`. */
function record(page: Page, seconds: number, when: When, extra: { taskId?: string; subject?: string; ownerUid?: string; id?: string } = {}) {
  return page.evaluate(
    async ({ seconds, when, extra }): Promise<Outcome> => {
      const w = window as any;
      const [y, mo, d, h, mi] = when;
      const profile = await w.profile(extra.ownerUid ?? w.uid);
      try {
        const totals = await w.mb.recordSessionIn(
          w.db,
          profile,
          { id: extra.id, seconds, mode: 'pomodoro', subject: extra.subject ?? '', taskId: extra.taskId ?? null },
          { now: () => new Date(y, mo - 1, d, h, mi) },
        );
        return { totals };
      } catch (e: any) {
        return { code: e?.code, message: e?.message };
      }
    },
    { seconds, when, extra },
  );
}

function stored(page: Page, path?: string) {
  return page.evaluate(async (p) => {
    const w = window as any;
    const { doc, getDoc } = w.fb.firestore;
    const snap = await getDoc(doc(w.db, p ?? `users/${w.uid}`));
    return snap.exists() ? snap.data() : null;
  }, path);
}

function sessions(page: Page) {
  return page.evaluate(async () => {
    const w = window as any;
    const { collection, getDocs } = w.fb.firestore;
    const snap = await getDocs(collection(w.db, 'users', w.uid, 'sessions'));
    return snap.docs
      .map((d: any) => {
        const { createdAt, ...rest } = d.data();
        return { ...rest, serverTime: typeof createdAt?.toMillis === 'function', id: d.id as string };
      })
      .sort((a: any, b: any) => a.day.localeCompare(b.day) || a.seconds - b.seconds);
  });
}

describe('recordSession', () => {
  it('rolls the day, week and streak counters and adds one session document per save', async () => {
    const page = await device(await newStudent());
    // Sunday 23:50, then Monday just after midnight: a new day and a new week.
    expect((await record(page, 600, [2026, 3, 15, 23, 50], { subject: 'Calculus' })).totals).toEqual({ totalSeconds: 600, todaySeconds: 600, streak: 1 });
    expect((await record(page, 3000, [2026, 3, 16, 0, 1])).totals).toEqual({ totalSeconds: 3600, todaySeconds: 3000, streak: 2 });
    expect(await stored(page)).toMatchObject({ todayKey: '2026-03-16', weekKey: '2026-03-16', weekSeconds: 3000, lastDay: '2026-03-16', longestSession: 3000 });
    // Same day: the streak stays.
    expect((await record(page, 60, [2026, 3, 16, 10, 0])).totals).toEqual({ totalSeconds: 3660, todaySeconds: 3060, streak: 2 });
    // Thursday after a missed day: streak 1, the week goes on.
    expect((await record(page, 120, [2026, 3, 18, 9, 0])).totals).toEqual({ totalSeconds: 3780, todaySeconds: 120, streak: 1 });
    expect(await stored(page)).toMatchObject({ weekKey: '2026-03-16', weekSeconds: 3180, todayKey: '2026-03-18', longestSession: 3000 });

    const id = expect.stringMatching(/^[A-Za-z0-9]{20}$/);
    expect(await sessions(page)).toEqual([
      { seconds: 600, mode: 'pomodoro', subject: 'Calculus', day: '2026-03-15', serverTime: true, id },
      { seconds: 60, mode: 'pomodoro', subject: '', day: '2026-03-16', serverTime: true, id },
      { seconds: 3000, mode: 'pomodoro', subject: '', day: '2026-03-16', serverTime: true, id },
      { seconds: 120, mode: 'pomodoro', subject: '', day: '2026-03-18', serverTime: true, id },
    ]);
  });

  it("adds to the linked task's time; a deleted task still saves", async () => {
    const page = await device(await newStudent());
    const taskPath = await page.evaluate(async () => {
      const w = window as any;
      const { addDoc, collection } = w.fb.firestore;
      const ref = await addDoc(collection(w.db, 'users', w.uid, 'tasks'), { title: 'Read', done: false, spentSeconds: 100, estMin: 0, due: '', createdAt: Date.now() });
      return ref.path as string;
    });
    const taskId = taskPath.split('/').pop()!;
    await record(page, 900, [2026, 3, 16, 9, 0], { taskId });
    await record(page, 300, [2026, 3, 16, 9, 30], { taskId });
    await expect.poll(async () => (await stored(page, taskPath))?.spentSeconds, { timeout: 10_000 }).toBe(1300);

    const gone = await record(page, 120, [2026, 3, 16, 10, 0], { taskId: 'deleted-task' });
    expect(gone.totals).toEqual({ totalSeconds: 1320, todaySeconds: 1320, streak: 1 });
    expect(await stored(page, `users/${await page.evaluate(() => (window as any).uid)}/tasks/deleted-task`)).toBeNull();
  });

  it('two devices of one student saving at the same moment lose no seconds', async () => {
    const tokens = await newStudent();
    const laptop = await device(tokens);
    const desktop = await device(await googleTokensFor(cloud.url, { sub: tokens.sub }), false);
    const results = await Promise.all([
      record(laptop, 1500, [2026, 3, 16, 9, 0]),
      record(desktop, 900, [2026, 3, 16, 9, 0]),
      record(laptop, 600, [2026, 3, 16, 9, 0]),
    ]);
    expect(results.every((r) => r.totals)).toBe(true);
    expect(await stored(laptop)).toMatchObject({ totalSeconds: 3000, todaySeconds: 3000, weekSeconds: 3000, streak: 1, longestSession: 1500 });
    expect(await sessions(laptop)).toHaveLength(3);
  });

  it('another student can neither add to your sessions nor change your counters', async () => {
    const owner = await device(await newStudent('Owner'));
    const other = await device(await newStudent('Other'));
    const ownerUid = await owner.evaluate(() => (window as any).uid as string);
    await record(owner, 600, [2026, 3, 16, 9, 0]);

    const direct = await other.evaluate(async (uid) => {
      const w = window as any;
      const { addDoc, collection, serverTimestamp } = w.fb.firestore;
      try {
        await addDoc(collection(w.db, 'users', uid, 'sessions'), { seconds: 60000, mode: 'focus', subject: '', day: '2026-03-16', createdAt: serverTimestamp() });
        return 'written';
      } catch (e: any) {
        return e.code as string;
      }
    }, ownerUid);
    expect(direct).toBe('permission-denied');
    expect((await record(other, 6000, [2026, 3, 16, 9, 0], { ownerUid })).code).toBe('permission-denied');

    expect(await stored(owner)).toMatchObject({ totalSeconds: 600 });
    expect(await sessions(owner)).toHaveLength(1);
  });
});

describe('saveSession', () => {
  /** Saves through the app's recorder with a real timer store; returns the notice and any milestone notification. */
  async function save(page: Page, seconds: number, when: When, cfg: Record<string, unknown> = {}) {
    return page.evaluate(
      async ({ seconds, when, cfg }) => {
        const w = window as any;
        const [y, mo, d, h, mi] = when;
        const now = () => new Date(y, mo - 1, d, h, mi);
        w.timer ??= new w.mb.TimerStore({ storage: null });
        const timer = w.timer;
        w.notices ??= new w.mb.NoticeStore();
        w.notices.clear();
        timer.setCfg(cfg);
        timer.setSubject('Calculus');
        const notified: { title: string; body: string }[] = [];
        const profile = await w.profile();
        const saveSession = w.mb.createSaveSession({
          timer,
          say: w.notices.say,
          profile: () => profile,
          record: (p: unknown, s: unknown) => w.mb.recordSessionIn(w.db, p, s, { now }),
          notify: (title: string, body: string) => notified.push({ title, body }),
          now,
          storage: null,
        });
        await saveSession(seconds);
        return { notice: (w.notices.getSnapshot().notice?.text ?? null) as string | null, notified };
      },
      { seconds, when, cfg },
    );
  }

  it('a first one-hour session levels up with two achievements, and says so on the desktop', async () => {
    const page = await device(await newStudent());
    const first = await save(page, 3600, [2026, 3, 16, 9, 0]);
    expect(first.notice).toBe('⬆ Level up! You are now level 1 · 🏆 Achievements: First steps, Deep dive · 🔥 1');
    expect(first.notified).toEqual([{ title: 'Mossbright', body: '⬆ Level up! You are now level 1\n🏆 Achievements: First steps, Deep dive' }]);

    // Under a minute nothing is written; exactly a minute is.
    expect((await save(page, 59, [2026, 3, 16, 10, 0])).notice).toBe("Sessions under 1 minute aren't saved.");
    expect((await save(page, 60, [2026, 3, 16, 10, 0])).notice).toBe('+1m saved · Lv 1 · 🔥 1');
    // The next day: the goal of 30 minutes is reported by the save that crosses it only.
    const goal = { dailyGoalMin: 30 };
    expect((await save(page, 1200, [2026, 3, 17, 9, 0], goal)).notice).toBe('+20m saved · Lv 1 · 🔥 2');
    const crossing = await save(page, 900, [2026, 3, 17, 11, 0], goal);
    expect(crossing.notice).toBe('🎯 Daily goal reached! 35m today · ⬆ Level up! You are now level 2 · 🔥 2');
    expect(crossing.notified).toHaveLength(1);
    expect((await save(page, 600, [2026, 3, 17, 12, 0], goal)).notice).toBe('+10m saved · Lv 2 · 🔥 2');
    expect(await sessions(page)).toHaveLength(5);
  });

  it('without a profile document nothing is written and the notice says "Could not save: " with the reason', async () => {
    const page = await device(await newStudent(), false);
    expect((await record(page, 600, [2026, 3, 16, 9, 0])).message).toBe('Your profile was not found.');
    const outcome = await save(page, 600, [2026, 3, 16, 9, 0]);
    expect(outcome.notice).toBe('Could not save: Your profile was not found.');
    expect(outcome.notified).toEqual([]);
    expect(await stored(page)).toBeNull();
    expect(await sessions(page)).toEqual([]);
  });
});

describe('a session whose save failed', () => {
  it('saved again under its id (the first answer lost) counts once, also from two devices at once', async () => {
    const tokens = await newStudent();
    const laptop = await device(tokens);
    const desktop = await device(await googleTokensFor(cloud.url, { sub: tokens.sub }), false);
    const taskId = await laptop.evaluate(async () => {
      const w = window as any;
      const { addDoc, collection } = w.fb.firestore;
      return (await addDoc(collection(w.db, 'users', w.uid, 'tasks'), { title: 'Read', done: false, spentSeconds: 0, estMin: 0, due: '', createdAt: 1 })).id as string;
    });
    const first = await record(laptop, 1500, [2026, 3, 16, 9, 0], { id: 'finishedA0000000001', taskId });
    expect(first.totals).toEqual({ totalSeconds: 1500, todaySeconds: 1500, streak: 1 });
    // The retry: same id, later the same day. The counters, the session and the task time stay as they were.
    expect((await record(laptop, 1500, [2026, 3, 16, 9, 5], { id: 'finishedA0000000001', taskId })).totals).toEqual({
      ...first.totals,
      alreadySaved: true,
    });

    const both = await Promise.all([
      record(laptop, 900, [2026, 3, 16, 10, 0], { id: 'finishedB0000000002' }),
      record(desktop, 900, [2026, 3, 16, 10, 0], { id: 'finishedB0000000002' }),
    ]);
    expect(both.map((r) => r.totals?.totalSeconds)).toEqual([2400, 2400]);
    expect(await stored(laptop)).toMatchObject({ totalSeconds: 2400, todaySeconds: 2400, weekSeconds: 2400, longestSession: 1500 });
    expect((await sessions(laptop)).map((s: any) => [s.id, s.seconds])).toEqual([
      ['finishedB0000000002', 900],
      ['finishedA0000000001', 1500],
    ]);
    const uid = await laptop.evaluate(() => (window as any).uid as string);
    await expect.poll(async () => (await stored(laptop, `users/${uid}/tasks/${taskId}`))?.spentSeconds).toBe(1500);
  });

  it('refused by the access rules (signed out meanwhile) waits, and is saved once after signing in again', async () => {
    const tokens = await newStudent();
    const page = await device(tokens);
    const outcome = await page.evaluate(
      async ({ idToken, accessToken }) => {
        const w = window as any;
        const { auth } = w.fb;
        const now = () => new Date(2026, 2, 16, 9, 0);
        const key = `mb.pendingSessions.${w.uid}`;
        const profile = await w.profile();
        const timer = new w.mb.TimerStore({ storage: null });
        const notices = new w.mb.NoticeStore();
        const saveSession = w.mb.createSaveSession({
          timer,
          say: notices.say,
          profile: () => profile,
          record: (p: unknown, s: unknown) => w.mb.recordSessionIn(w.db, p, s, { now }),
          notify: () => undefined,
          now,
        });
        await auth.signOut(w.au);
        await saveSession(1500);
        const refused = { notice: notices.getSnapshot().notice?.text, waiting: JSON.parse(localStorage.getItem(key) ?? '[]').length };
        await saveSession.retryPending(); // still signed out: stays, says nothing new
        const stillWaiting = JSON.parse(localStorage.getItem(key) ?? '[]').length;
        notices.clear();
        await auth.signInWithCredential(w.au, auth.GoogleAuthProvider.credential(idToken, accessToken));
        await saveSession.retryPending();
        return { refused, stillWaiting, saved: notices.getSnapshot().notice?.text, left: localStorage.getItem(key) };
      },
      { idToken: tokens.id_token, accessToken: tokens.access_token },
    );
    expect(outcome).toEqual({
      refused: { notice: 'Could not save: Missing or insufficient permissions.', waiting: 1 },
      stillWaiting: 1,
      saved: '🏆 Achievement: First steps · 🔥 1',
      left: null,
    });
    expect(await stored(page)).toMatchObject({ totalSeconds: 1500, todaySeconds: 1500, streak: 1 });
    expect(await sessions(page)).toHaveLength(1);
  });

  it('waits in the queue; two windows retrying it at once save each session once, and one says so', async () => {
    const context = await browser.newContext();
    const tokens = await newStudent();
    const windows = [await device(tokens, true, context), await device(tokens, false, context)];
    const uid = await windows[0]!.evaluate(() => (window as any).uid as string);
    for (const page of windows) {
      await page.evaluate(async () => {
        const w = window as any;
        const now = () => new Date(2026, 2, 16, 9, 0);
        const profile = await w.profile();
        w.cloudAway = false;
        w.timer = new w.mb.TimerStore({ storage: null });
        w.notices = new w.mb.NoticeStore();
        w.saveSession = w.mb.createSaveSession({
          timer: w.timer,
          say: w.notices.say,
          profile: () => profile,
          record: (p: unknown, s: unknown) => (w.cloudAway ? Promise.reject(new Error('Failed to get document because the client is offline.')) : w.mb.recordSessionIn(w.db, p, s, { now })),
          notify: () => undefined,
          now,
        });
      });
    }
    const [first, second] = windows as [Page, Page];
    const queue = () => first.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '[]').map((s: any) => s.seconds), `mb.pendingSessions.${uid}`);

    const failed = await first.evaluate(async () => {
      const w = window as any;
      w.cloudAway = true;
      for (const seconds of [600, 900, 1200]) await w.saveSession(seconds);
      w.cloudAway = false;
      return w.notices.getSnapshot().log.map((e: any) => e.text);
    });
    expect(failed).toEqual(Array(3).fill('Could not save: Failed to get document because the client is offline.'));
    expect(await queue()).toEqual([600, 900, 1200]);

    const retry = (page: Page) =>
      page.evaluate(async () => {
        const w = window as any;
        w.notices.clear();
        await w.saveSession.retryPending();
        return (w.notices.getSnapshot().notice?.text ?? null) as string | null;
      });
    const notices = await Promise.all([retry(first), retry(second)]);
    expect(notices.filter((n) => n !== null)).toEqual(['⬆ Level up! You are now level 1 · 🏆 Achievement: First steps · 🔥 1']);
    expect(await queue()).toEqual([]);
    expect(await stored(first)).toMatchObject({ totalSeconds: 2700, todaySeconds: 2700, streak: 1, longestSession: 1200 });
    expect((await sessions(first)).map((s: any) => s.seconds)).toEqual([600, 900, 1200]);
    await context.close();
  });
});
