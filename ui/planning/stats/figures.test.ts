import { describe, expect, test } from 'vitest';
import { sessionFromDoc } from '../../cloud/sessionRecord';
import {
  dayList,
  dayTotals,
  heatLevel,
  heatMap,
  recentSessions,
  topSubjects,
  weekBars,
  weekChange,
  weekStart,
  windowStartDay,
} from './figures';
import { at, session } from './testSessions';

// 2026-12-16 is a Wednesday; its week runs Monday 14 to Sunday 20.
const WED = at(2026, 12, 16, 15, 30);

describe('week start and the read window', () => {
  test.each([
    ['Monday just after midnight', at(2026, 12, 14, 0, 1), '2026-12-14'],
    ['Sunday just before midnight', at(2026, 12, 20, 23, 59), '2026-12-14'],
    ['a week across a month end', at(2027, 1, 2, 9), '2026-12-28'],
  ])('%s', (_n, now, monday) => {
    const start = weekStart(now);
    expect(start).toEqual(new Date(`${monday}T00:00:00`));
    expect(start.getHours()).toBe(0);
  });

  test('sessions are read from the day 90 days before today', () => {
    expect(windowStartDay(WED)).toBe('2026-09-17');
  });
});

describe('week bars', () => {
  test('30 minutes fill half a bar because the scale never drops below one hour', () => {
    const bars = weekBars(dayTotals([session('2026-12-16', 1800)]), WED);
    expect(bars.map((b) => b.label)).toEqual(['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']);
    expect(bars.map((b) => b.day)).toEqual([
      '2026-12-14', '2026-12-15', '2026-12-16', '2026-12-17', '2026-12-18', '2026-12-19', '2026-12-20',
    ]);
    expect(bars[2]!).toMatchObject({ seconds: 1800, heightPct: 50, today: true });
    expect(bars.filter((b) => b.today)).toHaveLength(1);
    expect(bars[0]!).toMatchObject({ seconds: 0, heightPct: 3, today: false });
  });

  test('a day above an hour sets the scale; sessions outside the week are not drawn', () => {
    const totals = dayTotals([
      session('2026-12-14', 3600),
      session('2026-12-14', 3600),
      session('2026-12-15', 3600),
      session('2026-12-13', 99999), // last Sunday
      session('2026-12-21', 99999), // next Monday
    ]);
    const bars = weekBars(totals, WED);
    expect(bars[0]!).toMatchObject({ seconds: 7200, heightPct: 100 });
    expect(bars[1]!).toMatchObject({ seconds: 3600, heightPct: 50 });
    expect(bars[6]!.seconds).toBe(0);
  });

  test('a tiny total still shows the lowest bar height', () => {
    expect(weekBars(dayTotals([session('2026-12-17', 60)]), WED)[3]!.heightPct).toBe(3);
  });
});

describe('change against last week', () => {
  const H = 3600;
  test.each([
    ['last week 2h, this week 3h', [['2026-12-08', 2 * H], ['2026-12-15', 3 * H]], 3 * H, 2 * H, 50],
    ['last week 2h, this week 1h', [['2026-12-08', 2 * H], ['2026-12-16', H]], H, 2 * H, -50],
    ['same time both weeks', [['2026-12-07', H], ['2026-12-20', H]], H, H, 0],
    ['a third more rounds to a whole percent', [['2026-12-07', 3 * H], ['2026-12-14', 4 * H]], 4 * H, 3 * H, 33],
    ['time only this week', [['2026-12-14', H]], H, 0, null],
    ['no time in either week', [], 0, 0, null],
    // Sunday the 13th is last week; Monday the 14th is this week; the 6th is two weeks back.
    ['the boundary days fall in the right week', [['2026-12-13', H], ['2026-12-14', 2 * H], ['2026-12-06', 5 * H]], 2 * H, H, 100],
  ] as const)('%s', (_n, rows, week, lastWeek, change) => {
    const totals = dayTotals(rows.map(([d, s]) => session(d, s)));
    expect(weekChange(totals, WED)).toEqual({ week, lastWeek, change });
  });
});

describe('heat map', () => {
  test.each([
    [0, 0], [1, 1], [1799, 1], [1800, 2], [7199, 2], [7200, 3], [14399, 3], [14400, 4], [90000, 4],
  ])('%i seconds is level %i', (seconds, level) => {
    expect(heatLevel(seconds)).toBe(level);
  });

  test('84 consecutive days from the Monday eleven weeks before this week', () => {
    const cells = heatMap(new Map(), WED);
    expect(cells).toHaveLength(84);
    expect(cells[0]!.day).toBe('2026-09-28');
    expect(new Date(`${cells[0]!.day}T00:00:00`).getDay()).toBe(1);
    expect(cells[83]!.day).toBe('2026-12-20');
    // every seventh cell is a Monday: each column of seven is one week
    for (let i = 0; i < 84; i += 7) expect(new Date(`${cells[i]!.day}T00:00:00`).getDay()).toBe(1);
  });

  test.each([
    ['on a Sunday the last column is complete', at(2026, 12, 20, 18), 0, '2026-12-20'],
    ['on a Monday six cells of the last column are future', at(2026, 12, 14, 9), 6, '2026-12-14'],
    ['just before midnight on Wednesday four are future', at(2026, 12, 16, 23, 59), 4, '2026-12-16'],
  ])('%s', (_n, now, future, lastPresent) => {
    const cells = heatMap(new Map(), now);
    expect(cells.filter((c) => c.future)).toHaveLength(future);
    expect(cells.slice(0, 84 - future).every((c) => !c.future)).toBe(true);
    expect(cells[83 - future]!.day).toBe(lastPresent);
  });

  test('cells carry their day total and level', () => {
    const cells = heatMap(dayTotals([session('2026-12-14', 1000), session('2026-12-14', 1000), session('2026-09-27', 500)]), WED);
    const monday = cells.find((c) => c.day === '2026-12-14');
    expect(monday).toMatchObject({ seconds: 2000, level: 2, future: false });
    expect(cells.some((c) => c.day === '2026-09-27')).toBe(false);
  });
});

