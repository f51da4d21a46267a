// The two reminders that run while the app is open: the daily reminder to
// study and the evening nudge when the day streak is at risk. Each fires at
// most once a local day, at the first check inside its window.
import { readStored, writeStored, type KeyValueStorage } from '../../base/storage';
import type { TimerConfig } from '../config';
import { currentStreak, dayKey } from '../../base/time';
import type { Clock } from '../../base/clock';
import type { StudyCounters, TimerPhase } from '../../base/study';
import type { Say } from '../../base/notices';
import type { Fallback } from './notify';

export const REMINDER_CHECK_MS = 15_000;
export const DAILY_WINDOW_MIN = 30;
export const STREAK_WINDOW_MIN = 60;
export const REMINDED_KEY = 'mb.reminded';
export const STREAK_REMINDED_KEY = 'mb.streakReminded';

/** Minutes of the day for "HH:MM" (no range check: "25:99" can never come); null means off. */
export function timeSettingMinutes(text: unknown): number | null {
  if (typeof text !== 'string') return null;
  const match = /^([0-9]{2}):([0-9]{2})$/.exec(text);
  if (!match) return null;
  return 60 * Number(match[1]) + Number(match[2]);
}

export interface ReminderTimer {
  getSnapshot(): { cfg: TimerConfig; phase: TimerPhase; elapsed: number };
}

export interface ReminderProfiles {
  getSnapshot(): { user: unknown; profile: StudyCounters | null };
}

export interface ReminderDeps {
  timer: ReminderTimer;
  profiles: ReminderProfiles;
  /** Where a reminder shows when neither a notification nor the kit's toast can. */
  say: Say;
  notify(title: string, body: string, enabled: boolean, fallback: Fallback): unknown;
  clock: Pick<Clock, 'now' | 'setInterval' | 'clearInterval'>;
  storage: KeyValueStorage | null;
}

function inWindow(now: number, at: number | null, length: number): boolean {
  return at !== null && now >= at && now - at < length;
}

export class ReminderLoop {
  private handle: unknown = null;

  constructor(private readonly deps: ReminderDeps) {}

  /** One check now, then one every 15 s until stopped. */
  start(): void {
    if (this.handle !== null) return;
    this.handle = this.deps.clock.setInterval(() => this.check(), REMINDER_CHECK_MS);
    this.check();
  }

  stop(): void {
    if (this.handle !== null) this.deps.clock.clearInterval(this.handle);
    this.handle = null;
  }

  check(): void {
    const { timer, profiles, storage } = this.deps;
    const { user, profile } = profiles.getSnapshot();
    if (!user || !profile) return;
    const date = new Date(this.deps.clock.now());
    const now = 60 * date.getHours() + date.getMinutes();
    const today = dayKey(date);
    const state = timer.getSnapshot();
    const cfg = state.cfg;

    if (inWindow(now, timeSettingMinutes(cfg.reminder), DAILY_WINDOW_MIN) && readStored(REMINDED_KEY, storage) !== today) {
      // The marker goes first, so a slow or failing notification cannot fire twice.
      writeStored(REMINDED_KEY, today, storage);
      this.raise('Time to study', 'Your daily reminder is here.', cfg.notifications);
    }

    if (
      cfg.nStreak &&
      inWindow(now, timeSettingMinutes(cfg.streakTime), STREAK_WINDOW_MIN) &&
      readStored(STREAK_REMINDED_KEY, storage) !== today
    ) {
      writeStored(STREAK_REMINDED_KEY, today, storage);
      const streak = currentStreak(profile, date);
      const studiedToday =
        (profile.todayKey === today && profile.todaySeconds > 0) || (state.phase === 'focus' && state.elapsed >= 60);
      if (streak > 0 && !studiedToday) {
        this.raise(
          'Your streak is at risk',
          `Study a little tonight to keep your ${streak}-day streak.`,
          cfg.notifications,
        );
      }
    }
  }

  private raise(title: string, body: string, enabled: boolean): void {
    try {
      const result = this.deps.notify(title, body, enabled, (text) => this.deps.say('info', text));
      if (result instanceof Promise) result.catch(() => undefined);
    } catch {
      // a failing notification never stops the loop
    }
  }
}
