import { createContext, useContext, useSyncExternalStore, type ReactNode } from 'react';
import type { ProfileState, ProfileStore } from './profileStore';

const ProfileContext = createContext<ProfileStore | null>(null);

export function ProfileProvider({ store, children }: { store: ProfileStore; children: ReactNode }) {
  return <ProfileContext.Provider value={store}>{children}</ProfileContext.Provider>;
}

/** The signed-in account, its live profile and whether the first answer is still awaited. */
export function useProfile(): ProfileState {
  const store = useContext(ProfileContext);
  if (!store) throw new Error('useProfile needs a ProfileProvider above it');
  return useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
}
