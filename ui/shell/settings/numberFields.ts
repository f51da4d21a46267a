// The whole-minute fields of the timer and goal settings: how typed text
// becomes a stored value. Nothing typed can store NaN, a negative number or a
// value outside the field's range.
import { clampSetting, DEFAULT_CONFIG, NUMBER_SETTINGS, type NumberSettingKey, type TimerConfig } from '../../timer/config';

export type NumberFieldKey = Exclude<NumberSettingKey, 'volume'>;

export interface NumberField {
  key: NumberFieldKey;
  label: string;
  min: number;
  max: number;
  step: number;
  fallback: number;
}

/** A field's range and step come from the timer's settings table, its fallback from the defaults. */
const field = (key: NumberFieldKey, label: string): NumberField => ({ key, label, ...NUMBER_SETTINGS[key], fallback: DEFAULT_CONFIG[key] });

export const TIMER_FIELDS: readonly NumberField[] = [
  field('focusMin', 'Focus (minutes)'),
  field('breakMin', 'Short break (minutes)'),
  field('longBreakMin', 'Long break (minutes)'),
  field('longBreakEvery', 'Long break every N rounds'),
];

export const DAILY_GOAL_FIELD: NumberField = field('dailyGoalMin', 'Daily goal (minutes)');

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
  return clampSetting(f.key, chosen);
}

/** The config change for a typed text. */
export function numberFieldChange(f: NumberField, text: string): Partial<TimerConfig> {
  return { [f.key]: numberFieldValue(f, text) };
}
