// Recording a finished study session: the profile counters in one
// transaction, then the session document, the linked task's time and the
// challenge credits, each a separate write after it.
import {
  addDoc,
  collection,
  doc,
  increment,
  runTransaction,
  serverTimestamp,
  updateDoc,
  type Firestore,
} from 'firebase/firestore';
import { addDays, dayKey, weekKey } from '../timer/time';
import type { TimerMode } from '../timer/timerStore';
import { creditChallenges } from './challenges';
import { requireCloud } from './firebase';
import type { UserProfile } from './types';

export interface SessionInput {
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

export interface RecordOptions {
  /** The wall clock; days and weeks are local to it. */
  now?: () => Date;
  credit?: typeof creditChallenges;
}

export const PROFILE_MISSING_MESSAGE = 'Your profile was not found.';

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
): Promise<SessionTotals> {
  const now = options.now ?? (() => new Date());
  const credit = options.credit ?? creditChallenges;
  const { seconds } = session;
  const started = now();
  const today = dayKey(started);
  const week = weekKey(started);
  const userRef = doc(db, 'users', profile.uid);

  const totals = await runTransaction(db, async (tx) => {
    const snap = await tx.get(userRef);
    if (!snap.exists()) throw new Error(PROFILE_MISSING_MESSAGE);
    const yesterday = dayKey(addDays(now(), -1));
    const next = rollCounters(snap.data(), seconds, today, week, yesterday);
    const fields: Record<string, string | number> = { ...next };
    tx.update(userRef, fields);
    return { totalSeconds: next.totalSeconds, todaySeconds: next.todaySeconds, streak: next.streak };
  });

  await addDoc(collection(db, 'users', profile.uid, 'sessions'), {
    seconds,
    mode: session.mode,
    subject: session.subject ?? '',
    day: today,
    createdAt: serverTimestamp(),
  });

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
export function recordSession(profile: UserProfile, session: SessionInput): Promise<SessionTotals> {
  return recordSessionIn(requireCloud().db, profile, session);
}
