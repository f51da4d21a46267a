// Friends: adding a student by username (both sides in one batch), ending a
// friendship for both, the live list of friend ids, and reading the friends'
// current profiles for the leaderboard.
import {
  collection,
  doc,
  documentId,
  getDoc,
  getDocs,
  onSnapshot,
  query,
  where,
  type Firestore,
} from 'firebase/firestore';
import { getCloud, requireCloud } from './firebase';
import type { UserProfile } from './types';
import { normalizeTypedUsername } from './usernames';
import { commitNow } from './writes';

export const NO_STUDENT_MESSAGE = 'No student with that username.';
export const THATS_YOU_MESSAGE = "That's you.";
export const NO_PROFILE_MESSAGE = "That student's profile could not be found.";
/** Profiles are read by document id in runs of this many. */
export const PROFILE_RUN = 10;

// Every stored username fits this; anything else (a slash, a blank) could
// name another path, so it is not looked up at all.
const LOOKUP_PATTERN = /^[a-z0-9_.]{1,16}$/;

/** The claim id a typed name is looked up as, or null when no claim could have it. */
export function usernameToLookUp(typed: string): string | null {
  const name = normalizeTypedUsername(typed);
  return LOOKUP_PATTERN.test(name) && name !== '.' && name !== '..' ? name : null;
}

const asText = (v: unknown): string => (typeof v === 'string' ? v : '');
const asCount = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** Another student's profile as the leaderboard may use it: every field checked for its type. */
export function readProfile(uid: string, data: unknown): UserProfile {
  const d = (data && typeof data === 'object' ? data : {}) as Record<string, unknown>;
  return {
    uid,
    username: asText(d.username),
    displayName: asText(d.displayName),
    country: asText(d.country),
    totalSeconds: Math.max(0, asCount(d.totalSeconds)),
    todayKey: asText(d.todayKey),
    todaySeconds: Math.max(0, asCount(d.todaySeconds)),
    weekKey: asText(d.weekKey),
    weekSeconds: Math.max(0, asCount(d.weekSeconds)),
    streak: Math.max(0, asCount(d.streak)),
    lastDay: asText(d.lastDay),
    longestSession: Math.max(0, asCount(d.longestSession)),
  };
}

const cloudDb = (): Firestore => requireCloud().db;
type Own = Pick<UserProfile, 'uid' | 'username' | 'displayName'>;

/**
 * Makes the student and the owner of the typed username friends on both
 * sides at once, resolving once the server has both. The name is trimmed,
 * lower-cased and loses one leading "@".
 */
export async function addFriend(
  profile: Own,
  typed: string,
  options: { db?: Firestore; now?: () => number } = {},
): Promise<void> {
  const db = options.db ?? cloudDb();
  const name = usernameToLookUp(typed);
  if (name === null) throw new Error(NO_STUDENT_MESSAGE);
  const claim = await getDoc(doc(db, 'usernames', name));
  const friendUid = claim.exists() ? asText(claim.data().uid) : '';
  if (!friendUid || friendUid.includes('/')) throw new Error(NO_STUDENT_MESSAGE);
  if (friendUid === profile.uid) throw new Error(THATS_YOU_MESSAGE);
  const friendSnap = await getDoc(doc(db, 'users', friendUid));
  if (!friendSnap.exists()) throw new Error(NO_PROFILE_MESSAGE);
  const friend = readProfile(friendUid, friendSnap.data());
  const addedAt = (options.now ?? Date.now)();
  await commitNow(db, (tx) =>
    tx
      .set(doc(db, 'users', profile.uid, 'friends', friendUid), {
        username: friend.username,
        displayName: friend.displayName,
        addedAt,
      })
      .set(doc(db, 'users', friendUid, 'friends', profile.uid), {
        username: profile.username,
        displayName: profile.displayName,
        addedAt,
      }),
  );
}

/** Ends a friendship on both sides in one commit the server answers. */
export async function removeFriend(
  profile: Pick<UserProfile, 'uid'>,
  friendUid: string,
  options: { db?: Firestore } = {},
): Promise<void> {
  const db = options.db ?? cloudDb();
  await commitNow(db, (tx) =>
    tx.delete(doc(db, 'users', profile.uid, 'friends', friendUid)).delete(doc(db, 'users', friendUid, 'friends', profile.uid)),
  );
}

/** The list cut into runs of `size`, in order. */
export function runsOf<T>(list: readonly T[], size = PROFILE_RUN): T[][] {
  const runs: T[][] = [];
  for (let i = 0; i < list.length; i += size) runs.push(list.slice(i, i + size));
  return runs;
}

/** Reads each run with `readRun`, one after another, and joins the results in order. */
export async function inRuns<T, R>(list: readonly T[], readRun: (run: T[]) => Promise<R[]>): Promise<R[]> {
  const out: R[] = [];
  for (const run of runsOf(list)) out.push(...(await readRun(run)));
  return out;
}

/** The current profiles of the uids, read 10 at a time; uids without a profile are left out. */
export function fetchProfiles(uids: readonly string[], options: { db?: Firestore } = {}): Promise<UserProfile[]> {
  const db = options.db ?? cloudDb();
  return inRuns(uids, async (run) => {
    const snap = await getDocs(query(collection(db, 'users'), where(documentId(), 'in', run)));
    return snap.docs.map((d) => readProfile(d.id, d.data()));
  });
}

/** The uids of the student's friends in document-id order, live; a failing listener keeps the last list. */
export function watchFriendIds(uid: string, onIds: (uids: string[]) => void): () => void {
  const cloud = getCloud();
  if (!cloud) return () => undefined;
  return onSnapshot(
    collection(cloud.db, 'users', uid, 'friends'),
    (snap) => onIds(snap.docs.map((d) => d.id)),
    () => undefined,
  );
}
