// Desktop notifications and their permission. Inside the desktop host the
// host's notification service is tried first; when it cannot be reached or
// any of its calls fails, the web view's own notification facility is used,
// as in a plain browser.

export type PermissionState = 'granted' | 'denied' | 'default' | 'unsupported';

/** The host's notification operations (see ui/shell/host). */
export interface HostNotifications {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<string>;
  sendNotification(options: { title: string; body: string }): void;
}

/** The web view's standard notification facility (`window.Notification`). */
export interface NotificationFacility {
  readonly permission: string;
  requestPermission(): Promise<string>;
  new (title: string, options: { body: string }): unknown;
}

export interface DesktopEnv {
  /** The host's operations while the page runs inside the host, else null; asked at each use. */
  host(): HostNotifications | null;
  /** The web view's facility, or undefined where there is none. */
  facility(): NotificationFacility | undefined;
}

export interface DesktopNotifications {
  notificationPermission(): Promise<PermissionState>;
  requestNotificationPermission(): Promise<PermissionState>;
  sendDesktopNotification(title: string, body: string): Promise<boolean>;
}

function asPermission(value: unknown): 'granted' | 'denied' | 'default' {
  return value === 'granted' || value === 'denied' ? value : 'default';
}

/** Runs the host's part; null means "continue on the web view path". */
async function onHost<T>(env: DesktopEnv, run: (host: HostNotifications) => Promise<T>): Promise<T | null> {
  const host = env.host();
  if (!host) return null;
  try {
    return await run(host);
  } catch {
    return null;
  }
}

async function hostRequest(host: HostNotifications): Promise<'granted' | 'denied' | 'default'> {
  if ((await host.isPermissionGranted()) === true) return 'granted';
  return asPermission(await host.requestPermission());
}

export function createDesktopNotifications(env: DesktopEnv): DesktopNotifications {
  const webPermission = (facility: NotificationFacility) => asPermission(facility.permission);

  async function notificationPermission(): Promise<PermissionState> {
    // The host never reports "denied": an unanswered question reads as "default".
    const fromHost = await onHost(env, async (host) =>
      (await host.isPermissionGranted()) === true ? ('granted' as const) : ('default' as const),
    );
    if (fromHost) return fromHost;
    const facility = env.facility();
    return facility ? webPermission(facility) : 'unsupported';
  }

  async function requestNotificationPermission(): Promise<PermissionState> {
    const fromHost = await onHost(env, hostRequest);
    if (fromHost) return fromHost;
    const facility = env.facility();
    if (!facility) return 'unsupported';
    try {
      return asPermission(await facility.requestPermission());
    } catch {
      return webPermission(facility);
    }
  }

  async function sendDesktopNotification(title: string, body: string): Promise<boolean> {
    const fromHost = await onHost(env, async (host) => {
      if ((await hostRequest(host)) !== 'granted') return false;
      host.sendNotification({ title, body });
      return true;
    });
    if (fromHost !== null) return fromHost;
    try {
      const facility = env.facility();
      if (!facility) return false;
      // A refused permission is not asked again; only an unanswered one is.
      let permission = webPermission(facility);
      if (permission === 'default') {
        const answer = await facility.requestPermission();
        permission = answer ? asPermission(answer) : webPermission(facility);
      }
      if (permission !== 'granted') return false;
      new facility(title, { body });
      return true;
    } catch {
      return false;
    }
  }

  return { notificationPermission, requestNotificationPermission, sendDesktopNotification };
}
