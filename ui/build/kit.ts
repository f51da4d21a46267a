import { cpSync, existsSync, readFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { HtmlTagDescriptor, Plugin } from 'vite';
import { buildKit, type KitManifest } from '../../kit/build.mjs';

// The kit's files are loaded by every page from one configured base
// (VITE_KIT_BASE, default "/": the app's own origin), each with its SHA-384
// digest as a subresource-integrity check, so a changed file is refused and
// counts as a kit file that did not load. The digests come from the kit's
// build (kit/dist/digests.json, or the file named by MB_KIT_DIGESTS when the
// kit is hosted elsewhere).

const KIT_DIST = fileURLToPath(new URL('../../kit/dist', import.meta.url));

/** "/" or an absolute http(s) URL, always ending in "/"; anything else is refused. */
export function normalizeKitBase(raw: string | undefined): string {
  const base = (raw ?? '').trim() || '/';
  const withSlash = base.endsWith('/') ? base : `${base}/`;
  if (withSlash.startsWith('/') && !withSlash.startsWith('//')) return withSlash;
  if (/^https?:\/\/[^/\s]+\//i.test(withSlash)) return withSlash;
  throw new Error(`VITE_KIT_BASE must be a path beginning with "/" or an http(s) URL, not ${JSON.stringify(raw)}`);
}

/** The link and script tags, in load order, each with its integrity digest. */
export function kitTags(base: string, manifest: KitManifest): HtmlTagDescriptor[] {
  const url = (path: string) => `${base}${manifest.folder}/${path}`;
  const digest = (path: string) => {
    const d = manifest.digests[path];
    if (!d || !/^sha384-[A-Za-z0-9+/]+=*$/.test(d)) throw new Error(`kit: no SHA-384 digest for ${path}`);
    return d;
  };
  const link: HtmlTagDescriptor = {
    tag: 'link',
    attrs: { rel: 'stylesheet', href: url(manifest.stylesheet), integrity: digest(manifest.stylesheet), crossorigin: 'anonymous' },
    injectTo: 'head',
  };
  const scripts = manifest.scripts.map<HtmlTagDescriptor>((path) => ({
    tag: 'script',
    attrs: { defer: true, src: url(path), integrity: digest(path), crossorigin: 'anonymous' },
    injectTo: 'head',
  }));
  return [link, ...scripts];
}

function loadManifest(): KitManifest {
  const override = process.env.MB_KIT_DIGESTS;
  if (override) return JSON.parse(readFileSync(override, 'utf8')) as KitManifest;
  const file = join(KIT_DIST, 'digests.json');
  if (!existsSync(file)) return buildKit(KIT_DIST);
  return JSON.parse(readFileSync(file, 'utf8')) as KitManifest;
}

const TYPES: Record<string, string> = { '.css': 'text/css; charset=utf-8', '.js': 'text/javascript; charset=utf-8' };

export function kit(): Plugin {
  let base = '/';
  let outDir = 'dist';
  let manifest: KitManifest | null = null;
  const getManifest = () => (manifest ??= loadManifest());
  return {
    name: 'mossbright-kit',
    configResolved(config) {
      base = normalizeKitBase(process.env.VITE_KIT_BASE ?? (config.env.VITE_KIT_BASE as string | undefined));
      outDir = resolve(config.root, config.build.outDir);
    },
    // After Vite has linked the app's own stylesheet, so the kit's comes later
    // and wins on equal specificity.
    transformIndexHtml: {
      order: 'post',
      handler: () => kitTags(base, getManifest()),
    },
    // Served from the app's own origin: ship the kit beside the pages.
    writeBundle() {
      if (!base.startsWith('/')) return;
      const m = getManifest();
      cpSync(join(KIT_DIST, m.folder), join(outDir, base, m.folder), { recursive: true });
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if (!base.startsWith('/') || !req.url) return next();
        const m = getManifest();
        const prefix = `${base}${m.folder}/`;
        const path = decodeURIComponent(req.url.split('?')[0] ?? '');
        if (!path.startsWith(prefix)) return next();
        const rel = path.slice(prefix.length);
        if (!(rel in m.digests)) return next();
        res.setHeader('content-type', TYPES[extname(rel)] ?? 'application/octet-stream');
        res.end(readFileSync(join(KIT_DIST, m.folder, rel)));
      });
    },
  };
}
