// The app's alerts, wired to the real host bridge, the web view's
// notification facility and the kit's toast.
import { kitToast } from '../../pixel/kit/kit';
import * as host from '../../shell/host';
import { browserStorage } from '../../base/storage';
import { systemClock } from '../../base/clock';
import type { Say } from '../../base/notices';
import type { TimerStore } from '../timerStore';
import { createChimePlayer } from './chime';
import { createDesktopNotifications, type NotificationFacility } from './desktop';
import { createAttention } from './notify';
import { ReminderLoop, type ReminderProfiles } from './reminders';

export type { PermissionState } from './desktop';
export type { Fallback, Notify } from './notify';
export { ReminderLoop, REMINDER_CHECK_MS, timeSettingMinutes } from './reminders';
export { chimePeak, scheduleChime } from './chime';

const desktop = createDesktopNotifications({
  host: () =>
    host.isInsideHost()
      ? {
          isPermissionGranted: host.isPermissionGranted,
          requestPermission: host.requestPermission,
          sendNotification: host.sendNotification,
        }
      : null,
  facility: () =>
    typeof window !== 'undefined' && typeof window.Notification === 'function'
      ? (window.Notification as unknown as NotificationFacility)
      : undefined,
});

const attention = createAttention(desktop, kitToast);

export const { notificationPermission, requestNotificationPermission, sendDesktopNotification } = desktop;
export const { notify, primeNotificationPermission } = attention;
export const playChime = createChimePlayer();

/** Starts the reminder checks for the whole run; returns the function that stops them. */
export function startReminders(timer: TimerStore, profiles: ReminderProfiles, say: Say): () => void {
  const loop = new ReminderLoop({ timer, profiles, say, notify, clock: systemClock, storage: browserStorage() });
  loop.start();
  return () => loop.stop();
}
