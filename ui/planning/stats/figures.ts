// Every figure of the statistics screen, computed from the loaded sessions and
// the current moment. Pure: the screen passes `now`, tests pass a fixed one.
import type { SessionRecord } from '../../cloud/sessionRecord';
import { addDays, dayKey, weekKey } from '../../base/time';

export const SESSIONS_WINDOW_DAYS = 90;
export const WEEKDAY_LABELS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'] as const;
export const SMALLEST_FULL_BAR = 3600;
export const LOWEST_BAR_PCT = 3;
export const HEAT_DAYS = 84;
export const SUBJECTS_LISTED = 6;
export const RECENT_LISTED = 15;
export const NO_SUBJECT = 'No subject';

export type DayTotals = ReadonlyMap<string, number>;

/** The first day key the statistics read: 90 days before today. */
export function windowStartDay(now: Date): string {
  return dayKey(addDays(now, -SESSIONS_WINDOW_DAYS));
}

/** Local midnight at the start of this week's Monday. */
export function weekStart(now: Date): Date {
  return new Date(`${weekKey(now)}T00:00:00`);
}

export interface SessionTotals {
  /** Seconds per day key. */
  byDay: Map<string, number>;
  /** Seconds per subject ("No subject" for none), in the order subjects were first met. */
  bySubject: Map<string, number>;
}

/** Day and subject totals in one pass over the sessions. */
export function sessionTotals(sessions: readonly SessionRecord[]): SessionTotals {
  const byDay = new Map<string, number>();
  const bySubject = new Map<string, number>();
  for (const s of sessions) {
    byDay.set(s.day, (byDay.get(s.day) ?? 0) + s.seconds);
    const name = s.subject || NO_SUBJECT;
    bySubject.set(name, (bySubject.get(name) ?? 0) + s.seconds);
  }
  return { byDay, bySubject };
}

export function dayTotals(sessions: readonly SessionRecord[]): Map<string, number> {
  return sessionTotals(sessions).byDay;
}

export interface WeekBar {
  label: (typeof WEEKDAY_LABELS)[number];
  day: string;
  seconds: number;
  /** Height in percent of the column: at least LOWEST_BAR_PCT. */
  heightPct: number;
  today: boolean;
}

export function weekBars(totals: DayTotals, now: Date): WeekBar[] {
  const start = weekStart(now);
  const today = dayKey(now);
  const days = WEEKDAY_LABELS.map((label, i) => {
    const day = dayKey(addDays(start, i));
    return { label, day, seconds: totals.get(day) ?? 0 };
  });
  const scale = Math.max(SMALLEST_FULL_BAR, ...days.map((d) => d.seconds));
  return days.map((d) => ({
    ...d,
    heightPct: Math.max(LOWEST_BAR_PCT, (d.seconds / scale) * 100),
    today: d.day === today,
  }));
}

export interface WeekChange {
  week: number;
  lastWeek: number;
  /** Rounded whole percentage against last week; null when last week had no time. */
  change: number | null;
}

export function weekChange(totals: DayTotals, now: Date): WeekChange {
  const start = weekStart(now);
  let week = 0;
  let lastWeek = 0;
  for (let i = 0; i < 7; i++) {
    week += totals.get(dayKey(addDays(start, i))) ?? 0;
    lastWeek += totals.get(dayKey(addDays(start, i - 7))) ?? 0;
  }
  const change = lastWeek > 0 ? Math.round(((week - lastWeek) / lastWeek) * 100) : null;
  return { week, lastWeek, change };
}

export type HeatLevel = 0 | 1 | 2 | 3 | 4;

export function heatLevel(seconds: number): HeatLevel {
  if (!(seconds > 0)) return 0;
  if (seconds < 1800) return 1;
  if (seconds < 7200) return 2;
  if (seconds < 14400) return 3;
  return 4;
}

export interface HeatCell {
  day: string;
  seconds: number;
  level: HeatLevel;
  /** The day's local midnight is later than now. */
  future: boolean;
}

/** 84 days, oldest first, starting on the Monday eleven weeks before this week's. */
export function heatMap(totals: DayTotals, now: Date): HeatCell[] {
  const first = addDays(weekStart(now), -(HEAT_DAYS - 7));
  const cells: HeatCell[] = [];
  for (let i = 0; i < HEAT_DAYS; i++) {
    const date = addDays(first, i);
    const day = dayKey(date);
    const seconds = totals.get(day) ?? 0;
    cells.push({ day, seconds, level: heatLevel(seconds), future: date.getTime() > now.getTime() });
  }
  return cells;
}

export interface SubjectTotal {
  subject: string;
  seconds: number;
}

/** The largest subjects first (ties keep first-met order), at most six. */
export function largestSubjects(bySubject: ReadonlyMap<string, number>): SubjectTotal[] {
  // Array sort is stable, so equal totals stay in insertion (first-met) order.
  return [...bySubject]
    .map(([subject, seconds]) => ({ subject, seconds }))
    .sort((a, b) => b.seconds - a.seconds)
    .slice(0, SUBJECTS_LISTED);
}

/** The six largest subjects of the sessions; no subject counts as "No subject". */
export function topSubjects(sessions: readonly SessionRecord[]): SubjectTotal[] {
  return largestSubjects(sessionTotals(sessions).bySubject);
}

const timeOf = (s: SessionRecord) => s.createdAt ?? 0;

/** The sessions of one day, earliest first; a session without a time counts as 0. */
export function dayList(sessions: readonly SessionRecord[], day: string): SessionRecord[] {
  return sessions.filter((s) => s.day === day).sort((a, b) => timeOf(a) - timeOf(b));
}

/** Newest first; equal times by day, later first. */
function newerFirst(a: SessionRecord, b: SessionRecord): number {
  return timeOf(b) - timeOf(a) || (a.day < b.day ? 1 : a.day > b.day ? -1 : 0);
}

/**
 * The fifteen newest sessions. One pass that keeps the fifteen best so far,
 * so a long history costs a comparison per session rather than a full sort.
 */
export function recentSessions(sessions: readonly SessionRecord[]): SessionRecord[] {
  const best: SessionRecord[] = [];
  for (const s of sessions) {
    if (best.length === RECENT_LISTED && newerFirst(s, best[RECENT_LISTED - 1]!) >= 0) continue;
    let i = best.length;
    while (i > 0 && newerFirst(s, best[i - 1]!) < 0) i--;
    best.splice(i, 0, s);
    if (best.length > RECENT_LISTED) best.pop();
  }
  return best;
}
