// Shows the notices: as a kit toast when the kit can, otherwise as the
// shell's own toast, which clears itself after five seconds. The look follows
// the notice's kind.
import { systemClock, type Clock } from '../base/clock';
import type { Notice, NoticeKind, NoticeState } from '../base/notices';
import { kitToast as defaultKitToast, type ToastKind } from '../pixel/kit';

export const OWN_TOAST_MS = 5000;

/** The kit's toast for each kind of notice: a level up looks like any success. */
export const KIT_TOAST_KIND: Readonly<Record<NoticeKind, ToastKind>> = Object.freeze({
  success: 'success',
  info: 'info',
  error: 'error',
  'level-up': 'success',
});

interface NoticeSource {
  subscribe(listener: () => void): () => void;
  getSnapshot(): NoticeState;
  clear(): void;
}

export interface NoticeDisplayOptions {
  toast?: (kind: ToastKind, text: string) => boolean;
  clock?: Pick<Clock, 'setTimeout' | 'clearTimeout'>;
}

/**
 * Follows the notice bus. `getSnapshot` is the notice of the shell's own
 * toast, or null while none is shown.
 */
export class NoticeDisplay {
  private readonly toast: (kind: ToastKind, text: string) => boolean;
  private readonly clock: Pick<Clock, 'setTimeout' | 'clearTimeout'>;
  private readonly listeners = new Set<() => void>();
  private own: Notice | null = null;
  private expiry: unknown = null;
  /** The notice handled last: a repeated text is still a new notice. */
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

  getSnapshot = (): Notice | null => this.own;

  /** A click on the own toast. */
  dismiss = (): void => {
    this.source.clear();
  };

  private follow = (): void => {
    const { notice } = this.source.getSnapshot();
    if (notice === null) {
      this.cancelExpiry();
      this.show(null);
      return;
    }
    if (notice.id === this.handledId) return;
    this.handledId = notice.id;
    this.cancelExpiry();
    if (this.toast(KIT_TOAST_KIND[notice.kind], notice.text)) {
      this.show(null);
      this.source.clear();
      return;
    }
    this.show(notice);
    this.expiry = this.clock.setTimeout(() => {
      this.expiry = null;
      this.source.clear();
    }, OWN_TOAST_MS);
  };

  private cancelExpiry(): void {
    if (this.expiry !== null) this.clock.clearTimeout(this.expiry);
    this.expiry = null;
  }

  private show(notice: Notice | null): void {
    if (this.own === notice) return;
    this.own = notice;
    for (const l of [...this.listeners]) l();
  }
}
