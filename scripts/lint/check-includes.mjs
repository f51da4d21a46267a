#!/usr/bin/env node
// Holds the native code's boundaries: GTK, WebKit and GLib headers only in
// the GTK backend; Win32 headers only in Windows files (a name with a
// "_win32" part, such as foo_win32.cpp, or the Win32 backend) and POSIX-only
// headers only in POSIX files ("_posix", or the GTK backend), and a
// platform's own headers (foo_win32.hpp, foo_posix.hpp) only included from
// files of that platform; no folder of an executable including a folder of
// a higher layer, and shared/ (the layer below both executables) including
// neither of them. Prints one line per violation and exits 1 when there is any.
//
//   node scripts/lint/check-includes.mjs [--root DIR]
import { readFileSync, readdirSync, statSync, existsSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

/** Headers of the GTK/WebKit platform; only host/src/platform/gtk/ may include them. */
const PLATFORM_HEADER = /^(gtk|gdk|gdk-pixbuf|gdkx|webkit2|webkit|glib|glib-object|gio|gobject|libsoup|JavaScriptCore|jsc|libnotify|X11)(\/|\.h$|-[0-9.]+\/)/;
const PLATFORM_HOME = 'host/src/platform/gtk/';

/** Headers of the Windows SDK (case does not matter there); only Windows files may include them. */
const WIN32_HEADER =
  /^(windows|winsock2?|ws2tcpip|ws2def|mswsock|iphlpapi|bcrypt|ncrypt|wincrypt|winhttp|wininet|shellapi|shlobj|shlwapi|shobjidl|knownfolders|objbase|combaseapi|ole2|oleauto|aclapi|accctrl|sddl|securitybaseapi|winbase|winnt|winuser|wingdi|winerror|winternl|ntstatus|processthreadsapi|synchapi|handleapi|fileapi|userenv|lmcons|psapi|tlhelp32|dbghelp|commctrl|commdlg|dwmapi|uxtheme|wtsapi32|webview2|webview2environmentoptions|io|direct|process|conio)\.h$|^(wrl|wil|winrt)\//i;
/** Windows files: a "_win32" part in the file name, or the Win32 backend and its tests. */
const WIN32_FILE = /(^|_)win32(_|\.)/;
const WIN32_HOMES = ['host/src/platform/win32/', 'host/tests/win32/'];

/** Headers of POSIX systems that Windows lacks; only POSIX files may include them. */
const POSIX_HEADER =
  /^(unistd|fcntl|poll|pthread|dirent|dlfcn|termios|pwd|grp|netdb|spawn|syslog|sched|semaphore|strings|libgen|glob|fnmatch|ifaddrs)\.h$|^(sys|arpa|netinet|net|linux)\//;
/** POSIX files: a "_posix" part in the file name, or the GTK backend. */
const POSIX_FILE = /(^|_)posix(_|\.)/;

/**
 * Layer rank of each source folder, per executable: a file may include its
 * own rank and below. Folders not listed are not checked.
 */
export const LAYERS = {
  'host/src': { core: 0, runtime: 1, assets: 1, bridge: 1, signin: 1, instance: 1, cloud: 1, icon: 1, platform: 2, app: 3 },
  'localcloud/src': { common: 0, http: 0, security: 0, webchannel: 1, rules: 2, auth: 2, firestore: 2, app: 3 },
};

/** Native code both executables link: below every layer above, so it includes none of their folders. */
const SHARED = 'shared';
const EXECUTABLE_FOLDERS = new Set(Object.values(LAYERS).flatMap((ranks) => Object.keys(ranks)));

const SOURCE = /\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inl)$/;
const INCLUDE = /^\s*#\s*include\s*[<"]([^">]+)[">]/;

function walk(dir, out) {
  for (const name of readdirSync(dir)) {
    if (name === 'build' || name.startsWith('.')) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path, out);
    else if (SOURCE.test(name)) out.push(path);
  }
  return out;
}

/** The executable's source root and the folder a file sits in, or null outside the layered trees. */
function layerOf(rel) {
  for (const base of Object.keys(LAYERS)) {
    if (!rel.startsWith(`${base}/`)) continue;
    const folder = rel.slice(base.length + 1).split('/')[0];
    return { base, rank: LAYERS[base][folder] };
  }
  return null;
}

export function checkIncludes(root) {
  const problems = [];
  const files = ['host', 'localcloud', SHARED].filter((d) => existsSync(join(root, d))).flatMap((d) => walk(join(root, d), []));
  for (const file of files) {
    const rel = relative(root, file).split(sep).join('/');
    const own = layerOf(rel);
    const lines = readFileSync(file, 'utf8').split('\n');
    lines.forEach((line, i) => {
      const m = INCLUDE.exec(line);
      if (!m) return;
      const header = m[1];
      const where = `${rel}:${i + 1}`;
      if (PLATFORM_HEADER.test(header) && !rel.startsWith(PLATFORM_HOME)) {
        problems.push(`${where}: <${header}> is a GTK/WebKit/GLib header; only ${PLATFORM_HOME} may include it`);
      }
      const base = rel.split('/').at(-1);
      const headerBase = header.split('/').at(-1);
      const shown = m[0].includes('"') ? `"${header}"` : `<${header}>`;
      const windowsFile = WIN32_FILE.test(base) || WIN32_HOMES.some((home) => rel.startsWith(home));
      const posixFile = POSIX_FILE.test(base) || rel.startsWith(PLATFORM_HOME);
      if ((WIN32_HEADER.test(header) || (WIN32_FILE.test(headerBase) && m[0].includes('"'))) && !windowsFile) {
        problems.push(`${where}: ${shown} is a Windows header; only *_win32 files and ${WIN32_HOMES.join(', ')} may include it`);
      }
      if ((POSIX_HEADER.test(header) || (POSIX_FILE.test(headerBase) && m[0].includes('"'))) && !posixFile) {
        problems.push(`${where}: ${shown} is a POSIX-only header; only *_posix files and ${PLATFORM_HOME} may include it`);
      }
      const target = header.split('/')[0];
      if (rel.startsWith(`${SHARED}/`) && header.includes('/') && EXECUTABLE_FOLDERS.has(target)) {
        problems.push(`${where}: "${header}" is in ${target}/ of an executable; ${SHARED}/ includes neither executable`);
      }
      if (!own || own.rank === undefined) return;
      const rank = LAYERS[own.base][target];
      if (header.includes('/') && rank !== undefined && rank > own.rank) {
        problems.push(`${where}: "${header}" is in ${target}/, a layer above ${rel.slice(own.base.length + 1).split('/')[0]}/`);
      }
    });
  }
  return problems;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const at = process.argv.indexOf('--root');
  const root = at > 0 ? process.argv[at + 1] : join(fileURLToPath(new URL('.', import.meta.url)), '../..');
  const problems = checkIncludes(root);
  for (const p of problems) console.log(p);
  console.log(problems.length === 0 ? 'includes: ok' : `includes: ${problems.length} violation(s)`);
  process.exit(problems.length === 0 ? 0 : 1);
}
