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
 * unknown fields are dropped.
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
    target[key] = value;
  }
  return out;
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
