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
import { newSessionId, rollCounters, type RecordedTotals, type SessionInput, type SessionTotals } from '../base/study';
import { creditChallenges } from './challenges';
import { requireCloud } from './firebase';
import type { UserProfile } from './types';

export interface RecordOptions {
  /** The wall clock; days and weeks are local to it. */
  now?: () => Date;
  credit?: typeof creditChallenges;
}

export const PROFILE_MISSING_MESSAGE = 'Your profile was not found.';

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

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
