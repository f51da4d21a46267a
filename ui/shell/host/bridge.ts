// The bridge object the desktop host injects into its own pages before their
// scripts run (see host/src/bridge/page_scripts.cpp). In a plain browser it
// does not exist.

export interface HostBridge {
  /** Sends one call; resolves with the JSON result or rejects with the host's error value. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Label of the window that shows the page ("main"). */
  readonly windowLabel: string;
  /** Sets the page-level notification permission kept by the replaced Notification. */
  setNotificationPermission(permission: NotificationPermission): void;
  /** Listens to events the host sends on its own (for example "close.save"); returns the removal. */
  onHostEvent?(listener: (name: string, value: unknown) => void): () => void;
}

type HostWindow = Window & { __MB_BRIDGE__?: HostBridge };

/** The injected bridge, looked up at each use. */
export function hostBridge(): HostBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  const bridge = (window as HostWindow).__MB_BRIDGE__;
  return bridge && typeof bridge.invoke === 'function' ? bridge : undefined;
}

export function requireBridge(): HostBridge {
  const bridge = hostBridge();
  if (!bridge) throw new Error('Not running inside the desktop host.');
  return bridge;
}
