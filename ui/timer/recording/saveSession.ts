// Turning the seconds of an ended focus phase into a saved session and into
// what it earned: the daily goal, a level up, new achievements and the streak.
import type { SessionInput, SessionTotals } from '../../cloud/sessions';
import type { UserProfile } from '../../cloud/types';
import type { KeyValueStorage } from '../../shell/storage';
import type { TimerConfig } from '../config';
import { dayKey, durationText, levelInfo } from '../time';
import type { TimerState } from '../timerStore';
import { newAchievementTitles } from './achievements';
import { rememberSubject } from './subjects';

export const MIN_SAVED_SECONDS = 60;
export const TOO_SHORT_NOTICE = "Sessions under 1 minute aren't saved.";
export const MILESTONE_TITLE = 'Mossbright';
const SEP = ' \u00b7 ';

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The milestone messages of one save, in announcement order. */
export function milestoneMessages(
  before: UserProfile,
  seconds: number,
  totals: SessionTotals,
  dailyGoalMin: number,
  now: Date,
): string[] {
  const messages: string[] = [];
  const goal = 60 * dailyGoalMin;
  if (totals.todaySeconds >= goal && totals.todaySeconds - seconds < goal) {
    messages.push(`\u{1F3AF} Daily goal reached! ${durationText(totals.todaySeconds)} today`);
  }
  const oldLevel = levelInfo(count(before.totalSeconds)).level;
  const newLevel = levelInfo(totals.totalSeconds).level;
  if (newLevel > oldLevel) messages.push(`\u2B06 Level up! You are now level ${newLevel}`);
  const after = {
    ...before,
    totalSeconds: totals.totalSeconds,
    streak: totals.streak,
    lastDay: dayKey(now),
    longestSession: Math.max(count(before.longestSession), seconds),
  };
  const titles = newAchievementTitles(before, after, now);
  if (titles.length > 0) {
    messages.push(`\u{1F3C6} ${titles.length > 1 ? 'Achievements' : 'Achievement'}: ${titles.join(', ')}`);
  }
  return messages;
}

/** The notice said after a successful save. */
export function savedNotice(seconds: number, totals: SessionTotals, messages: string[]): string {
  const streak = `\u{1F525} ${totals.streak}`;
  if (messages.length > 0) return [...messages, streak].join(SEP);
  return [`+${durationText(seconds)} saved`, `Lv ${levelInfo(totals.totalSeconds).level}`, streak].join(SEP);
}

export function couldNotSave(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return `Could not save: ${typeof message === 'string' && message !== '' ? message : String(error)}`;
}

export interface SaveSessionDeps {
  timer: {
    getSnapshot(): Pick<TimerState, 'mode' | 'subject' | 'taskId'> & { cfg: TimerConfig };
    say(text: string): void;
  };
  /** The latest loaded profile, or null. */
  profile(): UserProfile | null;
  record(profile: UserProfile, session: SessionInput): Promise<SessionTotals>;
  notify(title: string, body: string, enabled?: boolean, fallback?: (text: string) => void): unknown;
  now?: () => Date;
  storage?: KeyValueStorage | null;
}

/** Builds the timer's `saveSession`; the returned promise settles after the notice. */
export function createSaveSession(deps: SaveSessionDeps): (seconds: number) => Promise<void> {
  const now = deps.now ?? (() => new Date());
  return async (seconds) => {
    const profile = deps.profile();
    if (!profile) return;
    if (!Number.isFinite(seconds) || seconds < MIN_SAVED_SECONDS) {
      deps.timer.say(TOO_SHORT_NOTICE);
      return;
    }
    const whole = Math.floor(seconds);
    const { mode, subject, taskId } = deps.timer.getSnapshot();
    rememberSubject(subject, deps.storage);
    let totals: SessionTotals;
    try {
      totals = await deps.record(profile, { seconds: whole, mode, subject, taskId });
    } catch (e) {
      deps.timer.say(couldNotSave(e));
      return;
    }
    const cfg = deps.timer.getSnapshot().cfg;
    const messages = milestoneMessages(profile, whole, totals, cfg.dailyGoalMin, now());
    deps.timer.say(savedNotice(whole, totals, messages));
    if (messages.length > 0 && cfg.notifications && cfg.nGoal) {
      try {
        const shown = deps.notify(MILESTONE_TITLE, messages.join('\n'), true);
        if (shown instanceof Promise) shown.catch(() => undefined);
      } catch {
        // the notice above already told the student
      }
    }
  };
}
