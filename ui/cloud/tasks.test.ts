import { describe, expect, test } from 'vitest';
import { cutTitle, isStoredDayKey } from './storedFields';
import { taskFromDoc } from './tasks';

describe('task titles', () => {
  test.each([
    ['short', 'Read chapter 3', 'Read chapter 3'],
    ['exactly 80', 'a'.repeat(80), 'a'.repeat(80)],
    ['100 characters keep the first 80', 'b'.repeat(100), 'b'.repeat(80)],
    // 79 letters and an emoji (two code units) would end on half a character
    ['an emoji across the limit is dropped whole', 'c'.repeat(79) + '📚' + 'd', 'c'.repeat(79)],
  ])('%s', (_name, input, expected) => {
    expect(cutTitle(input)).toBe(expected);
  });
});

describe('stored day keys', () => {
  test.each([
    ['2026-12-15', true],
    ['2026-02-29', true], // shape only: the calendar picker never offers it
    ['2026-13-01', false],
    ['2026-12-00', false],
    ['2026-1-05', false],
    [' 2026-12-15', false],
    [20261215, false],
    [null, false],
  ])('%s → %s', (value, ok) => {
    expect(isStoredDayKey(value)).toBe(ok);
  });
});

describe('tasks read from the cloud', () => {
  test('a well-formed task keeps its fields', () => {
    expect(
      taskFromDoc('t1', { title: 'Essay', done: true, spentSeconds: 1500, estMin: 30, due: '2026-12-20', createdAt: 5 }),
    ).toEqual({ id: 't1', title: 'Essay', done: true, spentSeconds: 1500, estMin: 30, due: '2026-12-20', createdAt: 5 });
  });

  test('fields of the wrong type or missing take their empty values, never NaN', () => {
    const task = taskFromDoc('t2', {
      title: { html: '<b>x</b>' },
      done: 'yes',
      spentSeconds: Number.NaN,
      estMin: -5,
      due: 'tomorrow',
      createdAt: '12',
    });
    expect(task).toEqual({ id: 't2', title: '', done: false, spentSeconds: 0, estMin: 0, due: '', createdAt: 0 });
    expect(taskFromDoc('t3', undefined).title).toBe('');
  });

  test('an over-long stored title is cut on reading', () => {
    expect(taskFromDoc('t4', { title: 'x'.repeat(300) }).title).toHaveLength(80);
  });
});
