// Getting the student's attention: a desktop notification when allowed, else
// the kit's toast, else the caller's own fallback (a notice).
import type { DesktopNotifications } from './desktop';

export type Fallback = (text: string) => void;
export type Notify = (title: string, body: string, enabled?: boolean, fallback?: Fallback) => Promise<boolean>;
export type Toast = (kind: 'success', text: string) => boolean;

export interface Attention {
  /** True when a desktop notification was shown. */
  notify: Notify;
  /** Asks for the permission once per run, and only when it was never answered. */
  primeNotificationPermission(): Promise<void>;
}

export function createAttention(desktop: DesktopNotifications, toast: Toast): Attention {
  let primed = false;

  const notify: Notify = async (title, body, enabled = true, fallback) => {
    let shown = false;
    if (enabled) {
      try {
        shown = await desktop.sendDesktopNotification(title, body);
      } catch {
        shown = false;
      }
    }
    if (!shown) {
      const text = `${title}: ${body}`;
      if (!toast('success', text)) fallback?.(text);
    }
    return shown;
  };

  async function primeNotificationPermission(): Promise<void> {
    if (primed) return;
    primed = true;
    try {
      if ((await desktop.notificationPermission()) === 'default') await desktop.requestNotificationPermission();
    } catch {
      // the question comes again at the first alert instead
    }
  }

  return { notify, primeNotificationPermission };
}
