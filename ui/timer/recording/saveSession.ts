// Turning the seconds of an ended focus phase into a saved session and into
// what it earned: the daily goal, a level up, new achievements and the streak.
// A session whose save fails waits in the student's pending queue and is
// saved by a later retry, with the same notice it would have had.
import { newSessionId, type RecordedTotals, type SessionInput, type SessionTotals, type StudyCounters } from '../../base/study';
import type { Say } from '../../base/notices';
import type { KeyValueStorage } from '../../base/storage';
import type { TimerConfig } from '../config';
import { dayKey, durationText, levelInfo } from '../../base/time';
import type { TimerState } from '../timerStore';
import { newAchievementTitles } from './achievements';
import { addPending, readPending, removePending, withPendingLock, type PendingSession } from './pendingSessions';
import { rememberSubject } from './subjects';

export const MIN_SAVED_SECONDS = 60;
export const TOO_SHORT_NOTICE = "Sessions under 1 minute aren't saved.";
export const MILESTONE_TITLE = 'Mossbright';
const SEP = ' \u00b7 ';

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The profile as the save left it, for telling what the save earned. */
function profileAfter<P extends StudyCounters>(before: P, longest: number, totals: SessionTotals, now: Date): P {
  return {
    ...before,
    totalSeconds: totals.totalSeconds,
    todayKey: dayKey(now),
    todaySeconds: totals.todaySeconds,
    streak: totals.streak,
    lastDay: dayKey(now),
    longestSession: Math.max(count(before.longestSession), longest),
  };
}

/** Whether the save took the student to a higher level. */
export function leveledUp(before: Pick<StudyCounters, 'totalSeconds'>, totals: SessionTotals): boolean {
  return levelInfo(totals.totalSeconds).level > levelInfo(count(before.totalSeconds)).level;
}

/**
 * The milestone messages of one save, in announcement order. For several
 * sessions saved together, `seconds` is their sum and `longest` the longest.
 */
export function milestoneMessages(
  before: StudyCounters,
  seconds: number,
  totals: SessionTotals,
  dailyGoalMin: number,
  now: Date,
  longest = seconds,
): string[] {
  const messages: string[] = [];
  const goal = 60 * dailyGoalMin;
  if (totals.todaySeconds >= goal && totals.todaySeconds - seconds < goal) {
    messages.push(`\u{1F3AF} Daily goal reached! ${durationText(totals.todaySeconds)} today`);
  }
  if (leveledUp(before, totals)) messages.push(`\u2B06 Level up! You are now level ${levelInfo(totals.totalSeconds).level}`);
  const titles = newAchievementTitles(before, profileAfter(before, longest, totals, now), now);
  if (titles.length > 0) {
    messages.push(`\u{1F3C6} ${titles.length > 1 ? 'Achievements' : 'Achievement'}: ${titles.join(', ')}`);
  }
  return messages;
}

/** The notice said after a successful save; `sessions` > 1 when earlier waiting sessions were saved together. */
export function savedNotice(seconds: number, totals: SessionTotals, messages: string[], sessions = 1): string {
  const streak = `\u{1F525} ${totals.streak}`;
  if (messages.length > 0) return [...messages, streak].join(SEP);
  const saved = sessions > 1 ? `+${durationText(seconds)} saved from ${sessions} earlier sessions` : `+${durationText(seconds)} saved`;
  return [saved, `Lv ${levelInfo(totals.totalSeconds).level}`, streak].join(SEP);
}

/** A failure's own words: its message, or the value as text. */
export function errorText(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message !== '' ? message : String(error);
}

export function couldNotSave(error: unknown): string {
  return `Could not save: ${errorText(error)}`;
}

export interface SaveSessionDeps<P extends StudyCounters = StudyCounters> {
  timer: {
    getSnapshot(): Pick<TimerState, 'mode' | 'subject' | 'taskId'> & { cfg: TimerConfig };
  };
  /** Where the outcome of each save is told. */
  say: Say;
  /** The latest loaded profile, or null. */
  profile(): P | null;
  record(profile: P, session: SessionInput): Promise<RecordedTotals>;
  notify(title: string, body: string, enabled?: boolean, fallback?: (text: string) => void): unknown;
  now?: () => Date;
  storage?: KeyValueStorage | null;
  /** Makes the id a finished session keeps through every retry. */
  newId?: () => string;
  /** Keeps other windows off the student's queue while `fn` runs. */
  lock?: <T>(uid: string, fn: () => Promise<T>) => Promise<T>;
}

/**
 * What one save came to: saved in the cloud, or not and why. A failed save
 * is `kept` when it waits in the pending queue for a later retry.
 */
export type SaveResult =
  | { saved: true }
  | { saved: false; reason: 'signed-out' | 'too-short' }
  | { saved: false; reason: 'failed'; error: string; kept: boolean };

