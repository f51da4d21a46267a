import { isTimeOfDay } from '../pixel/kit/formats';
import { readStored, readStoredJson, writeStored, type KeyValueStorage } from '../base/storage';

/** The timer settings, stored as one JSON object under "mb.cfg". */
export interface TimerConfig {
  focusMin: number;
  breakMin: number;
  longBreakMin: number;
  longBreakEvery: number;
  sound: boolean;
  volume: number;
  autoStartNext: boolean;
  notifications: boolean;
  dailyGoalMin: number;
  reminder: string;
  nFocus: boolean;
  nBreak: boolean;
  nGoal: boolean;
  nStreak: boolean;
  streakTime: string;
}

export const DEFAULT_CONFIG: Readonly<TimerConfig> = Object.freeze({
  focusMin: 25,
  breakMin: 5,
  longBreakMin: 15,
  longBreakEvery: 4,
  sound: true,
  volume: 60,
  autoStartNext: true,
  notifications: true,
  dailyGoalMin: 120,
  reminder: '',
  nFocus: true,
  nBreak: true,
  nGoal: true,
  nStreak: true,
  streakTime: '21:00',
});

/** The whole-number settings. */
export type NumberSettingKey = { [K in keyof TimerConfig]: TimerConfig[K] extends number ? K : never }[keyof TimerConfig];

export interface NumberRange {
  min: number;
  max: number;
  /** The step of the settings screen's control. */
  step: number;
}

/**
 * The range of every whole-number setting: the settings screen offers it, and
 * whatever is read (stored, typed, restored from a backup) is clamped to it.
 */
export const NUMBER_SETTINGS: Readonly<Record<NumberSettingKey, Readonly<NumberRange>>> = Object.freeze({
  focusMin: { min: 1, max: 180, step: 1 },
  breakMin: { min: 1, max: 60, step: 1 },
  longBreakMin: { min: 1, max: 90, step: 1 },
  longBreakEvery: { min: 2, max: 10, step: 1 },
  dailyGoalMin: { min: 10, max: 960, step: 10 },
  volume: { min: 0, max: 100, step: 10 },
});

export const isNumberSetting = (key: string): key is NumberSettingKey => Object.prototype.hasOwnProperty.call(NUMBER_SETTINGS, key);

/** A finite number as the setting keeps it: whole, inside the setting's range. */
export function clampSetting(key: NumberSettingKey, value: number): number {
  const { min, max } = NUMBER_SETTINGS[key];
  return Math.min(max, Math.max(min, Math.round(value)));
}

export const CONFIG_KEY = 'mb.cfg';
export const SCENE_KEY = 'mb.scene';
export const DEFAULT_SCENE = 'coffee';

/** The time settings: "HH:MM" of a real time of the day; the reminder may also be "" (off). */
const TIME_FIELDS: Partial<Record<keyof TimerConfig, (text: string) => boolean>> = {
  reminder: (t) => t === '' || isTimeOfDay(t),
  streakTime: isTimeOfDay,
};

/**
 * Lays stored fields over the defaults. A field whose stored value is not of
 * the default's kind (a number that is not finite, text where a switch
 * belongs, a time such as "25:99", …) is unreadable and keeps its default;
 * a number out of its range is clamped to it; unknown fields are dropped.
 */
export function mergeConfig(base: TimerConfig, stored: unknown): TimerConfig {
  const out: TimerConfig = { ...base };
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return out;
  const record = stored as Record<string, unknown>;
  const target = out as unknown as Record<string, unknown>;
  for (const key of Object.keys(DEFAULT_CONFIG) as (keyof TimerConfig)[]) {
    const value = record[key];
    const kind = typeof DEFAULT_CONFIG[key];
    if (typeof value !== kind) continue;
    if (kind === 'number' && !Number.isFinite(value)) continue;
    const isTime = TIME_FIELDS[key];
    if (isTime && !isTime(value as string)) continue;
    target[key] = isNumberSetting(key) ? clampSetting(key, value as number) : value;
  }
  return out;
}

/**
 * Stored settings text with every whole-number setting clamped the way the
 * loader clamps it; other fields stay as they are, and text that needs no
 * change (or is not a settings object) comes back unchanged.
 */
export function clampConfigText(text: string): string {
  let stored: unknown;
  try {
    stored = JSON.parse(text) as unknown;
  } catch {
    return text;
  }
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return text;
  const record = { ...(stored as Record<string, unknown>) };
  let changed = false;
  for (const [key, value] of Object.entries(record)) {
    if (!isNumberSetting(key) || typeof value !== 'number' || !Number.isFinite(value)) continue;
    const kept = clampSetting(key, value);
    if (kept !== value) {
      record[key] = kept;
      changed = true;
    }
  }
  return changed ? JSON.stringify(record) : text;
}

export function loadConfig(storage?: KeyValueStorage | null): TimerConfig {
  return mergeConfig({ ...DEFAULT_CONFIG }, readStoredJson(CONFIG_KEY, storage));
}

export function saveConfig(cfg: TimerConfig, storage?: KeyValueStorage | null): void {
  writeStored(CONFIG_KEY, JSON.stringify(cfg), storage);
}

export function loadScene(storage?: KeyValueStorage | null): string {
  const stored = readStored(SCENE_KEY, storage);
  return stored ? stored : DEFAULT_SCENE;
}

export function saveScene(scene: string, storage?: KeyValueStorage | null): void {
  writeStored(SCENE_KEY, scene, storage);
}
