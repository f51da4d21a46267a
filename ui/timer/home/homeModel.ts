// What the home screen shows, worked out from the timer, the profile and the
// task list. Pure functions, so the screen's rules are tested without React.
import { dayKey, durationText, type LevelInfo, MAX_LEVEL } from '../../base/time';
import type { TimerMode } from '../../base/study';
import type { TimerState } from '../timerStore';

export const QUOTES: readonly string[] = [
  'Small sessions, every day, beat one giant cram.',
  'Start the timer first. Motivation usually shows up later.',
  'One focused hour is worth three distracted ones.',
  'Rest is part of the plan, not a break from it.',
  'You do not need a perfect day, only a started one.',
];

export const BREAK_TIPS: readonly string[] = [
  'Break time. Stretch and drink water.',
  'Look at something 20 feet away for 20 seconds.',
  'Stand up, roll your shoulders and take a deep breath.',
  'Step away from the screen for a minute.',
  'Grab a snack or a glass of water.',
];

export const MODES: readonly { mode: TimerMode; label: string }[] = [
  { mode: 'focus', label: 'Focus' },
  { mode: 'pomodoro', label: 'Pomodoro' },
  { mode: 'stopwatch', label: 'Stopwatch' },
];

/** Focus lengths offered as chips, in minutes. */
export const FOCUS_CHIPS: readonly number[] = [15, 25, 45, 60, 90];

/** Today's quote: one a day, by the day of the month. */
export function quoteOfTheDay(now: Date = new Date()): string {
  return QUOTES[now.getDate() % QUOTES.length]!;
}

/** The tip under a break's clock; it changes with each round and each day. */
export function breakTip(cycles: number, now: Date = new Date()): string {
  return BREAK_TIPS[(cycles + now.getDate()) % BREAK_TIPS.length]!;
}

/** The small heading over the screen's title: the phase, named as the sidebar's timer card names it. */
export function headEyebrow(phase: TimerState['phase']): string {
  return phase === 'break' ? 'Break' : 'Focus';
}

/** The line under the clock. */
export function phaseLine(state: Pick<TimerState, 'phase' | 'mode' | 'cycles'>, now: Date = new Date()): string {
  if (state.phase === 'break') return breakTip(state.cycles, now);
  if (state.mode === 'stopwatch') return 'Counting up';
  if (state.mode === 'pomodoro') return `Pomodoro \u00b7 round ${state.cycles + 1}`;
  return 'Deep focus';
}

export type ControlAction = 'start' | 'pause' | 'stop' | 'skip';
export interface ControlButton {
  action: ControlAction;
  label: string;
  /** Kit button variant. */
  kind: 'primary' | 'warning' | 'error' | 'soft';
}

/**
 * The big buttons under the clock. Finish/End and Skip appear only once
 * something is counted (or running); a break that is ready but not started
 * is idle and offers only Start.
 */
export function controlButtons(state: Pick<TimerState, 'running' | 'elapsed' | 'phase' | 'mode'>): ControlButton[] {
  const idle = !state.running && state.elapsed === 0;
  const buttons: ControlButton[] = [
    state.running
      ? { action: 'pause', label: 'Pause', kind: 'warning' }
      : { action: 'start', label: state.elapsed > 0 ? 'Resume' : 'Start', kind: 'primary' },
  ];
  if (!idle) buttons.push({ action: 'stop', label: state.phase === 'focus' ? 'Finish' : 'End', kind: 'error' });
  if (!idle && state.mode === 'pomodoro') buttons.push({ action: 'skip', label: 'Skip', kind: 'soft' });
  return buttons;
}

/**
 * Today's study time: the stored total when it is today's, plus the focus
 * phase under way (a break is not study time).
 */
export function todayStudySeconds(
  profile: { todayKey?: string; todaySeconds?: number } | null | undefined,
  phase: TimerState['phase'],
  elapsed: number,
  now: Date = new Date(),
): number {
  const stored = profile && profile.todayKey === dayKey(now) ? finite(profile.todaySeconds) : 0;
  return stored + (phase === 'focus' ? finite(elapsed) : 0);
}

/** The daily goal in seconds; never under one minute, whatever was restored. */
export function dailyGoalSeconds(dailyGoalMin: number): number {
  return Math.max(60, 60 * finite(dailyGoalMin));
}

/** Fill of a bar in whole percent, 0 to 100. */
export function percentOf(part: number, whole: number): number {
  if (!(whole > 0)) return 0;
  return Math.max(0, Math.min(100, Math.round((part / whole) * 100)));
}

/** The line under the level bar. */
export function levelLine(info: LevelInfo): string {
  if (info.level >= MAX_LEVEL) return 'Max level';
  return `${durationText(info.left)} to Lv ${info.level + 1}`;
}

/** Tasks that can still be linked: the open ones, in list order. */
export function openTasks<T extends { done: boolean }>(tasks: readonly T[]): T[] {
  return tasks.filter((t) => !t.done);
}

function finite(n: unknown): number {
  return typeof n === 'number' && Number.isFinite(n) ? n : 0;
}
