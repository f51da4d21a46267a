// The UI side of the host bridge: the only entry points other parts use.
// The three clients are loaded on first use and only inside the host, so a
// plain browser never fetches them.
import { hostBridge } from './bridge';
import type { NotificationOptions } from './clients/notification';

export type { NotificationOptions };

/** True when the host's bridge object is in the page; checked at each call, never cached. */
export function isInsideHost(): boolean {
  return hostBridge() !== undefined;
}

function notInHost(): Error {
  return new Error('Not running inside the desktop host.');
}

/** One host call; rejects with the host's error value (a plain text for `google_login`). */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!isInsideHost()) throw notInHost();
  const client = await import('./clients/core');
  return client.invoke<T>(cmd, args);
}

export async function isPermissionGranted(): Promise<boolean> {
  if (!isInsideHost()) throw notInHost();
  const client = await import('./clients/notification');
  return client.isPermissionGranted();
}

export async function requestPermission(): Promise<NotificationPermission> {
  if (!isInsideHost()) throw notInHost();
  const client = await import('./clients/notification');
  return client.requestPermission();
}

/** Shows a desktop notification; callers do not wait, and failures are not reported. */
export function sendNotification(options: NotificationOptions): void {
  if (!isInsideHost()) return;
  import('./clients/notification')
    .then((client) => client.sendNotification(options))
    .catch(() => undefined);
}

export async function setAlwaysOnTop(value: boolean): Promise<void> {
  if (!isInsideHost()) throw notInHost();
  const client = await import('./clients/window');
  await client.setAlwaysOnTop(value);
}
