import { expect, test } from 'vitest';
import { FakeClock } from '../base/testing/fakeClock';
import { CHALLENGE_DAY_MS, clampEntry, creditLive, creditedProgress, dayBefore, isLiveAt, readChallenge, readProgress, type Challenge } from './challenges';

const ana = { uid: 'ana', displayName: 'Ana', country: 'PT' };

test.each([
  ['20', 1, 500, 20],
  ['', 1, 500, 1],
  ['0', 1, 500, 1],
  ['-3', 1, 500, 1],
  ['501', 1, 500, 500],
  ['1e9', 1, 365, 365],
  ['2.5', 1, 500, 2.5],
  ['abc', 1, 365, 1],
  [' 7 ', 1, 365, 7],
])('the entry %j in %i..%i becomes %d', (raw, min, max, expected) => {
  expect(clampEntry(raw, min, max)).toBe(expected);
});

test('a challenge is live from its start to its end, both included, and not a millisecond after', () => {
  const clock = new FakeClock();
  const c = { startsAt: clock.now(), endsAt: clock.now() + 2 * CHALLENGE_DAY_MS };
  expect(isLiveAt(c, clock.now() - 1)).toBe(false);
  expect(isLiveAt(c, clock.now())).toBe(true);
  clock.advance(2 * CHALLENGE_DAY_MS);
  expect(isLiveAt(c, clock.now())).toBe(true);
  clock.advance(1000);
  expect(isLiveAt(c, clock.now())).toBe(false);
});

test.each([
  ['2026-03-01', '2026-02-28'],
  ['2028-03-01', '2028-02-29'],
  ['2027-01-01', '2026-12-31'],
])('the day before %s is %s', (day, before) => {
  expect(dayBefore(day)).toBe(before);
});

// One student's saves on a streak challenge: [seconds, day total after it, day] → [seconds, streak, lastDay].
test('a streak day counts once, on the save that brings the day to 600 s, and restarts after a missed day', () => {
  const saves: [number, number, string, [number, number, string]][] = [
    [540, 540, '2026-03-10', [540, 0, '']], // 9 minutes: not yet
    [120, 660, '2026-03-10', [660, 1, '2026-03-10']], // past 10 minutes: the first day
    [900, 1560, '2026-03-10', [1560, 1, '2026-03-10']], // later the same day: no second day
    [600, 600, '2026-03-11', [2160, 2, '2026-03-11']], // the next day continues
    [700, 700, '2026-03-13', [2860, 1, '2026-03-13']], // a missed day starts again at 1
  ];
  let stored: unknown = undefined;
  for (const [seconds, total, day, [s, streak, lastDay]] of saves) {
    const next = creditedProgress(stored, 'streak', ana, seconds, total, day);
    expect(next).toEqual({ uid: 'ana', name: 'Ana', country: 'PT', seconds: s, streak, lastDay });
    stored = next;
  }
});

test('time challenges add time only, whatever the day total', () => {
  const stored = { seconds: 100, streak: 3, lastDay: '2026-03-09', name: 'Old name' };
  for (const type of ['goal', 'race', 'ranking'] as const) {
    expect(creditedProgress(stored, type, ana, 1200, 5000, '2026-03-10')).toEqual({
      uid: 'ana', name: 'Ana', country: 'PT', seconds: 1300, streak: 3, lastDay: '2026-03-09',
    });
  }
});

test('stored fields of the wrong type count as empty instead of breaking the credit', () => {
  const stored = { seconds: '9999', streak: null, lastDay: 42 };
  expect(creditedProgress(stored, 'streak', ana, 600, 600, '2026-03-10')).toMatchObject({ seconds: 600, streak: 1, lastDay: '2026-03-10' });
});

test('a challenge or progress document written badly by another client reads with safe values', () => {
  expect(readChallenge('c1', { type: 'duel', title: 7, participants: ['a', 3, null, 'b'], endsAt: 'soon' })).toEqual({
    id: 'c1', type: 'goal', title: '', goalSeconds: 0, days: 0, startsAt: 0, endsAt: 0, createdBy: '', participants: ['a', 'b'], code: '',
  });
  expect(readProgress('u9', null)).toEqual({ uid: 'u9', name: '', country: '', seconds: 0, streak: 0, lastDay: '' });
  expect(readProgress('u9', { seconds: -50, streak: Infinity })).toMatchObject({ seconds: 0, streak: 0 });
});

test('crediting goes through the live challenges in order, reads the clock for each, and stops at the first failure', async () => {
  const clock = new FakeClock();
  const t = clock.now();
  const challenge = (id: string, startsAt: number, endsAt: number) => readChallenge(id, { startsAt, endsAt });
  const list: Challenge[] = [
    challenge('ended', t - 3 * CHALLENGE_DAY_MS, t - 1000),
    challenge('a', t - 1000, t + 60_000),
    challenge('soon-over', t - 1000, t + 30_000), // over by the time its turn comes
    challenge('b', t - 1000, t + 90_000),
    challenge('fails', t - 1000, t + 90_000),
    challenge('after', t - 1000, t + 90_000),
  ];
  const credited: string[] = [];
  const run = creditLive(list, clock.now, async (c) => {
    credited.push(c.id);
    clock.advance(40_000); // each transaction takes its time
    if (c.id === 'fails') throw new Error('unavailable');
  });
  await expect(run).rejects.toThrow('unavailable');
  expect(credited).toEqual(['a', 'b', 'fails']);
});
