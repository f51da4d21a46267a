import { createContext, useContext, useSyncExternalStore, type ReactNode } from 'react';
import type { ProfileState, ProfileStore } from './profileStore';

const ProfileContext = createContext<ProfileStore | null>(null);

export function ProfileProvider({ store, children }: { store: ProfileStore; children: ReactNode }) {
  return <ProfileContext.Provider value={store}>{children}</ProfileContext.Provider>;
}

/** The store itself, for reading its state at the moment of an event and for its actions. */
export function useProfileStore(): ProfileStore {
  const store = useContext(ProfileContext);
  if (!store) throw new Error('useProfile needs a ProfileProvider above it');
  return store;
}

/** The signed-in account, its live profile and whether the first answer is still awaited. */
export function useProfile(): ProfileState {
  const store = useProfileStore();
  return useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
}
