// The notification client: loaded on first use, inside the host only. The
// host replaces the page's Notification with one that reaches its
// notification service; this client works through it.
import { requireBridge } from '../bridge';
import { HOST_COMMANDS } from '../commands';

export interface NotificationOptions {
  title: string;
  body: string;
}

function pagePermission(): NotificationPermission {
  const facility = typeof window !== 'undefined' ? window.Notification : undefined;
  const permission = facility?.permission;
  return permission === 'granted' || permission === 'denied' ? permission : 'default';
}

/** Asks the host only while the page-level permission is still "default". */
export async function isPermissionGranted(): Promise<boolean> {
  const permission = pagePermission();
  if (permission !== 'default') return permission === 'granted';
  return (await requireBridge().invoke(HOST_COMMANDS.notificationIsPermissionGranted, {})) === true;
}

/** The host's answer, with "prompt" and "prompt-with-rationale" read as "default". */
export async function requestPermission(): Promise<NotificationPermission> {
  const bridge = requireBridge();
  const answer = await bridge.invoke(HOST_COMMANDS.notificationRequestPermission, {});
  const result: NotificationPermission = answer === 'granted' || answer === 'denied' ? answer : 'default';
  bridge.setNotificationPermission(result);
  return result;
}

/** Shows one notification through the page's (replaced) facility; not awaited. */
export function sendNotification(options: NotificationOptions): void {
  requireBridge();
  new window.Notification(options.title, { body: options.body });
}
