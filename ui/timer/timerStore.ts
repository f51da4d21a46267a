// The one study timer of the app. Time comes from the wall clock: ticks only
// refresh `lastTick`, so a late, throttled or missed tick never loses time.
import type { KeyValueStorage } from '../base/storage';
import { browserStorage } from '../base/storage';
import { loadConfig, loadScene, saveConfig, saveScene, type TimerConfig } from './config';
import { systemClock, type Clock } from '../base/clock';
import type { TimerMode, TimerPhase } from '../base/study';

export interface TimerState {
  mode: TimerMode;
  phase: TimerPhase;
  running: boolean;
  elapsed: number;
  target: number;
  display: number;
  progress: number;
  cycles: number;
  cfg: TimerConfig;
  scene: string;
  subject: string;
  taskId: string | null;
  roomId: string | null;
  roomName: string;
  focusMode: boolean;
}

/** The pieces later features attach: sessions, alerts, sound and rooms. */
export interface TimerHooks {
  saveSession(seconds: number): unknown;
  /** An alert for the student; whoever attaches it decides where it shows when no notification can. */
  notify(title: string, body: string, enabled: boolean): unknown;
  playChime(volume: number): unknown;
  primeNotificationPermission(): unknown;
  gate(running: boolean): unknown;
  leaveRoom(roomId: string): unknown;
}

export const TICK_MS = 250;
export const PHASE_END_GUARD_MS = 600;
export const UNLOAD_GUARD_MS = 60_000;

const noop = () => undefined;
const NO_HOOKS: TimerHooks = {
  saveSession: noop,
  notify: noop,
  playChime: noop,
  primeNotificationPermission: noop,
  gate: noop,
  leaveRoom: noop,
};

export interface TimerStoreOptions {
  clock?: Clock;
  storage?: KeyValueStorage | null;
}

/**
 * Runs a hook without letting its failure (thrown or rejected) reach the
 * timer; returns what the hook returned (undefined when it threw).
 */
function callHook(fn: () => unknown): unknown {
  try {
    const result = fn();
    if (result && typeof (result as Promise<unknown>).catch === 'function') {
      (result as Promise<unknown>).catch(noop);
    }
    return result;
  } catch {
    // a failing hook reports on its own; the timer has already moved on
    return undefined;
  }
}

export class TimerStore {
  private readonly clock: Clock;
  private readonly storage: KeyValueStorage | null;
  private hooks: TimerHooks = { ...NO_HOOKS };
  private readonly listeners = new Set<() => void>();

  private mode: TimerMode = 'focus';
  private phase: TimerPhase = 'focus';
  private running = false;
  private cycles = 0;
  private cfg: TimerConfig;
  private scene: string;
  private subject = '';
  private taskId: string | null = null;
  private roomId: string | null = null;
  private roomName = '';
  private focusMode = false;

  private accumulatedMs = 0;
  private runStartedAt: number | null = null;
  private lastTick: number;

  private ticker: unknown = null;
  private phaseEndGuard: unknown = null;
  private snapshot: TimerState;

  constructor(options: TimerStoreOptions = {}) {
    this.clock = options.clock ?? systemClock;
    this.storage = options.storage === undefined ? browserStorage() : options.storage;
    this.cfg = loadConfig(this.storage);
    this.scene = loadScene(this.storage);
    this.lastTick = this.clock.now();
    this.snapshot = this.compute();
  }

  // ---- observing -------------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getSnapshot = (): TimerState => this.snapshot;

  /** Attaches hooks; returns a function that detaches exactly those hooks again. */
  attach(hooks: Partial<TimerHooks>): () => void {
    const attached = { ...hooks };
    Object.assign(this.hooks, attached);
    if (attached.gate) callHook(() => attached.gate?.(this.running));
    return () => {
      for (const key of Object.keys(attached) as (keyof TimerHooks)[]) {
        if (this.hooks[key] === attached[key]) (this.hooks as unknown as Record<string, unknown>)[key] = NO_HOOKS[key];
      }
    };
  }