/** The timer's `saveSession`; its promise settles after the notice. */
export interface SaveSession {
  (seconds: number): Promise<SaveResult>;
  /** Saves the signed-in student's waiting sessions, oldest first, until one fails. */
  retryPending(): Promise<void>;
}

interface Saved {
  seconds: number;
  totals: SessionTotals;
}

export function createSaveSession<P extends StudyCounters>(deps: SaveSessionDeps<P>): SaveSession {
  const now = deps.now ?? (() => new Date());
  const newId = deps.newId ?? (() => newSessionId());
  const lock = deps.lock ?? withPendingLock;
  let retrying: Promise<void> | null = null;
  let retryAgain = false;

  /** Says what the saved sessions earned, as one notice, with the milestone notification. */
  const announce = (before: StudyCounters, saved: Saved[]) => {
    const seconds = saved.reduce((sum, s) => sum + s.seconds, 0);
    const longest = Math.max(...saved.map((s) => s.seconds));
    const totals = saved[saved.length - 1]!.totals;
    const cfg = deps.timer.getSnapshot().cfg;
    const messages = milestoneMessages(before, seconds, totals, cfg.dailyGoalMin, now(), longest);
    deps.say(leveledUp(before, totals) ? 'level-up' : 'success', savedNotice(seconds, totals, messages, saved.length));
    if (messages.length > 0 && cfg.notifications && cfg.nGoal) {
      try {
        const shown = deps.notify(MILESTONE_TITLE, messages.join('\n'), true);
        if (shown instanceof Promise) shown.catch(() => undefined);
      } catch {
        // the notice above already told the student
      }
    }
  };

  /** One pass over the queue; `base` is the profile the earned milestones are measured from. */
  const savePending = async (base: P | null): Promise<void> => {
    const first = deps.profile();
    if (!first) return;
    const uid = first.uid;
    if (readPending(uid, deps.storage).length === 0) return;
    await lock(uid, async () => {
      const before = base?.uid === uid ? base : (deps.profile() ?? first);
      const saved: Saved[] = [];
      const done = new Set<string>();
      for (;;) {
        const profile = deps.profile();
        if (!profile || profile.uid !== uid) break;
        // Read afresh each time: another window may have saved some meanwhile.
        const next = readPending(uid, deps.storage).find((s) => !done.has(s.id));
        if (!next) break;
        let totals: RecordedTotals;
        try {
          totals = await deps.record(profile, next);
        } catch {
          break; // still out of reach: the rest waits for the next retry
        }
        done.add(next.id);
        removePending(uid, next.id, deps.storage);
        // Already saved by another window, whose notice told the student; a
        // window can read the shared queue before that window's removal reaches it.
        if (!totals.alreadySaved) saved.push({ seconds: next.seconds, totals });
      }
      if (saved.length > 0) announce(before, saved);
    });
  };

  const runRetry = (base: P | null): Promise<void> => {
    if (retrying) {
      retryAgain = true;
      return retrying;
    }
    retrying = (async () => {
      try {
        do {
          retryAgain = false;
          await savePending(base);
          base = null;
        } while (retryAgain);
      } finally {
        retrying = null;
      }
    })();
    return retrying;
  };

  const save = async (seconds: number): Promise<SaveResult> => {
    const profile = deps.profile();
    if (!profile) return { saved: false, reason: 'signed-out' };
    if (!Number.isFinite(seconds) || seconds < MIN_SAVED_SECONDS) {
      deps.say('error', TOO_SHORT_NOTICE);
      return { saved: false, reason: 'too-short' };
    }
    const whole = Math.floor(seconds);
    const { mode, subject, taskId } = deps.timer.getSnapshot();
    rememberSubject(subject, deps.storage);
    const session: PendingSession = { id: newId(), seconds: whole, mode, subject, taskId };
    let totals: SessionTotals;
    try {
      totals = await deps.record(profile, session);
    } catch (e) {
      let kept = false;
      try {
        addPending(profile.uid, session, deps.storage);
        kept = readPending(profile.uid, deps.storage).some((s) => s.id === session.id);
      } catch {
        // storage refused it: the session is not kept
      }
      deps.say('error', couldNotSave(e));
      return { saved: false, reason: 'failed', error: errorText(e), kept };
    }
    announce(profile, [{ seconds: whole, totals }]);
    // The cloud answers again: sessions that failed earlier follow.
    if (readPending(profile.uid, deps.storage).length > 0) {
      try {
        await runRetry(profileAfter(profile, whole, totals, now()));
      } catch {
        // this session is saved; the others wait for the next retry
      }
    }
    return { saved: true };
  };

  return Object.assign(save, { retryPending: () => runRetry(null) });
}
