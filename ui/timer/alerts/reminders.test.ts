import { describe, expect, it } from 'vitest';
import { NoticeStore } from '../../base/notices';
import { FRESH_COUNTERS, type StudyCounters } from '../../base/study';
import type { TimerConfig } from '../config';
import { dayKey } from '../../base/time';
import { FakeClock, MemoryStorage } from '../../base/testing/fakeClock';
import { TimerStore } from '../timerStore';
import { createAttention } from './notify';
import { REMINDED_KEY, REMINDER_CHECK_MS, ReminderLoop, STREAK_REMINDED_KEY, timeSettingMinutes } from './reminders';

/** Local wall-clock time on 5 January 2026 (a Monday), plus `days`. */
const at = (h: number, m: number, days = 0) => new Date(2026, 0, 5 + days, h, m).getTime();

/** A student as created at the first sign-in, with `fields` laid over. */
function profile(fields: Partial<StudyCounters> = {}): StudyCounters {
  return { uid: 'u1', ...FRESH_COUNTERS, ...fields };
}

interface Raised {
  title: string;
  body: string;
  enabled: boolean;
  time: string;
}

function setup(opts: { start: number; cfg?: Partial<TimerConfig>; profile?: StudyCounters | null; storage?: MemoryStorage }) {
  const clock = new FakeClock(opts.start);
  const storage = opts.storage ?? new MemoryStorage();
  const timer = new TimerStore({ clock, storage: new MemoryStorage() });
  timer.setCfg({ reminder: '', ...opts.cfg });
  const state = { user: opts.profile === null ? null : { uid: 'u1' }, profile: opts.profile === undefined ? profile() : opts.profile };
  const raised: Raised[] = [];
  const loop = new ReminderLoop({
    timer,
    say: () => undefined,
    profiles: { getSnapshot: () => state },
    notify: (title, body, enabled) => {
      const d = new Date(clock.now());
      raised.push({ title, body, enabled, time: `${d.getHours()}:${String(d.getMinutes()).padStart(2, '0')}` });
    },
    clock,
    storage,
  });
  return { clock, timer, state, raised, loop, storage };
}

describe('time settings', () => {
  it.each([
    ['08:00', 480],
    ['23:45', 1425],
    ['00:00', 0],
    ['25:99', 1599],
    ['7:30', null],
    ['', null],
    ['08:00 ', null],
    ['08-00', null],
    ['٠٨:٠٠', null],
    [null, null],
    [830, null],
  ])('%j reads as %j', (text, minutes) => {
    expect(timeSettingMinutes(text)).toBe(minutes);
  });
});

