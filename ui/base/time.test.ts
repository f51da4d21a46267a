import { afterAll, describe, expect, it } from 'vitest';
import { addDays, clockText, countText, currentStreak, dayKey, durationText, levelInfo, levelThreshold, weekKey } from './time';

describe('clock and duration texts', () => {
  it.each([
    [0, '00:00'],
    [59.9, '00:59'],
    [1500, '25:00'],
    [3600, '1:00:00'],
    [45296, '12:34:56'],
    [360000, '100:00:00'],
    [-5, '00:00'],
    [Number.NaN, '00:00'],
  ])('clockText(%s) = %s', (s, text) => expect(clockText(s)).toBe(text));

  it.each([
    [59, '0m'],
    [3900, '1h 5m'],
    [7200, '2h 0m'],
    [125, '2m'],
  ])('durationText(%s) = %s', (s, text) => expect(durationText(s)).toBe(text));
});

describe('levels', () => {
  it.each([
    [1, 1800],
    [2, 5456.58],
    [3, 10439.18],
    [5, 23638.75],
    [10, 71659.29],
    [50, 941075.6],
    [100, 2852807.75],
  ])('level %i needs %f seconds', (level, seconds) => {
    expect(levelThreshold(level)).toBeCloseTo(seconds, 1);
    expect(levelInfo(levelThreshold(level)).level).toBe(level);
    expect(levelInfo(levelThreshold(level) - 0.01).level).toBe(level - 1);
  });

  it('reports the share of the way and the time left', () => {
    const half = (levelThreshold(1) + levelThreshold(2)) / 2;
    const info = levelInfo(half);
    expect(info.level).toBe(1);
    expect(info.pct).toBeCloseTo(0.5, 10);
    expect(info.left).toBeCloseTo(levelThreshold(2) - half, 6);
    expect(levelInfo(0)).toEqual({ level: 0, pct: 0, left: 1800 });
  });

  it('caps at level 100', () => {
    expect(levelInfo(1e12)).toEqual({ level: 100, pct: 1, left: 0 });
    expect(levelInfo(levelThreshold(100))).toEqual({ level: 100, pct: 1, left: 0 });
  });
});

// The zone is set before the test tables below build their dates.
const savedZone = process.env.TZ;
process.env.TZ = 'Europe/Berlin';
afterAll(() => {
  process.env.TZ = savedZone;
});

describe('calendar days in a zone with daylight saving', () => {
  it('uses the zone', () => {
    // 23:30 UTC on 30 March 2024 is already 31 March in Berlin.
    expect(dayKey(new Date(Date.UTC(2024, 2, 30, 23, 30)))).toBe('2024-03-31');
    expect(new Date(Date.UTC(2024, 0, 1)).getTimezoneOffset()).toBe(-60);
  });

  it.each([
    ['a Sunday', new Date(2024, 2, 10, 12), '2024-03-10', '2024-03-04'],
    ['a Monday', new Date(2024, 2, 11, 0, 0), '2024-03-11', '2024-03-11'],
    ['a Sunday just before midnight', new Date(2024, 2, 17, 23, 59), '2024-03-17', '2024-03-11'],
    ['the Sunday clocks go forward', new Date(2024, 2, 31, 23, 30), '2024-03-31', '2024-03-25'],
    ['the Monday after clocks went forward', new Date(2024, 3, 1, 0, 30), '2024-04-01', '2024-04-01'],
    ['the Sunday clocks go back', new Date(2024, 9, 27, 0, 30), '2024-10-27', '2024-10-21'],
  ])('%s', (_, date, day, week) => {
    expect(dayKey(date)).toBe(day);
    expect(weekKey(date)).toBe(week);
  });

  it('addDays keeps the time of day across a change of clocks', () => {
    const before = new Date(2024, 2, 30, 0, 30);
    const after = addDays(before, 1);
    expect(dayKey(after)).toBe('2024-03-31');
    expect([after.getHours(), after.getMinutes()]).toEqual([0, 30]);
    expect(dayKey(addDays(new Date(2024, 9, 28, 0, 30), -1))).toBe('2024-10-27');
    expect(dayKey(addDays(new Date(2024, 0, 31), 30))).toBe('2024-03-01');
  });

  it('currentStreak lapses after a whole day without study', () => {
    const now = new Date(2024, 2, 31, 0, 15);
    expect(currentStreak({ lastDay: '2024-03-31', streak: 4 }, now)).toBe(4);
    expect(currentStreak({ lastDay: '2024-03-30', streak: 4 }, now)).toBe(4);
    expect(currentStreak({ lastDay: '2024-03-29', streak: 4 }, now)).toBe(0);
    expect(currentStreak({ lastDay: '', streak: 4 }, now)).toBe(0);
    expect(currentStreak({ lastDay: '2024-03-31' }, now)).toBe(0);
    expect(currentStreak(null, now)).toBe(0);
  });
});

describe('counts with their noun', () => {
  it.each([
    [0, 'day', undefined, '0 days'],
    [1, 'day', undefined, '1 day'],
    [2, 'day', undefined, '2 days'],
    [14, 'day', undefined, '14 days'],
    [1, 'entry', 'entries', '1 entry'],
    [6, 'entry', 'entries', '6 entries'],
  ])('%i %s → %j', (count, singular, plural, text) => {
    expect(countText(count, singular, plural)).toBe(text);
  });
});
