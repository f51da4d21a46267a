import type { Clock } from '../clock';

interface Timer {
  id: number;
  at: number;
  every: number | null;
  fn: () => void;
}

/**
 * A controllable wall clock with timers. `advance` moves time and fires due
 * timers in order; `jump` moves time without firing anything, the way a
 * hidden window or a sleeping machine skips ticks.
 */
export class FakeClock implements Clock {
  private time: number;
  private nextId = 1;
  private timers = new Map<number, Timer>();

  constructor(start = Date.UTC(2026, 0, 5, 9, 0, 0)) {
    this.time = start;
  }

  now = (): number => this.time;

  setInterval = (fn: () => void, ms: number): unknown => this.add(fn, ms, ms);
  setTimeout = (fn: () => void, ms: number): unknown => this.add(fn, ms, null);
  clearInterval = (h: unknown): void => void this.timers.delete(h as number);
  clearTimeout = (h: unknown): void => void this.timers.delete(h as number);

  get pendingTimers(): number {
    return this.timers.size;
  }

  jump(ms: number): void {
    this.time += ms;
    // Skipped intervals resume from now, as browsers do after throttling.
    for (const t of this.timers.values()) if (t.at < this.time) t.at = this.time + (t.every ?? 0);
  }

  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      let due: Timer | undefined;
      for (const t of this.timers.values()) if (t.at <= end && (!due || t.at < due.at)) due = t;
      if (!due) break;
      this.time = due.at;
      if (due.every === null) this.timers.delete(due.id);
      else due.at += due.every;
      due.fn();
    }
    this.time = end;
  }

  private add(fn: () => void, ms: number, every: number | null): number {
    const id = this.nextId++;
    this.timers.set(id, { id, at: this.time + Math.max(0, ms), every: every === null ? null : Math.max(1, every), fn });
    return id;
  }
}

/** An in-memory storage; `broken` makes every access throw. */
export class MemoryStorage {
  map = new Map<string, string>();
  broken = false;
  getItem(key: string): string | null {
    if (this.broken) throw new Error('storage unavailable');
    return this.map.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.broken) throw new Error('storage unavailable');
    this.map.set(key, value);
  }
  removeItem(key: string): void {
    if (this.broken) throw new Error('storage unavailable');
    this.map.delete(key);
  }
}
