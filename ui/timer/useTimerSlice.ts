import { useRef, useSyncExternalStore } from 'react';
import { useTimerStore } from './TimerContext';
import type { TimerState } from './timerStore';

/** Equal when both hold the same keys with identical values. */
export function shallowEqual<T>(a: T, b: T): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const ka = Object.keys(a) as (keyof T)[];
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => Object.is(a[k], b[k]));
}

/**
 * A slice of the timer state. The caller redraws only when the slice changes,
 * so a 4 Hz tick reaches just the parts that show something time-dependent.
 * A slice built as a fresh object each time is compared field by field.
 */
export function useTimerSlice<T>(select: (state: TimerState) => T): T {
  const store = useTimerStore();
  const last = useRef<{ value: T } | null>(null);
  const read = () => {
    const next = select(store.getSnapshot());
    if (last.current && shallowEqual(last.current.value, next)) return last.current.value;
    last.current = { value: next };
    return next;
  };
  return useSyncExternalStore(store.subscribe, read, read);
}
