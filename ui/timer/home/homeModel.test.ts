import { describe, expect, it } from 'vitest';
import { levelInfo, levelThreshold } from '../../base/time';
import {
  BREAK_TIPS,
  controlButtons,
  dailyGoalSeconds,
  levelLine,
  percentOf,
  phaseLine,
  quoteOfTheDay,
  QUOTES,
  todayStudySeconds,
} from './homeModel';

// A local date: the 7th, so day-of-month choices are easy to follow.
const ON_THE_7TH = new Date(2026, 2, 7, 10, 0, 0);

describe('phase line', () => {
  it.each([
    [{ phase: 'focus', mode: 'focus', cycles: 0 }, 'Deep focus'],
    [{ phase: 'focus', mode: 'pomodoro', cycles: 3 }, 'Pomodoro \u00b7 round 4'],
    [{ phase: 'focus', mode: 'stopwatch', cycles: 2 }, 'Counting up'],
    // (cycles + day of month) mod 5: (4 + 7) mod 5 = 1
    [{ phase: 'break', mode: 'pomodoro', cycles: 4 }, BREAK_TIPS[1]],
    [{ phase: 'break', mode: 'pomodoro', cycles: 5 }, BREAK_TIPS[2]],
  ] as const)('%j → %s', (state, line) => {
    expect(phaseLine(state, ON_THE_7TH)).toBe(line);
  });

  it('quote of the day follows the day of the month', () => {
    expect(quoteOfTheDay(ON_THE_7TH)).toBe(QUOTES[2]);
    expect(quoteOfTheDay(new Date(2026, 2, 10))).toBe(QUOTES[0]);
  });
});

describe('control buttons', () => {
  it.each([
    ['idle focus', { running: false, elapsed: 0, phase: 'focus', mode: 'focus' }, ['Start']],
    ['focusing', { running: true, elapsed: 1, phase: 'focus', mode: 'focus' }, ['Pause', 'Finish']],
    ['just started, nothing counted yet', { running: true, elapsed: 0, phase: 'focus', mode: 'focus' }, ['Pause', 'Finish']],
    ['paused focus', { running: false, elapsed: 42, phase: 'focus', mode: 'focus' }, ['Resume', 'Finish']],
    ['pomodoro focusing', { running: true, elapsed: 9, phase: 'focus', mode: 'pomodoro' }, ['Pause', 'Finish', 'Skip']],
    ['break ready counts as idle', { running: false, elapsed: 0, phase: 'break', mode: 'pomodoro' }, ['Start']],
    ['on break', { running: true, elapsed: 3, phase: 'break', mode: 'pomodoro' }, ['Pause', 'End', 'Skip']],
    ['paused break', { running: false, elapsed: 3, phase: 'break', mode: 'pomodoro' }, ['Resume', 'End', 'Skip']],
    ['stopwatch running', { running: true, elapsed: 3, phase: 'focus', mode: 'stopwatch' }, ['Pause', 'Finish']],
  ] as const)('%s', (_name, state, labels) => {
    expect(controlButtons(state).map((b) => b.label)).toEqual(labels);
  });
});

describe("today's study time and the goal", () => {
  const today = '2026-03-07';
  it.each([
    ['stored today plus the running focus phase', { todayKey: today, todaySeconds: 600 }, 'focus', 90, 690],
    ['a break is not study time', { todayKey: today, todaySeconds: 600 }, 'break', 90, 600],
    ["yesterday's total does not count", { todayKey: '2026-03-06', todaySeconds: 600 }, 'focus', 30, 30],
    ['a garbage stored total counts as 0', { todayKey: today, todaySeconds: Number.NaN }, 'focus', 5, 5],
    ['no profile', null, 'focus', 5, 5],
  ] as const)('%s', (_name, profile, phase, elapsed, expected) => {
    expect(todayStudySeconds(profile, phase, elapsed, ON_THE_7TH)).toBe(expected);
  });

  it.each([
    [120, 7200],
    [1, 60],
    [0.5, 60],
    [0, 60],
    [-5, 60],
    [Number.NaN, 60],
  ])('goal of %s min is %s s', (min, seconds) => {
    expect(dailyGoalSeconds(min)).toBe(seconds);
  });

  it.each([
    [30, 60, 50],
    [90, 60, 100],
    [1, 300, 0],
    [5, 0, 0],
  ])('%s of %s fills %s%%', (part, whole, pct) => {
    expect(percentOf(part, whole)).toBe(pct);
  });
});

describe('level line', () => {
  it.each([
    [0, '30m to Lv 1'],
    [levelThreshold(1), '1h 0m to Lv 2'],
    [levelThreshold(100), 'Max level'],
    [levelThreshold(100) * 3, 'Max level'],
  ])('total %s → %s', (total, line) => {
    expect(levelLine(levelInfo(total))).toBe(line);
  });
});