describe('subjects', () => {
  test('largest first, ties in first-met order, six at most, empty subject as "No subject"', () => {
    const list = topSubjects([
      session('2026-12-01', 100, { subject: 'Art' }),
      session('2026-12-01', 300, { subject: '' }),
      session('2026-12-01', 100, { subject: 'Biology' }),
      session('2026-12-02', 500, { subject: 'Chemistry' }),
      session('2026-12-02', 200, { subject: 'Art' }),
      session('2026-12-02', 50, { subject: 'Dutch' }),
      session('2026-12-02', 40, { subject: 'English' }),
      session('2026-12-02', 30, { subject: 'French' }),
      session('2026-12-03', 100, { subject: '' }),
    ]);
    expect(list).toEqual([
      { subject: 'Chemistry', seconds: 500 },
      { subject: 'No subject', seconds: 400 },
      { subject: 'Art', seconds: 300 },
      { subject: 'Biology', seconds: 100 },
      { subject: 'Dutch', seconds: 50 },
      { subject: 'English', seconds: 40 },
    ]);
  });
});

describe('day list and recent sessions', () => {
  test('the picked day, earliest first, a session without a time first', () => {
    const late = session('2026-12-16', 60, { createdAt: at(2026, 12, 16, 20).getTime() });
    const early = session('2026-12-16', 60, { createdAt: at(2026, 12, 16, 8).getTime() });
    const pending = session('2026-12-16', 60);
    const other = session('2026-12-15', 60, { createdAt: 1 });
    expect(dayList([late, other, early, pending], '2026-12-16')).toEqual([pending, early, late]);
    expect(dayList([late, other], '2026-08-01')).toEqual([]);
  });

  test('the fifteen newest; equal times by day, later first', () => {
    const timed = Array.from({ length: 20 }, (_, i) => session('2026-12-10', 60, { createdAt: 1000 + i }));
    const a = session('2026-12-01', 60);
    const b = session('2026-12-03', 60);
    const recent = recentSessions([a, ...timed, b]);
    expect(recent).toHaveLength(15);
    expect(recent[0]!.createdAt).toBe(1019);
    expect(recent[14]!.createdAt).toBe(1005);
    expect(recentSessions([a, b, timed[0]!])).toEqual([timed[0]!, b, a]);
  });
});

describe('stored sessions that are not usable are skipped', () => {
  const good = { seconds: 1500, mode: 'focus', subject: 'Math', day: '2026-12-16', createdAt: { toMillis: () => 42 } };
  test('a well-formed document, also without subject, mode or time', () => {
    expect(sessionFromDoc('a', good)).toEqual({ id: 'a', seconds: 1500, mode: 'focus', subject: 'Math', day: '2026-12-16', createdAt: 42 });
    expect(sessionFromDoc('b', { seconds: 60.9, day: '2026-12-16' })).toEqual({
      id: 'b', seconds: 60, mode: '', subject: '', day: '2026-12-16', createdAt: null,
    });
    expect(sessionFromDoc('c', { ...good, createdAt: { seconds: 2, nanoseconds: 5e6 } })?.createdAt).toBe(2005);
  });

  test.each([
    ['seconds as text', { ...good, seconds: '1500' }],
    ['seconds missing', { ...good, seconds: undefined }],
    ['seconds NaN', { ...good, seconds: Number.NaN }],
    ['seconds infinite', { ...good, seconds: Number.POSITIVE_INFINITY }],
    ['negative seconds', { ...good, seconds: -60 }],
    ['day missing', { ...good, day: undefined }],
    ['day not a day key', { ...good, day: 'yesterday' }],
    ['day as a number', { ...good, day: 20261216 }],
    ['subject as a number', { ...good, subject: 7 }],
    ['mode as an object', { ...good, mode: { x: 1 } }],
    ['time as text', { ...good, createdAt: '2026-12-16' }],
    ['time that throws no number', { ...good, createdAt: { toMillis: () => 'soon' } }],
    ['not an object', 'session'],
    ['null', null],
  ])('%s', (_n, data) => {
    expect(sessionFromDoc('x', data)).toBeNull();
  });
});
