import { useTimerStore } from '../../timer/TimerContext';
import type { TimerConfig } from '../../timer/config';
import { useTimerSlice } from '../../timer/useTimerSlice';

/** The timer settings and their setter; redraws only when the settings change, never on ticks. */
export function useConfig(): [TimerConfig, (fields: Partial<TimerConfig>) => void] {
  const store = useTimerStore();
  return [useTimerSlice((s) => s.cfg), store.setCfg];
}
