import { expect, test } from 'vitest';
import { CHALLENGE_DAY_MS, type ChallengeProgress } from '../../cloud/challenges';
import { FakeClock } from '../../base/testing/fakeClock';
import { placeFor, placeLabel } from '../places';
import { barFull, barPercent, boardValue, cardSubline, daysLeft, orderBoard, raceWinner } from './board';

const row = (uid: string, seconds: number, streak = 0): ChallengeProgress => ({ uid, name: uid, country: 'XX', seconds, streak, lastDay: '' });

test('boards rank by time, or by streak days on streak challenges; ties keep the delivered order', () => {
  const board = [row('a', 100, 5), row('b', 300, 1), row('c', 100, 7), row('d', 300, 1)];
  expect(orderBoard('goal', board).map((p) => p.uid)).toEqual(['b', 'd', 'a', 'c']);
  expect(orderBoard('streak', board).map((p) => p.uid)).toEqual(['c', 'a', 'b', 'd']);
});

test('a ranking fills the leader to 100 % and the others in proportion; with nobody having time every bar is empty', () => {
  const ranking = { type: 'ranking' as const, goalSeconds: 72000, days: 14 };
  const ordered = orderBoard('ranking', [row('a', 1800), row('b', 3600), row('c', 0)]);
  const full = barFull(ranking, ordered);
  expect(ordered.map((p) => barPercent(p.seconds, full))).toEqual([100, 50, 0]);
  const idle = [row('a', 0), row('b', 0)];
  expect(idle.map((p) => barPercent(p.seconds, barFull(ranking, idle)))).toEqual([0, 0]);
});

test('goal and race bars fill toward the goal and stop at 100 %; streak bars toward the length in days', () => {
  expect(barPercent(5400, barFull({ type: 'goal', goalSeconds: 36000, days: 7 }, []))).toBe(15);
  expect(barPercent(50000, barFull({ type: 'race', goalSeconds: 36000, days: 7 }, []))).toBe(100);
  expect(barPercent(3, barFull({ type: 'streak', goalSeconds: 72000, days: 12 }, []))).toBe(25);
});

test.each([
  [36 * 3600_000, 2],
  [CHALLENGE_DAY_MS, 1],
  [CHALLENGE_DAY_MS + 1, 2],
  [1, 1],
  [0, 0],
  [-1000, 0],
])('with %i ms to go the card shows %i days left', (ms, left) => {
  const clock = new FakeClock();
  expect(daysLeft(clock.now() + ms, clock.now())).toBe(left);
});

test('a race shows its winner only once the leader has reached the goal', () => {
  const race = { type: 'race' as const, goalSeconds: 36000 };
  expect(raceWinner(race, orderBoard('race', [row('a', 35999), row('b', 20000)]))).toBeNull();
  expect(raceWinner(race, orderBoard('race', [row('a', 20000), row('b', 36000)]))?.uid).toBe('b');
  expect(raceWinner(race, [])).toBeNull();
  expect(raceWinner({ type: 'goal', goalSeconds: 36000 }, [row('a', 40000)])).toBeNull();
});

test.each([
  [{ type: 'goal', goalSeconds: 72000, days: 14 }, 14, 'Time Goal \u00b7 20h 0m \u00b7 14d left'],
  [{ type: 'race', goalSeconds: 5400, days: 3 }, 0, 'Speed Race \u00b7 1h 30m \u00b7 ended'],
  [{ type: 'ranking', goalSeconds: 72000, days: 7 }, 2, 'Ranking Battle \u00b7 2d left'],
  [{ type: 'streak', goalSeconds: 72000, days: 30 }, 30, 'Streak Challenge \u00b7 30 days \u00b7 30d left'],
] as const)('the line under %j with %i days left reads %j', (c, left, line) => {
  expect(cardSubline(c, left)).toBe(line);
});

test('places 1 to 3 get medals, the rest their number; values read as time or streak days', () => {
  expect([0, 1, 2, 3, 10].map(placeLabel)).toEqual(['\u{1F947}', '\u{1F948}', '\u{1F949}', '4', '11']);
  expect(boardValue('streak', row('a', 4000, 6))).toBe('\u{1F525} 6d');
  expect(boardValue('ranking', row('a', 4000, 6))).toBe('1h 6m');
});

test.each([
  ['a first place with time', 0, 60, '\u{1F947}'],
  ['a second place with one streak day', 1, 1, '\u{1F948}'],
  ['a second place with nothing', 1, 0, '2'],
  ['a first place with nothing', 0, 0, '1'],
  ['a fourth place with time', 3, 500, '4'],
] as const)('%s shows %j', (_, index, value, shown) => {
  expect(placeFor(index, value)).toBe(shown);
});

test('a one-day streak challenge says "1 day", longer ones "days"', () => {
  expect(cardSubline({ type: 'streak', goalSeconds: 0, days: 1 }, 1)).toBe('Streak Challenge \u00b7 1 day \u00b7 1d left');
  expect(cardSubline({ type: 'streak', goalSeconds: 0, days: 2 }, 0)).toBe('Streak Challenge \u00b7 2 days \u00b7 ended');
});
