import { createContext, useContext, useSyncExternalStore, type ReactNode } from 'react';
import type { TimerState, TimerStore } from './timerStore';

const TimerContext = createContext<TimerStore | null>(null);

export function TimerProvider({ store, children }: { store: TimerStore; children: ReactNode }) {
  return <TimerContext.Provider value={store}>{children}</TimerContext.Provider>;
}

export function useTimerStore(): TimerStore {
  const store = useContext(TimerContext);
  if (!store) throw new Error('useTimerStore needs a TimerProvider above it');
  return store;
}

/** The current timer state; re-renders on every change, including ticks. */
export function useTimer(): TimerState {
  const store = useTimerStore();
  return useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
}
