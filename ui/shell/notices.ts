// Shows the timer store's notice: as a kit toast when the kit can, otherwise
// as the shell's own toast, which clears itself after five seconds.
import { kitToast as defaultKitToast, type ToastKind } from '../pixel/kit';
import { systemClock, type Clock, type TimerState } from '../timer/timerStore';

export const OWN_TOAST_MS = 5000;

/** "error" for failures and unsaved sessions, "success" for everything else. */
export function noticeKind(text: string): ToastKind {
  const lower = text.toLowerCase();
  return lower.startsWith('could not') || lower.includes("aren't saved") ? 'error' : 'success';
}

interface NoticeSource {
  subscribe(listener: () => void): () => void;
  getSnapshot(): Pick<TimerState, 'notice' | 'log'>;
  clearNotice(): void;
}

export interface NoticeDisplayOptions {
  toast?: (kind: ToastKind, text: string) => boolean;
  clock?: Pick<Clock, 'setTimeout' | 'clearTimeout'>;
}

/**
 * Follows the notice of a timer store. `getSnapshot` is the text of the
 * shell's own toast, or null while none is shown.
 */
export class NoticeDisplay {
  private readonly toast: (kind: ToastKind, text: string) => boolean;
  private readonly clock: Pick<Clock, 'setTimeout' | 'clearTimeout'>;
  private readonly listeners = new Set<() => void>();
  private own: string | null = null;
  private expiry: unknown = null;
  /** The log entry of the notice handled last: a repeated text is still a new notice. */
  private handledId: number | null = null;
  private stopFollowing: (() => void) | null = null;

  constructor(private readonly source: NoticeSource, options: NoticeDisplayOptions = {}) {
    this.toast = options.toast ?? defaultKitToast;
    this.clock = options.clock ?? systemClock;
  }

  start(): () => void {
    if (!this.stopFollowing) {
      this.stopFollowing = this.source.subscribe(this.follow);
      this.follow();
    }
    return () => this.stop();
  }

  stop(): void {
    this.stopFollowing?.();
    this.stopFollowing = null;
    this.cancelExpiry();
    this.show(null);
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getSnapshot = (): string | null => this.own;

  /** A click on the own toast. */
  dismiss = (): void => {
    this.source.clearNotice();
  };

  private follow = (): void => {
    const { notice, log } = this.source.getSnapshot();
    if (notice === null) {
      this.cancelExpiry();
      this.show(null);
      return;
    }
    const id = log[0]?.id ?? null;
    if (id !== null && id === this.handledId) return;
    this.handledId = id;
    this.cancelExpiry();
    if (this.toast(noticeKind(notice), notice)) {
      this.show(null);
      this.source.clearNotice();
      return;
    }
    this.show(notice);
    this.expiry = this.clock.setTimeout(() => {
      this.expiry = null;
      this.source.clearNotice();
    }, OWN_TOAST_MS);
  };

  private cancelExpiry(): void {
    if (this.expiry !== null) this.clock.clearTimeout(this.expiry);
    this.expiry = null;
  }

  private show(text: string | null): void {
    if (this.own === text) return;
    this.own = text;
    for (const l of [...this.listeners]) l();
  }
}
