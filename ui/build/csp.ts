import type { Plugin } from 'vite';
import { readCloudSettings } from '../cloud/config';
import { normalizeKitBase } from './kit';

// A build for the bundled local cloud keeps every request on the machine: its
// pages carry a Content-Security-Policy that lets them load from their own
// origin (the desktop window's "mossbright:" origin or the local cloud that
// serves them in a browser) and talk to loopback addresses only. Anything
// else the page or a library in it asks for (an image, a script, a request)
// is refused by the engine before it leaves. A class server named at build
// time, and a kit hosted elsewhere, are added by name. A build for a real
// Firebase project carries no policy: it must reach Google's servers.

/** Loopback origins on any port; CSP has no way to name the IPv6 one. */
const LOOPBACK = ['http://127.0.0.1:*', 'http://localhost:*', 'ws://127.0.0.1:*', 'ws://localhost:*'];
/** The desktop window's own scheme (its pages live at mossbright://app/). */
const APP_SCHEME = 'mossbright:';

export interface PolicyInputs {
  /** Origin of a class server, or ''. */
  classServerUrl: string;
  /** The kit's base: a path on the app's origin or an absolute URL. */
  kitBase: string;
}

function originOf(url: string): string | null {
  return /^https?:\/\//i.test(url) ? new URL(url).origin : null;
}

/** The policy text for a local-cloud build. */
export function localCloudPolicy({ classServerUrl, kitBase }: PolicyInputs): string {
  const own = ["'self'", APP_SCHEME];
  const kit = originOf(kitBase);
  const server = originOf(classServerUrl);
  const serverSources = server ? [server, server.replace(/^http/, 'ws')] : [];
  const list = (...parts: (string | null)[]) => parts.filter((p): p is string => p !== null).join(' ');
  const directives: [string, string][] = [
    ['default-src', list(...own)],
    ['script-src', list(...own, kit)],
    // Screens and the kit set style attributes and add style elements.
    ['style-src', list(...own, "'unsafe-inline'", kit)],
    ['img-src', list(...own, 'data:', 'blob:')],
    ['font-src', list(...own, 'data:', kit)],
    ['media-src', list(...own, 'data:', 'blob:')],
    ['worker-src', list(...own, 'blob:')],
    ['connect-src', list(...own, ...LOOPBACK, ...serverSources)],
    ['frame-src', list(...own, ...LOOPBACK.filter((s) => s.startsWith('http')), server)],
    ['form-action', list(...own, ...LOOPBACK.filter((s) => s.startsWith('http')), server)],
    ['object-src', "'none'"],
    ['base-uri', "'self'"],
  ];
  return directives.map(([name, value]) => `${name} ${value}`).join('; ');
}

/** The page with the policy in its head, right after the character set (which must come first). */
export function withPolicy(html: string, policy: string): string {
  const tag = `<meta http-equiv="Content-Security-Policy" content="${policy.replace(/"/g, '&quot;')}" />`;
  const charset = /<meta\s+charset=[^>]*>/i.exec(html);
  if (charset) return html.replace(charset[0], `${charset[0]}\n    ${tag}`);
  return html.replace(/<head[^>]*>/i, (head) => `${head}\n    ${tag}`);
}

/** Puts the policy into every page of a local-cloud build. */
export function localCloudCsp(): Plugin {
  let policy: string | null = null;
  return {
    name: 'mb-local-cloud-csp',
    // The development server injects inline scripts of its own; only built pages carry it.
    apply: 'build',
    configResolved(config) {
      const settings = readCloudSettings(config.env);
      if (!settings.localCloud) return;
      const kitBase = normalizeKitBase(process.env.VITE_KIT_BASE ?? (config.env.VITE_KIT_BASE as string | undefined));
      policy = localCloudPolicy({ classServerUrl: settings.classServerUrl, kitBase });
    },
    transformIndexHtml: {
      order: 'pre',
      handler: (html) => (policy === null ? html : withPolicy(html, policy)),
    },
  };
}
