// What the app tells the student after an action ("+25m saved", "Could not
// save: …"), each with its kind, and the short log of the latest ones. The
// sender names the kind; the display only reads it.
import { systemClock, type Clock } from './clock';

export type NoticeKind = 'success' | 'info' | 'error' | 'level-up';

export interface Notice {
  /** Wall-clock milliseconds when it was said; unique within the log. */
  id: number;
  kind: NoticeKind;
  text: string;
}

export interface NoticeState {
  /** The notice waiting to be shown, until the display clears it. */
  notice: Notice | null;
  /** The newest notices, newest first. */
  log: readonly Notice[];
}

/** How a part that has something to tell reaches the bus. */
export type Say = (kind: NoticeKind, text: string) => void;

export const LOG_SIZE = 3;

export class NoticeStore {
  private readonly listeners = new Set<() => void>();
  private state: NoticeState = { notice: null, log: [] };

  constructor(private readonly clock: Pick<Clock, 'now'> = systemClock) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getSnapshot = (): NoticeState => this.state;

  say: Say = (kind, text) => {
    const now = this.clock.now();
    const { log } = this.state;
    // The id keys a list entry, so two notices in one millisecond still differ.
    const id = log.length > 0 && log[0]!.id >= now ? log[0]!.id + 1 : now;
    const notice: Notice = { id, kind, text };
    this.set({ notice, log: [notice, ...log].slice(0, LOG_SIZE) });
  };

  clear = (): void => {
    if (this.state.notice === null) return;
    this.set({ ...this.state, notice: null });
  };

  private set(state: NoticeState): void {
    this.state = state;
    for (const l of [...this.listeners]) l();
  }
}
