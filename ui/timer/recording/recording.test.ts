import { describe, expect, it } from 'vitest';
import type { NoticeKind } from '../../base/notices';
import { FRESH_COUNTERS, rollCounters, type SessionInput, type SessionTotals, type StudyCounters } from '../../base/study';
import { MemoryStorage } from '../../base/testing/fakeClock';
import { addDays, dayKey, weekKey } from '../../base/time';
import { achievementStatus, newAchievementTitles } from './achievements';
import { createSaveSession } from './saveSession';
import { recentSubjects, rememberSubject, SUBJECTS_KEY } from './subjects';
import type { TimerConfig } from '../config';
import { DEFAULT_CONFIG } from '../config';

const NOON = new Date(2026, 2, 11, 12, 0); // a Wednesday
const today = dayKey(NOON);
const yesterday = dayKey(addDays(NOON, -1));

/** A student as created at the first sign-in, with `fields` laid over. */
function profile(fields: Partial<StudyCounters> = {}): StudyCounters {
  return { uid: 'u1', ...FRESH_COUNTERS, ...fields };
}

describe('counter rules', () => {
  const roll = (r: Partial<StudyCounters> & { weekKey?: string; weekSeconds?: number }, seconds: number, at: Date) =>
    rollCounters(r as Record<string, unknown>, seconds, dayKey(at), weekKey(at), dayKey(addDays(at, -1)));

  it.each([
    ['first save', {}, 'totals 1500, streak 1', { totalSeconds: 1500, todaySeconds: 1500, weekSeconds: 1500, streak: 1 }],
    ['same day adds, streak unchanged', { totalSeconds: 100, todayKey: today, todaySeconds: 100, weekKey: weekKey(NOON), weekSeconds: 400, streak: 3, lastDay: today }, '', { totalSeconds: 1600, todaySeconds: 1600, weekSeconds: 1900, streak: 3 }],
    ['next day: today restarts, streak + 1', { totalSeconds: 100, todayKey: yesterday, todaySeconds: 100, weekKey: weekKey(NOON), weekSeconds: 400, streak: 3, lastDay: yesterday }, '', { totalSeconds: 1600, todaySeconds: 1500, weekSeconds: 1900, streak: 4 }],
    ['after a missed day the streak is 1', { streak: 9, lastDay: dayKey(addDays(NOON, -2)) }, '', { streak: 1 }],
    ['last week does not count this week', { weekKey: weekKey(addDays(NOON, -7)), weekSeconds: 9000 }, '', { weekSeconds: 1500 }],
    ['unreadable stored fields count as nothing', { totalSeconds: 'x' as unknown as number, streak: null as unknown as number, lastDay: 5 as unknown as string }, '', { totalSeconds: 1500, streak: 1 }],
  ])('%s', (_name, r, _note, expected) => {
    expect(roll(r, 1500, NOON)).toMatchObject({ ...expected, todayKey: today, lastDay: today, weekKey: weekKey(NOON) });
  });

  it('a save just after midnight counts wholly for the new day; Monday starts a new week', () => {
    const sunday = new Date(2026, 2, 15, 23, 50);
    const monday = new Date(2026, 2, 16, 0, 1);
    const before = roll({}, 600, sunday);
    const after = roll(before, 3000, monday);
    expect(after).toMatchObject({ todayKey: '2026-03-16', todaySeconds: 3000, weekKey: '2026-03-16', weekSeconds: 3000, streak: 2 });
    expect(after.longestSession).toBe(3000);
  });
});

describe('achievements', () => {
  it('measures each entry and caps the value at its goal', () => {
    const status = achievementStatus(profile({ totalSeconds: 40000, streak: 3, lastDay: yesterday, longestSession: 3600 }), NOON);
    const byId = Object.fromEntries(status.map((a) => [a.id, a]));
    expect(status.map((a) => a.id)).toEqual(['first', 'h10', 'h50', 'h100', 'h500', 's3', 's7', 's30', 'm1', 'm3', 'l10', 'l50', 'l100']);
    expect(byId.first).toMatchObject({ title: 'First steps', value: 600, goal: 600, done: true, icon: 'star' });
    expect(byId.h10).toMatchObject({ value: 36000, done: true });
    expect(byId.h50).toMatchObject({ value: 40000, done: false });
    expect(byId.s3).toMatchObject({ value: 3, done: true });
    expect(byId.m1?.done).toBe(true);
    expect(byId.l10).toMatchObject({ value: 6, done: false });
  });

  it('a lapsed streak is not done, so rebuilding it announces it again', () => {
    const lapsed = profile({ streak: 5, lastDay: dayKey(addDays(NOON, -3)) });
    expect(achievementStatus(lapsed, NOON).find((a) => a.id === 's3')?.done).toBe(false);
    const rebuilt = { ...lapsed, streak: 3, lastDay: today };
    expect(newAchievementTitles(lapsed, rebuilt, NOON)).toEqual(['On a roll']);
  });

  it('a missing profile field counts as 0', () => {
    expect(achievementStatus({}, NOON).every((a) => a.value === 0 && !a.done)).toBe(true);
  });
});

