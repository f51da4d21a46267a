import { onAuthStateChanged, type User } from 'firebase/auth';
import { doc, onSnapshot } from 'firebase/firestore';
import { getCloud } from './firebase';
import { ensureProfile } from './profiles';
import type { ProfileBackend } from './profileStore';
import type { AccountUser, UserProfile, UserProfileFields } from './types';

export function toAccountUser(user: User): AccountUser {
  return { uid: user.uid, email: user.email, displayName: user.displayName };
}

/** The profile store's view of Firebase: sign-in reports, profile creation, the live profile. */
export function firebaseProfileBackend(): ProfileBackend {
  const cloud = getCloud();
  return {
    configured: cloud !== null,
    onAuthState: (report) => (cloud ? onAuthStateChanged(cloud.auth, (u) => report(u ? toAccountUser(u) : null)) : () => {}),
    ensureProfile: async (user) => {
      if (cloud) await ensureProfile(cloud.db, user);
    },
    watchProfile: (uid, onProfile, onError) => {
      if (!cloud) return () => {};
      return onSnapshot(
        doc(cloud.db, 'users', uid),
        (snap) => onProfile(snap.exists() ? ({ ...(snap.data() as UserProfileFields), uid: snap.id } as UserProfile) : null),
        onError,
      );
    },
    // The one console output of the app: a profile that could not be made.
    logFailure: (message, error) => console.error(message, error),
  };
}
