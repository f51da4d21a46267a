// Challenges between students: creating, joining by code, leaving and
// deleting, the live lists the challenges screen shows, and crediting a saved
// session to every live challenge the student takes part in (called by
// session recording after the profile counters are committed).
import {
  arrayRemove,
  arrayUnion,
  collection,
  doc,
  getDocs,
  getDocsFromServer,
  limit,
  onSnapshot,
  query,
  runTransaction,
  where,
  type Firestore,
} from 'firebase/firestore';
import { addDays, dayKey } from '../base/time';
import { getCloud, requireCloud } from './firebase';
import { makeJoinCode, normalizeJoinCode } from './joinCode';
import type { UserProfile } from './types';
import { commitNow } from './writes';

export type ChallengeType = 'goal' | 'race' | 'ranking' | 'streak';
export const CHALLENGE_TYPES: readonly ChallengeType[] = ['goal', 'race', 'ranking', 'streak'];

export const CHALLENGE_DAY_MS = 86_400_000;
/** A day counts toward a streak challenge once its total reaches this. */
export const STREAK_DAY_SECONDS = 600;
export const NO_CHALLENGE_MESSAGE = 'No challenge with that code.';

export const TITLE_MIN = 2;
export const TITLE_MAX = 40;
export const GOAL_HOURS = { min: 1, max: 500, initial: 20 } as const;
export const CHALLENGE_DAYS = { min: 1, max: 365, initial: 14 } as const;

/** A challenge read into memory: its id beside its fields. */
export interface Challenge {
  id: string;
  type: ChallengeType;
  title: string;
  goalSeconds: number;
  days: number;
  startsAt: number;
  endsAt: number;
  createdBy: string;
  participants: string[];
  code: string;
}

/** One participant's line on a challenge's board. */
export interface ChallengeProgress {
  uid: string;
  name: string;
  country: string;
  seconds: number;
  streak: number;
  lastDay: string;
}

type Profile = Pick<UserProfile, 'uid' | 'displayName' | 'country'>;

const asText = (v: unknown): string => (typeof v === 'string' ? v : '');
const asCount = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const fieldsOf = (data: unknown) => (data && typeof data === 'object' ? data : {}) as Record<string, unknown>;

/**
 * A challenge document as the screen may use it. Students other than the
 * reader write these, so every field is checked; an unknown type reads as
 * "goal" and a missing time as 0.
 */
export function readChallenge(id: string, data: unknown): Challenge {
  const d = fieldsOf(data);
  const type = CHALLENGE_TYPES.includes(d.type as ChallengeType) ? (d.type as ChallengeType) : 'goal';
  return {
    id,
    type,
    title: asText(d.title),
    goalSeconds: Math.max(0, asCount(d.goalSeconds)),
    days: Math.max(0, asCount(d.days)),
    startsAt: asCount(d.startsAt),
    endsAt: asCount(d.endsAt),
    createdBy: asText(d.createdBy),
    participants: Array.isArray(d.participants) ? d.participants.filter((p): p is string => typeof p === 'string') : [],
    code: asText(d.code),
  };
}

/** A progress document as the board shows it; the document id stands in for a missing uid. */
export function readProgress(id: string, data: unknown): ChallengeProgress {
  const d = fieldsOf(data);
  return {
    uid: asText(d.uid) || id,
    name: asText(d.name),
    country: asText(d.country),
    seconds: Math.max(0, asCount(d.seconds)),
    streak: Math.max(0, asCount(d.streak)),
    lastDay: asText(d.lastDay),
  };
}

/**
 * A typed number clamped into [min, max]; empty, zero or unreadable text
 * becomes 1. Fractions are kept as entered.
 */
export function clampEntry(raw: string | number, min: number, max: number): number {
  const n = Number(String(raw).trim());
  return Math.min(max, Math.max(min, Number.isFinite(n) && n !== 0 ? n : 1));
}

/** Live from `startsAt` to `endsAt`, both included. */
export function isLiveAt(c: Pick<Challenge, 'startsAt' | 'endsAt'>, now: number): boolean {
  return !(c.endsAt < now) && !(c.startsAt > now);
}

/** The day key before `today` (a YYYY-MM-DD key), on the local calendar. */
export function dayBefore(today: string): string {
  const [y, m, d] = today.split('-').map(Number);
  return dayKey(addDays(new Date(y ?? 0, (m ?? 1) - 1, d ?? 1), -1));
}

/**
 * The progress fields after one credited session. Time always adds up; on a
 * "streak" challenge the day counts once, on the save that brings the day's
 * total to 600 s, continuing the streak only from yesterday.
 */
export function creditedProgress(
  stored: unknown,
  type: ChallengeType,
  profile: Profile,
  seconds: number,
  todayTotal: number,
  today: string,
): ChallengeProgress {
  const d = fieldsOf(stored);
  let streak = asCount(d.streak);
  let last = asText(d.lastDay);
  if (type === 'streak' && todayTotal >= STREAK_DAY_SECONDS && last !== today) {
    streak = last === dayBefore(today) ? streak + 1 : 1;
    last = today;
  }
  return {
    uid: profile.uid,
    name: profile.displayName,
    country: profile.country,
    seconds: asCount(d.seconds) + seconds,
    streak,
    lastDay: last,
  };
}

const cloudDb = (): Firestore => requireCloud().db;
const challengesOf = (db: Firestore) => collection(db, 'challenges');
const progressDoc = (db: Firestore, id: string, uid: string) => doc(db, 'challenges', id, 'progress', uid);
const freshProgress = (profile: Profile): ChallengeProgress => ({
  uid: profile.uid,
  name: profile.displayName,
  country: profile.country,
  seconds: 0,
  streak: 0,
  lastDay: '',
});

