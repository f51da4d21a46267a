// The plain shapes of a study session and of a student's counters, shared by
// the timer (which makes sessions) and the cloud (which keeps them), so
// neither has to know the other.

export type TimerMode = 'focus' | 'pomodoro' | 'stopwatch';
export type TimerPhase = 'focus' | 'break';
export const TIMER_MODES: readonly TimerMode[] = ['focus', 'pomodoro', 'stopwatch'];

/** A finished focus phase on its way to the cloud. */
export interface SessionInput {
  /** Id of the session document; one is made when absent. */
  id?: string;
  seconds: number;
  mode: TimerMode;
  subject: string;
  taskId: string | null;
}

/** The profile's counters after a save. */
export interface SessionTotals {
  totalSeconds: number;
  todaySeconds: number;
  streak: number;
}

/** What a save answers: the counters, and whether the session had been saved before (nothing changed then). */
export type RecordedTotals = SessionTotals & { alreadySaved?: true };

/** The student's counters the timer reads: what a save earned, whether today counts for the streak. */
export interface StudyCounters {
  uid: string;
  totalSeconds: number;
  todayKey: string;
  todaySeconds: number;
  streak: number;
  lastDay: string;
  longestSession: number;
}

/** Letters and digits, as generated document ids use. */
const ID_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
const ID_LENGTH = 20;

/** A fresh session id: 20 letters and digits from the secure random source. */
export function newSessionId(randomBytes: (n: number) => Uint8Array = (n) => crypto.getRandomValues(new Uint8Array(n))): string {
  let id = '';
  while (id.length < ID_LENGTH) {
    for (const b of randomBytes(ID_LENGTH)) {
      // 248 = 4 × 62: bytes above it are dropped so every character stays equally likely.
      if (b < 248 && id.length < ID_LENGTH) id += ID_ALPHABET[b % 62];
    }
  }
  return id;
}

/** A session id this app could have made: safe as one path segment of a document. */
export function isSessionId(value: unknown): value is string {
  return typeof value === 'string' && /^[A-Za-z0-9]{8,64}$/.test(value);
}

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** The counter rules of one save over the stored profile fields `r`. */
export function rollCounters(
  r: Record<string, unknown>,
  seconds: number,
  today: string,
  week: string,
  yesterday: string,
): SessionTotals & { todayKey: string; weekKey: string; weekSeconds: number; lastDay: string; longestSession: number } {
  const lastDay = text(r.lastDay);
  let streak = count(r.streak);
  if (lastDay !== today) streak = lastDay === yesterday ? streak + 1 : 1;
  return {
    totalSeconds: count(r.totalSeconds) + seconds,
    todayKey: today,
    todaySeconds: (text(r.todayKey) === today ? count(r.todaySeconds) : 0) + seconds,
    weekKey: week,
    weekSeconds: (text(r.weekKey) === week ? count(r.weekSeconds) : 0) + seconds,
    streak,
    lastDay: today,
    longestSession: Math.max(count(r.longestSession), seconds),
  };
}

/** The counters of a student who has not studied yet. */
export const FRESH_COUNTERS: Readonly<Omit<StudyCounters, 'uid'>> = Object.freeze({
  totalSeconds: 0,
  todayKey: '',
  todaySeconds: 0,
  streak: 0,
  lastDay: '',
  longestSession: 0,
});
