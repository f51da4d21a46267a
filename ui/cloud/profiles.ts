// Profile creation at the first sign-in, username changes and profile details.
import { doc, getDoc, runTransaction, serverTimestamp, updateDoc, type Firestore } from 'firebase/firestore';
import { FRESH_COUNTERS } from '../base/study';
import { DEFAULT_COUNTRY } from './countries';
import { commitNow } from './writes';
import { DISPLAY_NAME_MAX, DISPLAY_NAME_TOO_LONG } from './storedFields';
import type { AccountUser, UserProfile, UserProfileFields } from './types';
import {
  USERNAME_RULE_MESSAGE,
  USERNAME_TAKEN_MESSAGE,
  baseUsername,
  isValidTypedUsername,
  normalizeTypedUsername,
  usernameCandidates,
} from './usernames';

/** Thrown inside a claim transaction to abort it without writing. */
class TakenError extends Error {
  constructor() {
    super('taken');
  }
}

export function newProfileFields(user: AccountUser, username: string): Omit<UserProfileFields, 'createdAt'> {
  return {
    username,
    displayName: user.displayName || username,
    country: DEFAULT_COUNTRY,
    ...FRESH_COUNTERS,
    weekKey: '',
    weekSeconds: 0,
  };
}

export type EnsureOutcome = 'exists' | 'created';

export const NO_FREE_USERNAME_MESSAGE = 'Every username tried for this account is already taken.';

/**
 * Makes sure the account has a profile, claiming a unique username together
 * with it. Each claim transaction also re-reads the profile and stops when it
 * exists, so two first sign-ins of one account never claim two names. When
 * every candidate is taken nothing is written and it rejects, so the student
 * is told instead of waiting for a profile that never comes.
 */
export async function ensureProfile(
  db: Firestore,
  user: AccountUser,
  random: () => number = Math.random,
): Promise<EnsureOutcome> {
  const profileRef = doc(db, 'users', user.uid);
  if ((await getDoc(profileRef)).exists()) return 'exists';
  for (const candidate of usernameCandidates(baseUsername(user.email), random)) {
    const claimRef = doc(db, 'usernames', candidate);
    try {
      const outcome = await runTransaction(db, async (tx) => {
        const profile = await tx.get(profileRef);
        if (profile.exists()) return 'exists' as const;
        const claim = await tx.get(claimRef);
        if (claim.exists()) throw new TakenError();
        tx.set(claimRef, { uid: user.uid });
        tx.set(profileRef, { ...newProfileFields(user, candidate), createdAt: serverTimestamp() });
        return 'created' as const;
      });
      return outcome;
    } catch (e) {
      if (e instanceof TakenError) continue;
      throw e;
    }
  }
  throw new Error(NO_FREE_USERNAME_MESSAGE);
}

/** Claims a new username and releases the old one in one transaction. */
export async function changeUsername(db: Firestore, profile: UserProfile, typed: string): Promise<string> {
  const name = normalizeTypedUsername(typed);
  if (!isValidTypedUsername(name)) throw new Error(USERNAME_RULE_MESSAGE);
  if (name === profile.username) return name;
  await commitNow(db, async (tx) => {
    const claimRef = doc(db, 'usernames', name);
    if ((await tx.get(claimRef)).exists()) throw new Error(USERNAME_TAKEN_MESSAGE);
    tx.set(claimRef, { uid: profile.uid });
    tx.delete(doc(db, 'usernames', profile.username));
    tx.update(doc(db, 'users', profile.uid), { username: name });
  });
  return name;
}

export { DISPLAY_NAME_MAX, DISPLAY_NAME_TOO_LONG } from './storedFields';

/**
 * Saves the trimmed display name and the country. The write is queued:
 * offline it waits for the network, and the form says so (followWrite). A name the settings could
 * not hold (empty, or longer than DISPLAY_NAME_MAX) is refused before any
 * write; a longer name given by the account at creation stays until then.
 */
export async function saveProfileDetails(
  db: Firestore,
  profile: Pick<UserProfile, 'uid'>,
  displayName: string,
  country: string,
): Promise<void> {
  const name = displayName.trim();
  if (name.length > DISPLAY_NAME_MAX) throw new Error(DISPLAY_NAME_TOO_LONG);
  if (!name) throw new Error('Type a display name.');
  await updateDoc(doc(db, 'users', profile.uid), { displayName: name, country });
}