/**
 * Adds a challenge that starts now with the student as its only participant,
 * together with the student's empty progress; resolves with the new id once
 * the server has both (its code is only worth sharing then). The numbers are
 * clamped into their ranges and the title trimmed and cut.
 */
export async function createChallenge(
  profile: Profile,
  type: ChallengeType,
  title: string,
  goalHours: number,
  days: number,
  options: { db?: Firestore; now?: () => number } = {},
): Promise<string> {
  const db = options.db ?? cloudDb();
  const now = (options.now ?? Date.now)();
  const length = clampEntry(days, CHALLENGE_DAYS.min, CHALLENGE_DAYS.max);
  const ref = doc(challengesOf(db));
  const challenge = {
    type: CHALLENGE_TYPES.includes(type) ? type : 'goal',
    title: title.trim().slice(0, TITLE_MAX),
    goalSeconds: Math.round(clampEntry(goalHours, GOAL_HOURS.min, GOAL_HOURS.max) * 3600),
    days: length,
    startsAt: now,
    endsAt: now + length * CHALLENGE_DAY_MS,
    createdBy: profile.uid,
    participants: [profile.uid],
    code: makeJoinCode(),
  };
  await commitNow(db, (tx) => tx.set(ref, challenge).set(progressDoc(db, ref.id, profile.uid), freshProgress(profile)));
  return ref.id;
}

/**
 * Joins the challenge whose code is the typed one, trimmed and upper-cased,
 * live or ended; the student's own progress starts again from zero.
 * Resolves with the challenge's id.
 */
export async function joinChallenge(profile: Profile, typed: string, options: { db?: Firestore } = {}): Promise<string> {
  const db = options.db ?? cloudDb();
  // Asked of the server: offline, the empty cache would say there is no such challenge.
  const snap = await getDocsFromServer(query(challengesOf(db), where('code', '==', normalizeJoinCode(typed)), limit(1)));
  const found = snap.docs[0];
  if (!found) throw new Error(NO_CHALLENGE_MESSAGE);
  await commitNow(db, (tx) =>
    tx
      .update(found.ref, { participants: arrayUnion(profile.uid) })
      .set(progressDoc(db, found.id, profile.uid), freshProgress(profile), { merge: true }),
  );
  return found.id;
}

/** Takes the student off the participants once the server agrees; the progress stays on the board. */
export async function leaveChallenge(profile: Pick<UserProfile, 'uid'>, id: string, options: { db?: Firestore } = {}): Promise<void> {
  const db = options.db ?? cloudDb();
  await commitNow(db, (tx) => tx.update(doc(db, 'challenges', id), { participants: arrayRemove(profile.uid) }));
}

/** Deletes the challenge for everyone once the server agrees; its progress documents stay behind. */
export async function deleteChallenge(id: string, options: { db?: Firestore } = {}): Promise<void> {
  const db = options.db ?? cloudDb();
  await commitNow(db, (tx) => tx.delete(doc(db, 'challenges', id)));
}

/**
 * Credits one saved session to every live challenge the student takes part in.
 * `todayTotal` is the student's `todaySeconds` including this session; `today`
 * is its day key. Each challenge is its own transaction, one after another in
 * the query's order; the first failure rejects and the rest miss this session.
 */
export async function creditChallenges(
  profile: UserProfile,
  seconds: number,
  todayTotal: number,
  today: string,
  options: { db?: Firestore; now?: () => number } = {},
): Promise<void> {
  const db = options.db ?? cloudDb();
  const now = options.now ?? Date.now;
  const mine = await getDocs(query(challengesOf(db), where('participants', 'array-contains', profile.uid)));
  const list = mine.docs.map((d) => readChallenge(d.id, d.data()));
  await creditLive(list, now, async (challenge) => {
    const ref = progressDoc(db, challenge.id, profile.uid);
    await runTransaction(db, async (tx) => {
      const stored = await tx.get(ref);
      tx.set(ref, creditedProgress(stored.data(), challenge.type, profile, seconds, todayTotal, today), { merge: true });
    });
  });
}

/**
 * Runs `creditOne` for each challenge that is live when its turn comes (the
 * clock is read for each), one after another; the first failure stops the
 * loop and rejects.
 */
export async function creditLive(
  list: readonly Challenge[],
  now: () => number,
  creditOne: (challenge: Challenge) => Promise<void>,
): Promise<void> {
  for (const challenge of list) {
    if (isLiveAt(challenge, now())) await creditOne(challenge);
  }
}

const ignore = () => undefined;

/** The student's challenges, newest first, live; a failing listener keeps the last list. */
export function watchMyChallenges(uid: string, onChallenges: (list: Challenge[]) => void): () => void {
  const cloud = getCloud();
  if (!cloud) return ignore;
  const q = query(challengesOf(cloud.db), where('participants', 'array-contains', uid));
  return onSnapshot(
    q,
    (snap) => onChallenges(snap.docs.map((d) => readChallenge(d.id, d.data())).sort((a, b) => b.startsAt - a.startsAt)),
    ignore,
  );
}

/** Every progress document of a challenge in document-id order, live. */
export function watchChallengeBoard(id: string, onBoard: (board: ChallengeProgress[]) => void): () => void {
  const cloud = getCloud();
  if (!cloud) return ignore;
  return onSnapshot(
    collection(cloud.db, 'challenges', id, 'progress'),
    (snap) => onBoard(snap.docs.map((d) => readProgress(d.id, d.data()))),
    ignore,
  );
}