describe('recent subjects', () => {
  it.each([
    ['"Math" then "math" leaves "math" first', [], ['Math', 'math'], ['math']],
    ['newest first, trimmed, empty ignored', [], ['Physics', '  Chem  ', '   '], ['Chem', 'Physics']],
    ['at most 8', [], ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'], ['i', 'h', 'g', 'f', 'e', 'd', 'c', 'b']],
    ['non-text entries dropped', [1, 'Bio', null, 'Art'], ['Geo'], ['Geo', 'Bio', 'Art']],
  ])('%s', (_name, stored, remembered, expected) => {
    const storage = new MemoryStorage();
    storage.setItem(SUBJECTS_KEY, JSON.stringify(stored));
    for (const s of remembered) rememberSubject(s, storage);
    expect(recentSubjects(storage)).toEqual(expected);
  });

  it('garbage or unavailable storage gives an empty list and never throws', () => {
    const storage = new MemoryStorage();
    for (const garbage of ['{"a":1}', 'not json', '"Math"']) {
      storage.setItem(SUBJECTS_KEY, garbage);
      expect(recentSubjects(storage)).toEqual([]);
    }
    storage.broken = true;
    expect(() => rememberSubject('Math', storage)).not.toThrow();
    expect(recentSubjects(storage)).toEqual([]);
  });
});

/** A timer, a profile and a recorder that applies the counter rules in memory. */
function saver(opts: { profile?: StudyCounters | null; cfg?: Partial<TimerConfig>; fail?: unknown } = {}) {
  const said: string[] = [];
  const kinds: NoticeKind[] = [];
  const notified: { title: string; body: string }[] = [];
  const recorded: SessionInput[] = [];
  const storage = new MemoryStorage();
  const timer = {
    state: { mode: 'focus' as const, subject: 'Calculus', taskId: 't1' as string | null, cfg: { ...DEFAULT_CONFIG, ...opts.cfg } },
    getSnapshot() {
      return this.state;
    },
  };
  let current = opts.profile === undefined ? profile() : opts.profile;
  const save = createSaveSession({
    timer,
    say: (kind, text) => {
      kinds.push(kind);
      said.push(text);
    },
    profile: () => current,
    record: async (p, session): Promise<SessionTotals> => {
      recorded.push(session);
      if (opts.fail !== undefined) throw opts.fail;
      const next = rollCounters(p as unknown as Record<string, unknown>, session.seconds, today, weekKey(NOON), yesterday);
      current = { ...p, ...next };
      return { totalSeconds: next.totalSeconds, todaySeconds: next.todaySeconds, streak: next.streak };
    },
    notify: (title, body) => notified.push({ title, body }),
    now: () => NOON,
    storage,
  });
  return { save, said, kinds, notified, recorded, storage, timer };
}

describe('saveSession', () => {
  it('a first one-hour session: level up and two achievements, plural, in table order', async () => {
    const s = saver();
    await s.save(3600);
    expect(s.said).toEqual(['\u2B06 Level up! You are now level 1 \u00b7 \u{1F3C6} Achievements: First steps, Deep dive \u00b7 \u{1F525} 1']);
    expect(s.kinds).toEqual(['level-up']);
    expect(s.notified).toEqual([
      { title: 'Mossbright', body: '\u2B06 Level up! You are now level 1\n\u{1F3C6} Achievements: First steps, Deep dive' },
    ]);
    expect(s.recorded).toEqual([{ id: expect.stringMatching(/^[A-Za-z0-9]{20}$/), seconds: 3600, mode: 'focus', subject: 'Calculus', taskId: 't1' }]);
    expect(recentSubjects(s.storage)).toEqual(['Calculus']);
  });

  it.each([
    ['no milestone', profile({ totalSeconds: 12000, streak: 1, lastDay: yesterday, longestSession: 4000 }), 1500, {}, '+25m saved \u00b7 Lv 3 \u00b7 \u{1F525} 2', 'success'],
    ['two levels at once give one message', profile({ totalSeconds: 500, longestSession: 3600 }), 9000, { dailyGoalMin: 960 }, '\u2B06 Level up! You are now level 2 \u00b7 \u{1F3C6} Achievement: First steps \u00b7 \u{1F525} 1', 'level-up'],
    ['crossing the daily goal', profile({ totalSeconds: 20000, longestSession: 4000, todayKey: today, todaySeconds: 6600, streak: 1, lastDay: today }), 1200, {}, '\u{1F3AF} Daily goal reached! 2h 10m today \u00b7 \u{1F525} 1', 'success'],
    ['already past the goal: no goal message', profile({ totalSeconds: 20000, longestSession: 4000, todayKey: today, todaySeconds: 7800, streak: 1, lastDay: today }), 1200, { dailyGoalMin: 60 }, '+20m saved \u00b7 Lv 4 \u00b7 \u{1F525} 1', 'success'],
    ['exactly 60 s is saved', profile({ totalSeconds: 20000, longestSession: 4000 }), 60, {}, '+1m saved \u00b7 Lv 4 \u00b7 \u{1F525} 1', 'success'],
  ])('%s', async (_name, p, seconds, cfg, notice, kind) => {
    const s = saver({ profile: p, cfg });
    await s.save(seconds);
    expect(s.said).toEqual([notice]);
    expect(s.kinds).toEqual([kind]);
    expect(s.notified.length > 0).toBe(notice.includes('Level up') || notice.includes('goal') || notice.includes('Achievement'));
  });

  it('says what each save came to', async () => {
    expect(await saver().save(1500)).toEqual({ saved: true });
    expect(await saver().save(59)).toEqual({ saved: false, reason: 'too-short' });
    expect(await saver({ profile: null }).save(1500)).toEqual({ saved: false, reason: 'signed-out' });
    const failed = saver({ fail: new Error('offline') });
    expect(await failed.save(1500)).toEqual({ saved: false, reason: 'failed', error: 'offline', kept: true });
    const unkept = saver({ fail: 'offline' });
    unkept.storage.broken = true;
    expect(await unkept.save(1500)).toEqual({ saved: false, reason: 'failed', error: 'offline', kept: false });
  });

  it('59 s is not saved; without a profile nothing at all happens', async () => {
    const short = saver();
    await short.save(59);
    expect(short.said).toEqual(["Sessions under 1 minute aren't saved."]);
    expect(short.kinds).toEqual(['error']);
    expect(short.recorded).toEqual([]);
    expect(recentSubjects(short.storage)).toEqual([]);

    const signedOut = saver({ profile: null });
    await signedOut.save(3600);
    expect(signedOut.said).toEqual([]);
    expect(signedOut.recorded).toEqual([]);
  });

  it.each([
    ['an error message', new Error('Missing or insufficient permissions.'), 'Could not save: Missing or insufficient permissions.'],
    ['a plain text', 'offline', 'Could not save: offline'],
  ])('a failed save says "Could not save: " with %s, and still remembers the subject', async (_name, error, notice) => {
    const s = saver({ fail: error });
    await s.save(1500);
    expect(s.said).toEqual([notice]);
    expect(s.kinds).toEqual(['error']);
    expect(s.notified).toEqual([]);
    expect(recentSubjects(s.storage)).toEqual(['Calculus']);
  });

  it('milestones notify only with notifications and nGoal on; the goal is read when the save ends', async () => {
    for (const cfg of [{ notifications: false }, { nGoal: false }]) {
      const s = saver({ cfg });
      await s.save(3600);
      expect(s.said[0]).toContain('Level up');
      expect(s.notified).toEqual([]);
    }
    const s = saver({ profile: profile({ totalSeconds: 20000, longestSession: 4000, todayKey: today, todaySeconds: 1000, streak: 1, lastDay: today }) });
    const pending = s.save(1500);
    s.timer.state = { ...s.timer.state, cfg: { ...s.timer.state.cfg, dailyGoalMin: 30 } };
    await pending;
    expect(s.said).toEqual(['\u{1F3AF} Daily goal reached! 41m today \u00b7 \u{1F525} 1']);
  });
});
