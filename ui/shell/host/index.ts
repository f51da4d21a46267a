// The UI side of the host bridge: the only entry points other parts use.
// The three clients are loaded on first use and only inside the host, so a
// plain browser never fetches them.
import { hostBridge } from './bridge';
import type { NotificationOptions } from './clients/notification';

export type { NotificationOptions };
export { HOST_COMMANDS } from './commands';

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

/**
 * Listens to one event the host sends on its own; returns the removal. A
 * host without events (or no host) never calls `handler`.
 */
export function onHostEvent(name: string, handler: (value: unknown) => void): () => void {
  const bridge = hostBridge();
  if (!bridge || typeof bridge.onHostEvent !== 'function') return () => undefined;
  return bridge.onHostEvent((n, value) => {
    if (n === name) handler(value);
  });
}

export async function setCloseGuard(value: boolean): Promise<void> {
  if (!isInsideHost()) throw notInHost();
  const client = await import('./clients/window');
  await client.setCloseGuard(value);
}

export async function reportCloseSaved(request: number, ok: boolean, error?: string): Promise<void> {
  if (!isInsideHost()) throw notInHost();
  const client = await import('./clients/window');
  await client.reportCloseSaved(request, ok, error);
}

/** The desktop window's side of the timer's close guard (ui/timer/pageEffects.ts). */
export function closeGuardHost(): {
  setCloseGuard(on: boolean): Promise<void>;
  onSaveRequest(handler: (request: number) => void): () => void;
  reportSaved(request: number, ok: boolean, error?: string): Promise<void>;
} {
  return {
    setCloseGuard,
    onSaveRequest: (handler) =>
      onHostEvent('close.save', (value) => {
        const request = (value as { request?: unknown } | null)?.request;
        if (typeof request === 'number' && Number.isInteger(request) && request >= 0) handler(request);
      }),
    reportSaved: reportCloseSaved,
  };
}

export async function setAlwaysOnTop(value: boolean): Promise<void> {
  if (!isInsideHost()) throw notInHost();
  const client = await import('./clients/window');
  await client.setAlwaysOnTop(value);
}