  /** Elapsed milliseconds of the current phase, as of the latest tick. */
  elapsedMs(): number {
    const span = this.running && this.runStartedAt !== null ? this.lastTick - this.runStartedAt : 0;
    return this.accumulatedMs + Math.max(0, span);
  }

  /** True while leaving the page would lose a focus phase of a minute or more. */
  shouldConfirmUnload(): boolean {
    if (this.phase !== 'focus') return false;
    if (!this.running && this.accumulatedMs <= 0) return false;
    const span = this.running && this.runStartedAt !== null ? this.clock.now() - this.runStartedAt : 0;
    return this.accumulatedMs + Math.max(0, span) >= UNLOAD_GUARD_MS;
  }

  // ---- operations ------------------------------------------------------

  start = (): void => {
    if (this.running) return;
    if (this.cfg.notifications) callHook(() => this.hooks.primeNotificationPermission());
    const now = this.clock.now();
    this.runStartedAt = now;
    this.lastTick = now;
    this.setRunning(true);
    this.changed();
  };

  pause = (): void => {
    if (!this.running) return;
    const now = this.clock.now();
    this.lastTick = now;
    this.accumulatedMs += Math.max(0, now - (this.runStartedAt ?? now));
    this.runStartedAt = null;
    this.setRunning(false);
    this.changed();
  };

  /** Ends the phase; a focus phase is handed to saveSession, whose result is returned. */
  stop = (): unknown => {
    // An idle or ready focus phase has nothing counted: a repeated Finish does nothing.
    if (this.phase === 'focus' && !this.running && this.accumulatedMs === 0) return undefined;
    let saved: unknown;
    if (this.phase === 'focus') {
      const seconds = Math.floor(this.elapsedMs() / 1000);
      saved = callHook(() => this.hooks.saveSession(seconds));
    }
    this.resetTimer();
    this.changed();
    return saved;
  };

  skip = (): void => {
    if (this.phase === 'break') {
      this.beginPhase('focus');
    } else if (this.mode === 'pomodoro') {
      const seconds = Math.floor(this.elapsedMs() / 1000);
      callHook(() => this.hooks.saveSession(seconds));
      this.cycles += 1;
      this.beginPhase('break');
    } else {
      return;
    }
    this.changed();
  };

  setMode = (mode: TimerMode): void => {
    if (this.running || this.accumulatedMs > 0) return;
    this.mode = mode;
    this.phase = 'focus';
    this.cycles = 0;
    this.changed();
  };

  setCfg = (fields: Partial<TimerConfig>): void => {
    this.cfg = { ...this.cfg, ...fields };
    saveConfig(this.cfg, this.storage);
    this.changed();
  };

  setScene = (scene: string): void => {
    this.scene = scene;
    saveScene(scene, this.storage);
    this.changed();
  };

  setSubject = (subject: string): void => {
    this.subject = subject;
    this.changed();
  };

  setTaskId = (taskId: string | null): void => {
    this.taskId = taskId;
    this.changed();
  };

  joinRoom = (roomId: string, roomName: string): void => {
    this.roomId = roomId;
    this.roomName = roomName;
    this.changed();
  };

  leaveRoom = (): void => {
    const roomId = this.roomId;
    if (roomId !== null) callHook(() => this.hooks.leaveRoom(roomId));
    this.roomId = null;
    this.roomName = '';
    this.changed();
  };

  setFocusMode = (flag: boolean): void => {
    if (this.focusMode === flag) return;
    this.focusMode = flag;
    this.changed();
  };

  /** Stops the ticker and pending timers (for tests and page teardown). */
  dispose(): void {
    this.stopTicker();
    if (this.phaseEndGuard !== null) this.clock.clearTimeout(this.phaseEndGuard);
    this.phaseEndGuard = null;
    this.listeners.clear();
  }

  // ---- internal transitions -------------------------------------------

