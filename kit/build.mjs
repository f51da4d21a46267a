// Builds the kit into dist/: velmo@1.5.0/css/index.css (generated theme
// rules + src/css/*.css in name order), the 16 scripts of src/js in load
// order, and digests.json with the SHA-384 digest of every file, which the UI
// build writes into the pages' integrity attributes.
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { themeCss } from './src/themes.mjs';

export const VERSION = '1.5.0';
export const FOLDER = `velmo@${VERSION}`;
export const STYLESHEET = 'css/index.css';
/** The scripts in the order pages load them. */
export const SCRIPTS = [
  'velmo-boot.js', 'velmo-api.js', 'velmo-haptics.js', 'velmo.js', 'velmo-select.js', 'velmo-orchard.js',
  'velmo-extra.js', 'velmo-native.js', 'velmo-more.js', 'velmo-pro.js', 'velmo-ultra.js', 'velmo-prism.js',
  'velmo-glass.js', 'velmo-glass-gl.js', 'velmo-pebble.js', 'velmo-mesa.js',
].map((name) => `js/${name}`);

const here = dirname(fileURLToPath(import.meta.url));

/** "sha384-" and the base64 SHA-384 of the bytes, as subresource integrity wants it. */
export function sriDigest(bytes) {
  return `sha384-${createHash('sha384').update(bytes).digest('base64')}`;
}

/** The stylesheet's text: themes first, then the component files. */
export function stylesheet(srcDir = join(here, 'src')) {
  const cssDir = join(srcDir, 'css');
  const parts = readdirSync(cssDir)
    .filter((f) => f.endsWith('.css'))
    .sort()
    .map((f) => readFileSync(join(cssDir, f), 'utf8'));
  return `/* velmo ${VERSION} — themes (one block per data-theme) */\n${themeCss()}\n\n${parts.join('\n')}`;
}

/**
 * Writes the kit into `outDir` and returns the digests, keyed by the path
 * under the versioned folder ("css/index.css", "js/velmo-boot.js", ...).
 */
export function buildKit(outDir = join(here, 'dist'), srcDir = join(here, 'src')) {
  rmSync(join(outDir, FOLDER), { recursive: true, force: true });
  const files = { [STYLESHEET]: Buffer.from(stylesheet(srcDir)) };
  const jsNames = new Set(readdirSync(join(srcDir, 'js')));
  for (const path of SCRIPTS) {
    const name = path.slice(3);
    if (!jsNames.has(name)) throw new Error(`kit: missing script src/js/${name}`);
    files[path] = readFileSync(join(srcDir, 'js', name));
  }
  const digests = {};
  for (const [path, bytes] of Object.entries(files)) {
    const target = join(outDir, FOLDER, path);
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, bytes);
    digests[path] = sriDigest(bytes);
  }
  const manifest = { version: VERSION, folder: FOLDER, stylesheet: STYLESHEET, scripts: SCRIPTS, digests };
  writeFileSync(join(outDir, 'digests.json'), `${JSON.stringify(manifest, null, 2)}\n`);
  return manifest;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const manifest = buildKit();
  console.log(`kit: built ${Object.keys(manifest.digests).length} files into dist/${FOLDER}`);
}
