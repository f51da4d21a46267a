// Shared time, calendar-day, level and streak functions used by nearly every screen.

function splitSeconds(seconds: number): { h: number; m: number; r: number } {
  const s = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return { h: Math.floor(s / 3600), m: Math.floor((s % 3600) / 60), r: s % 60 };
}

const two = (n: number) => String(n).padStart(2, '0');

/** "MM:SS", or "H:MM:SS" from one hour on (hours unpadded, so 100:00:00 is fine). */
export function clockText(seconds: number): string {
  const { h, m, r } = splitSeconds(seconds);
  return h > 0 ? `${h}:${two(m)}:${two(r)}` : `${two(m)}:${two(r)}`;
}

/** "1h 5m" or "5m"; seconds are dropped. */
export function durationText(seconds: number): string {
  const { h, m } = splitSeconds(seconds);
  return h > 0 ? `${h}h ${m}m` : `${m}m`;
}

/** A count with its noun: "1 day", "0 days", "3 days"; `plural` for nouns that do not just add "s". */
export function countText(count: number, singular: string, plural = `${singular}s`): string {
  return `${count} ${count === 1 ? singular : plural}`;
}

/** The local calendar date as YYYY-MM-DD. */
export function dayKey(date: Date = new Date()): string {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

/** A new date n local calendar days later (earlier when negative), same time of day. */
export function addDays(date: Date, n: number): Date {
  const d = new Date(date.getTime());
  d.setDate(d.getDate() + n);
  return d;
}

/** The day key of the Monday of the date's week (weeks run Monday to Sunday). */
export function weekKey(date: Date = new Date()): string {
  return dayKey(addDays(date, -((date.getDay() + 6) % 7)));
}

/** The streak as displayed: it lapses once a whole day passes without study. */
export function currentStreak(
  profile: { lastDay?: string | null; streak?: number | null } | null | undefined,
  now: Date = new Date(),
): number {
  const lastDay = profile?.lastDay ?? '';
  if (!lastDay) return 0;
  if (lastDay === dayKey(now) || lastDay === dayKey(addDays(now, -1))) return profile?.streak ?? 0;
  return 0;
}

export const MAX_LEVEL = 100;

/** Total study seconds needed to reach level n: 1800 × n^1.6, not rounded. */
export function levelThreshold(n: number): number {
  return 0.5 * Math.pow(n, 1.6) * 3600;
}

export interface LevelInfo {
  level: number;
  /** Share of the way to the next level, 0 to below 1 (1 at the top level). */
  pct: number;
  /** Seconds still needed for the next level (0 at the top level). */
  left: number;
}

export function levelInfo(totalSeconds: number): LevelInfo {
  const total = Number.isFinite(totalSeconds) ? totalSeconds : 0;
  let level = 0;
  while (level < MAX_LEVEL && total >= levelThreshold(level + 1)) level++;
  if (level === MAX_LEVEL) return { level, pct: 1, left: 0 };
  const from = levelThreshold(level);
  const to = levelThreshold(level + 1);
  return { level, pct: (total - from) / (to - from), left: to - total };
}