  private tick = (): void => {
    this.lastTick = this.clock.now();
    this.changed();
  };

  private beginPhase(phase: TimerPhase): void {
    const now = this.clock.now();
    this.phase = phase;
    this.accumulatedMs = 0;
    this.runStartedAt = now;
    this.lastTick = now;
    this.setRunning(true);
  }

  private armPhase(phase: TimerPhase): void {
    this.phase = phase;
    this.accumulatedMs = 0;
    this.runStartedAt = null;
    this.setRunning(false);
  }

  private resetTimer(): void {
    this.accumulatedMs = 0;
    this.runStartedAt = null;
    this.phase = 'focus';
    this.setRunning(false);
  }

  private setRunning(running: boolean): void {
    const was = this.running;
    this.running = running;
    if (running) this.startTicker();
    else this.stopTicker();
    if (was !== running) callHook(() => this.hooks.gate(running));
  }

  private startTicker(): void {
    if (this.ticker === null) this.ticker = this.clock.setInterval(this.tick, TICK_MS);
  }

  private stopTicker(): void {
    if (this.ticker !== null) this.clock.clearInterval(this.ticker);
    this.ticker = null;
  }

  private target(): number {
    if (this.phase === 'focus') return this.mode === 'stopwatch' ? 0 : this.cfg.focusMin * 60;
    const long = this.cycles > 0 && this.cycles % this.cfg.longBreakEvery === 0;
    return (long ? this.cfg.longBreakMin : this.cfg.breakMin) * 60;
  }

  /** Ends the phase once its target is reached; the guard stops a second handling. */
  private completePhaseIfDue(): boolean {
    const target = this.target();
    if (!this.running || target <= 0 || this.phaseEndGuard !== null) return false;
    if (Math.floor(this.elapsedMs() / 1000) < target) return false;

    this.phaseEndGuard = this.clock.setTimeout(() => {
      this.phaseEndGuard = null;
    }, PHASE_END_GUARD_MS);
    const cfg = this.cfg;
    if (cfg.sound) callHook(() => this.hooks.playChime(cfg.volume));
    const alert = (title: string, body: string, wanted: boolean) => {
      if (cfg.notifications && wanted) callHook(() => this.hooks.notify(title, body, true));
    };

    if (this.phase === 'focus') {
      callHook(() => this.hooks.saveSession(target));
      const pomodoro = this.mode === 'pomodoro';
      alert(
        'Focus complete',
        pomodoro ? 'Nice work. Time for a break.' : 'Nice work. Your session was saved.',
        cfg.nFocus,
      );
      if (pomodoro) {
        this.cycles += 1;
        if (cfg.autoStartNext) this.beginPhase('break');
        else this.armPhase('break');
      } else {
        this.resetTimer();
      }
    } else {
      alert('Break over', 'Back to focus.', cfg.nBreak);
      if (cfg.autoStartNext) this.beginPhase('focus');
      else this.armPhase('focus');
    }
    return true;
  }

  private compute(): TimerState {
    const elapsed = Math.floor(this.elapsedMs() / 1000);
    const target = this.target();
    return {
      mode: this.mode,
      phase: this.phase,
      running: this.running,
      elapsed,
      target,
      display: target > 0 ? Math.max(0, target - elapsed) : elapsed,
      progress: target > 0 ? Math.min(1, elapsed / target) : (elapsed % 1800) / 1800,
      cycles: this.cycles,
      cfg: this.cfg,
      scene: this.scene,
      subject: this.subject,
      taskId: this.taskId,
      roomId: this.roomId,
      roomName: this.roomName,
      focusMode: this.focusMode,
    };
  }

  private changed(): void {
    this.completePhaseIfDue();
    this.snapshot = this.compute();
    for (const listener of [...this.listeners]) listener();
  }
}

/** The timer is idle when it is not running and nothing is counted yet. */
export function isIdle(state: Pick<TimerState, 'running' | 'elapsed'>): boolean {
  return !state.running && state.elapsed === 0;
}
