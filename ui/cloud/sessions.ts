// Recording a finished study session: the profile counters and the session
// document in one transaction, then the linked task's time and the challenge
// credits, each a separate write after it. The session document's id is fixed
// when the session finishes, so saving the same session again (a retry after
// a lost answer, two windows retrying at once) counts it only once.
import {
  doc,
  increment,
  runTransaction,
  serverTimestamp,
  updateDoc,
  type Firestore,
} from 'firebase/firestore';
import { addDays, dayKey, weekKey } from '../base/time';
import type { TimerMode } from '../timer/timerStore';
import { creditChallenges } from './challenges';
import { requireCloud } from './firebase';
import type { UserProfile } from './types';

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

export interface RecordOptions {
  /** The wall clock; days and weeks are local to it. */
  now?: () => Date;
  credit?: typeof creditChallenges;
}

export const PROFILE_MISSING_MESSAGE = 'Your profile was not found.';

/** Letters and digits, as generated document ids use. */
const ID_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
const ID_LENGTH = 20;

/** A fresh session document id: 20 letters and digits from the secure random source. */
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

export async function recordSessionIn(
  db: Firestore,
  profile: UserProfile,
  session: SessionInput,
  options: RecordOptions = {},
): Promise<RecordedTotals> {
  const now = options.now ?? (() => new Date());
  const credit = options.credit ?? creditChallenges;
  const { seconds } = session;
  const started = now();
  const today = dayKey(started);
  const week = weekKey(started);
  const userRef = doc(db, 'users', profile.uid);
  const sessionRef = doc(db, 'users', profile.uid, 'sessions', session.id ?? newSessionId());

  const { totals, counted } = await runTransaction(db, async (tx) => {
    const snap = await tx.get(userRef);
    if (!snap.exists()) throw new Error(PROFILE_MISSING_MESSAGE);
    const r = snap.data();
    if ((await tx.get(sessionRef)).exists()) {
      // Saved before (its answer was lost, or another window retried it): the counters already hold it.
      const stored: RecordedTotals = {
        totalSeconds: count(r.totalSeconds),
        todaySeconds: text(r.todayKey) === today ? count(r.todaySeconds) : 0,
        streak: count(r.streak),
        alreadySaved: true,
      };
      return { totals: stored, counted: false };
    }
    const yesterday = dayKey(addDays(now(), -1));
    const next = rollCounters(r, seconds, today, week, yesterday);
    const fields: Record<string, string | number> = { ...next };
    tx.update(userRef, fields);
    tx.set(sessionRef, {
      seconds,
      mode: session.mode,
      subject: session.subject ?? '',
      day: today,
      createdAt: serverTimestamp(),
    });
    const totals: SessionTotals = { totalSeconds: next.totalSeconds, todaySeconds: next.todaySeconds, streak: next.streak };
    return { totals, counted: true };
  });
  // The task time and challenge credits went with the first save; repeating them would count twice.
  if (!counted) return totals;

  if (session.taskId) {
    // Not waited for: a deleted task only loses this increment.
    updateDoc(doc(db, 'users', profile.uid, 'tasks', session.taskId), { spentSeconds: increment(seconds) }).catch(
      () => undefined,
    );
  }

  try {
    await credit(profile, seconds, totals.todaySeconds, today);
  } catch {
    // a challenge that misses this session is not a failed save
  }
  return totals;
}

/** Records a session of the signed-in student in the app's cloud. */
export function recordSession(profile: UserProfile, session: SessionInput): Promise<RecordedTotals> {
  return recordSessionIn(requireCloud().db, profile, session);
}
