import { createContext, useContext, useSyncExternalStore, type ReactNode } from 'react';
import type { NoticeState, NoticeStore } from './notices';

const NoticeContext = createContext<NoticeStore | null>(null);

export function NoticeProvider({ store, children }: { store: NoticeStore; children: ReactNode }) {
  return <NoticeContext.Provider value={store}>{children}</NoticeContext.Provider>;
}

export function useNoticeStore(): NoticeStore {
  const store = useContext(NoticeContext);
  if (!store) throw new Error('useNoticeStore needs a NoticeProvider above it');
  return store;
}

/** The notices and their log; redraws whenever a notice is said or cleared. */
export function useNotices(): NoticeState {
  const store = useNoticeStore();
  return useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
}
