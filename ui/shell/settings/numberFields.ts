// The whole-minute fields of the timer and goal settings: how typed text
// becomes a stored value. Nothing typed can store NaN, a negative number or a
// value outside the field's range.
import type { TimerConfig } from '../../timer/config';

export type NumberFieldKey = 'focusMin' | 'breakMin' | 'longBreakMin' | 'longBreakEvery' | 'dailyGoalMin';

export interface NumberField {
  key: NumberFieldKey;
  label: string;
  min: number;
  max: number;
  step: number;
  fallback: number;
}

const field = (key: NumberFieldKey, label: string, min: number, max: number, step: number, fallback: number): NumberField => ({
  key,
  label,
  min,
  max,
  step,
  fallback,
});

export const TIMER_FIELDS: readonly NumberField[] = [
  field('focusMin', 'Focus (minutes)', 1, 180, 1, 25),
  field('breakMin', 'Short break (minutes)', 1, 60, 1, 5),
  field('longBreakMin', 'Long break (minutes)', 1, 90, 1, 15),
  field('longBreakEvery', 'Long break every N rounds', 2, 10, 1, 4),
];

export const DAILY_GOAL_FIELD: NumberField = field('dailyGoalMin', 'Daily goal (minutes)', 10, 960, 10, 120);

/** Leading sign and digits as a whole number ("45abc" → 45); null when there are none. */
export function leadingWholeNumber(text: string): number | null {
  const digits = /^\s*([+-]?\d+)/.exec(text)?.[1];
  if (digits === undefined) return null;
  const n = Number.parseInt(digits, 10);
  return Number.isSafeInteger(n) ? n : digits.startsWith('-') ? Number.MIN_SAFE_INTEGER : Number.MAX_SAFE_INTEGER;
}

/** The value a typed text stores: no number or 0 gives the fallback, then the range applies. */
export function numberFieldValue(f: NumberField, text: string): number {
  const n = leadingWholeNumber(text);
  const chosen = n === null || n === 0 ? f.fallback : n;
  return Math.min(f.max, Math.max(f.min, chosen));
}

/** The config change for a typed text. */
export function numberFieldChange(f: NumberField, text: string): Partial<TimerConfig> {
  return { [f.key]: numberFieldValue(f, text) };
}
