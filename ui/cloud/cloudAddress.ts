// Where the local cloud answers: a class server named at build time
// (VITE_LOCALCLOUD_URL); otherwise the desktop host tells the page (it starts
// the cloud on a port of its own); in a browser the cloud serves the page, so
// the page's own origin is the cloud.
import { cloudSettings } from './config';

interface HostInfo {
  cloudUrl?: unknown;
  cloudError?: unknown;
}

/**
 * Why the desktop host could not start the local cloud for this page, or
 * null. The host keeps trying and loads the page again once it answers.
 */
export function hostCloudError(
  win: Window & { __MB_HOST__?: HostInfo } = window,
  classServer: string = cloudSettings.classServerUrl,
): string | null {
  if (classServer || !cloudSettings.localCloud) return null;
  const info = win.__MB_HOST__;
  if (typeof info?.cloudUrl === 'string') return null;
  return typeof info?.cloudError === 'string' && info.cloudError !== '' ? info.cloudError : null;
}

export function localCloudOrigin(
  win: Window & { __MB_HOST__?: HostInfo } = window,
  classServer: string = cloudSettings.classServerUrl,
): string {
  if (classServer !== '') return classServer;
  const fromHost = win.__MB_HOST__?.cloudUrl;
  if (typeof fromHost === 'string' && /^https?:\/\/[^/]+$/.test(fromHost.replace(/\/$/, ''))) {
    return fromHost.replace(/\/$/, '');
  }
  return win.location.origin;
}

export function hostAndPort(origin: string): { host: string; port: number } {
  const url = new URL(origin);
  const port = url.port ? Number(url.port) : url.protocol === 'https:' ? 443 : 80;
  return { host: url.hostname, port };
}