describe('daily reminder', () => {
  it.each([
    ['opened 29 minutes late: fires', '08:00', at(8, 29), 1],
    ['opened 30 minutes late: that day is missed', '08:00', at(8, 30), 0],
    ['opened just before: fires when the time comes', '08:00', at(7, 59), 1],
    ['one-digit hour is off', '7:30', at(7, 30), 0],
    ['out-of-range time is off, never a crash', '25:99', at(23, 59), 0],
  ])('%s', (_name, reminder, start, expected) => {
    const s = setup({ start, cfg: { reminder } });
    s.loop.start();
    s.clock.advance(24 * 3600_000 - (start - at(0, 0)) - 1);
    expect(s.raised.filter((r) => r.title === 'Time to study')).toHaveLength(expected);
    s.loop.stop();
  });

  it('a late-evening window ends at midnight', () => {
    const s = setup({ start: at(23, 40), cfg: { reminder: '23:45' } });
    s.loop.start();
    s.clock.advance(40 * 60_000);
    expect(s.raised.map((r) => r.time)).toEqual(['23:45']);

    const late = setup({ start: at(23, 59), cfg: { reminder: '23:45' } });
    late.loop.start();
    expect(late.raised).toHaveLength(1);
    const afterMidnight = setup({ start: at(0, 5, 1), cfg: { reminder: '23:45' } });
    afterMidnight.loop.start();
    expect(afterMidnight.raised).toHaveLength(0);
  });

  it('fires once a day and again the next day; the marker is written before notifying', () => {
    const s = setup({ start: at(7, 0), cfg: { reminder: '08:00' } });
    const markerAtNotify: (string | null)[] = [];
    const loop = new ReminderLoop({
      timer: s.timer,
      say: () => undefined,
      profiles: { getSnapshot: () => s.state },
      notify: () => {
        markerAtNotify.push(s.storage.getItem(REMINDED_KEY));
        throw new Error('notification service crashed');
      },
      clock: s.clock,
      storage: s.storage,
    });
    loop.start();
    s.clock.advance(48 * 3600_000);
    expect(markerAtNotify).toEqual([dayKey(new Date(at(8, 0))), dayKey(new Date(at(8, 0, 1)))]);
    loop.stop();
    expect(s.clock.pendingTimers).toBe(0);
  });

  it('does nothing until a signed-in profile is loaded', () => {
    const s = setup({ start: at(8, 0), cfg: { reminder: '08:00' }, profile: null });
    s.loop.start();
    s.clock.advance(10 * 60_000);
    expect(s.raised).toEqual([]);
    s.state.user = { uid: 'u1' };
    s.state.profile = profile();
    s.clock.advance(REMINDER_CHECK_MS);
    expect(s.raised.map((r) => r.time)).toEqual(['8:10']);
  });

  it('with notifications off it shows inside the app as an info notice', async () => {
    const clock = new FakeClock(at(8, 5));
    const timer = new TimerStore({ clock, storage: new MemoryStorage() });
    timer.setCfg({ reminder: '08:00', notifications: false });
    let desktopTried = false;
    const desktop = {
      notificationPermission: async () => 'granted' as const,
      requestNotificationPermission: async () => 'granted' as const,
      sendDesktopNotification: async () => {
        desktopTried = true;
        return true;
      },
    };
    const { notify } = createAttention(desktop, () => false); // the kit is not loaded
    const notices = new NoticeStore(clock);
    const loop = new ReminderLoop({
      timer,
      say: notices.say,
      profiles: { getSnapshot: () => ({ user: { uid: 'u1' }, profile: profile() }) },
      notify,
      clock,
      storage: new MemoryStorage(),
    });
    loop.start();
    await Promise.resolve();
    expect(desktopTried).toBe(false);
    expect(notices.getSnapshot().notice).toMatchObject({ kind: 'info', text: 'Time to study: Your daily reminder is here.' });
    loop.stop();
  });
});

describe('streak nudge', () => {
  const yesterday = dayKey(new Date(at(12, 0, -1)));
  const today = dayKey(new Date(at(12, 0)));

  it('nudges once with the streak in the text when nothing was studied today', () => {
    const s = setup({ start: at(20, 0), profile: profile({ streak: 4, lastDay: yesterday }) });
    s.loop.start();
    s.clock.advance(3 * 3600_000);
    expect(s.raised).toEqual([
      { title: 'Your streak is at risk', body: 'Study a little tonight to keep your 4-day streak.', enabled: true, time: '21:00' },
    ]);
  });

  it.each([
    ['a session was saved today', profile({ streak: 4, lastDay: today, todayKey: today, todaySeconds: 1500 }), 0],
    ['the streak is 0', profile({ streak: 0, lastDay: '' }), 0],
    ['the streak lapsed before yesterday', profile({ streak: 9, lastDay: dayKey(new Date(at(12, 0, -2))) }), 0],
    ['a focus phase is 60 s in', profile({ streak: 4, lastDay: yesterday }), 60],
  ])('skipped when %s, and not later that day', (_name, p, focusSeconds) => {
    const s = setup({ start: at(20, 59), profile: p });
    if (focusSeconds > 0) {
      s.timer.start();
      s.clock.advance(focusSeconds * 1000);
    }
    s.loop.start();
    s.clock.advance(90 * 60_000);
    expect(s.raised).toEqual([]);
    expect(s.storage.getItem(STREAK_REMINDED_KEY)).toBe(today);
  });

  it('59 s into focus still nudges; nStreak off or an unreadable time never does', () => {
    const s = setup({ start: at(20, 58), profile: profile({ streak: 2, lastDay: yesterday }) });
    s.loop.start();
    s.clock.advance(61_000);
    s.timer.start();
    s.clock.advance(59_000); // the check at 21:00:00 sees under a minute of focus
    expect(s.timer.getSnapshot().elapsed).toBe(59);
    expect(s.raised.map((r) => r.time)).toEqual(['21:00']);

    for (const cfg of [{ nStreak: false }, { streakTime: '9:00 pm' }, { streakTime: '' }]) {
      const off = setup({ start: at(21, 0), cfg, profile: profile({ streak: 2, lastDay: yesterday }) });
      off.loop.start();
      off.clock.advance(60 * 60_000);
      expect(off.raised).toEqual([]);
    }
  });
});
