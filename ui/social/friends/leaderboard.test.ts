import { expect, test } from 'vitest';
import type { UserProfile } from '../../cloud/types';
import { leaderboardRows, periodValue } from './leaderboard';

// Wednesday 11 March 2026, local time; its week began on Monday the 9th.
const now = new Date(2026, 2, 11, 15, 0);

function student(uid: string, fields: Partial<UserProfile> = {}): UserProfile {
  return {
    uid, username: uid, displayName: uid, country: 'XX', totalSeconds: 0, todayKey: '', todaySeconds: 0,
    weekKey: '', weekSeconds: 0, streak: 0, lastDay: '', longestSession: 0, ...fields,
  };
}

test.each([
  ['today', { todayKey: '2026-03-11', todaySeconds: 1200 }, 1200],
  ['today', { todayKey: '2026-03-10', todaySeconds: 90000 }, 0], // studied yesterday: nothing today
  ['week', { weekKey: '2026-03-09', weekSeconds: 5000 }, 5000],
  ['week', { weekKey: '2026-03-02', weekSeconds: 5000 }, 0],
  ['total', { totalSeconds: 777, todayKey: '2020-01-01' }, 777],
] as const)('the %s value of %j is %i', (period, fields, value) => {
  expect(periodValue(student('x', fields), period, now)).toBe(value);
});

test('rows run from the largest value down, and the student stays first among equals', () => {
  const me = student('me', { weekKey: '2026-03-09', weekSeconds: 3600 });
  const friends = [
    student('f1', { weekKey: '2026-03-09', weekSeconds: 3600 }),
    student('f2', { weekKey: '2026-03-09', weekSeconds: 7200 }),
    student('f3', { weekKey: '2026-03-02', weekSeconds: 99999 }),
  ];
  const rows = leaderboardRows(me, friends, 'week', now);
  expect(rows.map((r) => [r.profile.uid, r.value, r.me])).toEqual([
    ['f2', 7200, false],
    ['me', 3600, true],
    ['f1', 3600, false],
    ['f3', 0, false],
  ]);
});

test('with no friends the board holds only the student', () => {
  expect(leaderboardRows(student('me'), [], 'today', now).map((r) => r.profile.uid)).toEqual(['me']);
});
