import { describe, expect, it } from 'vitest';
import { DAILY_GOAL_FIELD, leadingWholeNumber, numberFieldValue, TIMER_FIELDS, type NumberField } from './numberFields';

const byLabel = (label: string): NumberField => {
  const f = [...TIMER_FIELDS, DAILY_GOAL_FIELD].find((x) => x.label === label);
  if (!f) throw new Error(label);
  return f;
};

describe('numberFieldValue', () => {
  it.each([
    ['Daily goal (minutes)', '0', 120],
    ['Daily goal (minutes)', '5', 10],
    ['Daily goal (minutes)', '2000', 960],
    ['Daily goal (minutes)', '', 120],
    ['Daily goal (minutes)', '-30', 10],
    ['Daily goal (minutes)', '95', 95],
    ['Focus (minutes)', '45abc', 45],
    ['Focus (minutes)', 'abc', 25],
    ['Focus (minutes)', '  50 ', 50],
    ['Focus (minutes)', '+7', 7],
    ['Focus (minutes)', '181', 180],
    ['Focus (minutes)', '1e3', 1],
    ['Focus (minutes)', '99999999999999999999999', 180],
    ['Focus (minutes)', '-99999999999999999999999', 1],
    ['Short break (minutes)', '', 5],
    ['Short break (minutes)', '61', 60],
    ['Long break (minutes)', '0', 15],
    ['Long break (minutes)', '91', 90],
    ['Long break every N rounds', '1', 2],
    ['Long break every N rounds', '0', 4],
    ['Long break every N rounds', '-1', 2],
    ['Long break every N rounds', '11', 10],
  ])('%s: %j stores %d', (label, typed, stored) => {
    const value = numberFieldValue(byLabel(label), typed);
    expect(value).toBe(stored);
  });

  it('never gives NaN, a fraction or a value out of range for any field', () => {
    const odd = ['NaN', 'Infinity', '-', '.5', '12.9', '007', '\u0663', '2e2', '--4', ' '];
    for (const f of [...TIMER_FIELDS, DAILY_GOAL_FIELD]) {
      for (const text of odd) {
        const v = numberFieldValue(f, text);
        expect(Number.isInteger(v), `${f.key} ${text}`).toBe(true);
        expect(v).toBeGreaterThanOrEqual(f.min);
        expect(v).toBeLessThanOrEqual(f.max);
      }
    }
  });
});

describe('leadingWholeNumber', () => {
  it.each([
    ['12.9', 12],
    ['007', 7],
    ['-4x', -4],
    ['x4', null],
    ['', null],
  ])('%j → %j', (text, n) => expect(leadingWholeNumber(text)).toBe(n));
});
