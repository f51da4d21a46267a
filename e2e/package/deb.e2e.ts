// The Debian package, as a student's machine gets it: built from the release
// build by scripts/package-deb.sh, its metadata and files checked, installed
// into a scratch root with dpkg, started from its desktop entry's Exec line
// under Xvfb, and removed again without leaving a file behind.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostProcess, REPO, startDesktop, tempFolders, waitFor, type Desktop } from '../host/support/desktop';

/** The configured release build the package is made from (`make build`). */
const BUILD_DIR = process.env.MB_RELEASE_BUILD ?? join(REPO, 'build/release');
const APP_ID = 'com.mossbright.app';
const ICON_SIZES = [16, 32, 48, 64, 128, 256, 512];

function run(cmd: string, args: string[], env: NodeJS.ProcessEnv = process.env): string {
  const r = spawnSync(cmd, args, { encoding: 'utf8', env, timeout: 120_000, maxBuffer: 16 * 1024 * 1024 });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed (${r.status}): ${r.stderr}${r.stdout}`);
  return r.stdout;
}

/** Every file and link under `dir`, as paths relative to it. */
function filesUnder(dir: string, prefix = ''): string[] {
  if (!existsSync(dir)) return [];
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? filesUnder(join(dir, e.name), `${prefix}${e.name}/`) : [`${prefix}${e.name}`],
  );
}

/** Width and height from a PNG's header. */
function pngSize(file: string): [number, number] {
  const bytes = readFileSync(file);
  expect(bytes.subarray(1, 4).toString('latin1')).toBe('PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

function desktopKey(entry: string, key: string): string | undefined {
  return new RegExp(`^${key}=(.*)$`, 'm').exec(entry)?.[1];
}

describe.skipIf(!existsSync(join(BUILD_DIR, 'cmake_install.cmake')))('the Debian package', () => {
  const work = mkdtempSync(join(tmpdir(), 'mb-deb-'));
  const root = join(work, 'root');
  let deb = '';
  let desktop: Desktop | undefined;

  beforeAll(() => {
    deb = run('bash', [join(REPO, 'scripts/package-deb.sh'), BUILD_DIR, join(work, 'out')]).trim();
    // An empty dpkg database: the scratch root stands for a fresh machine.
    mkdirSync(join(root, 'var/lib/dpkg/info'), { recursive: true });
    mkdirSync(join(root, 'var/lib/dpkg/updates'), { recursive: true });
    writeFileSync(join(root, 'var/lib/dpkg/status'), '');
  }, 180_000);

  afterAll(async () => {
    await desktop?.close();
    rmSync(work, { recursive: true, force: true });
  });

  it('names Debian runtime packages as its dependencies', () => {
    const field = (name: string) => run('dpkg-deb', ['--field', deb, name]).trim();
    expect(field('Package')).toBe('mossbright');
    expect(field('Architecture')).toBe(run('dpkg', ['--print-architecture']).trim());
    expect(field('Version')).toMatch(/^\d+\.\d+\.\d+$/);
    const depends = field('Depends')
      .split(',')
      .map((d) => d.trim().split(/[\s(|]/)[0]!);
    for (const lib of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libsqlite3-0', 'libssl3', 'libc6']) expect(depends).toContain(lib);
    for (const name of depends) {
      expect(name).not.toMatch(/-dev$/);
      // Every dependency is a package Debian ships (dpkg-shlibdeps found it installed here).
      expect(run('dpkg-query', ['-W', '-f=${Status}', name])).toContain('install ok installed');
    }
  });

  it('holds the app, the server, the desktop files and the icons, owned by root', () => {
    const listing = run('dpkg-deb', ['--contents', deb]);
    const lines = listing.trim().split('\n');
    const paths = lines.map((l) => l.split(/\s+/).slice(5).join(' ').replace(/^\.\//, '/'));
    for (const line of lines) expect(line.split(/\s+/)[1]).toBe('root/root');
    for (const p of paths) expect(p).toMatch(/^\/((usr|etc)(\/.*)?)?$/);
    const expected = [
      '/usr/bin/mossbright',
      '/usr/bin/localcloud',
      `/usr/share/applications/${APP_ID}.desktop`,
      `/usr/share/metainfo/${APP_ID}.metainfo.xml`,
      '/usr/share/mossbright/web/index.html',
      '/usr/lib/systemd/system/mossbright-localcloud.service',
      '/etc/default/mossbright-localcloud',
      ...ICON_SIZES.map((s) => `/usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`),
    ];
    for (const p of expected) expect(paths).toContain(p);
    expect(paths.some((p) => p.includes('testhooks'))).toBe(false);
    expect(run('dpkg-deb', ['--info', deb, 'conffiles']).trim()).toBe('/etc/default/mossbright-localcloud');
  });

  it('installs into a fresh root, with files that pass the desktop validators', () => {
    run('dpkg', [`--root=${root}`, '--force-depends', '--force-script-chrootless', '--install', deb]);
    expect(run('dpkg-query', [`--admindir=${join(root, 'var/lib/dpkg')}`, '-W', '-f=${Status}', 'mossbright'])).toBe(
      'install ok installed',
    );
    const entryFile = join(root, `usr/share/applications/${APP_ID}.desktop`);
    run('desktop-file-validate', [entryFile]);
    run('appstreamcli', ['validate', '--no-net', join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`)]);
    const entry = readFileSync(entryFile, 'utf8');
    expect(desktopKey(entry, 'Name')).toBe('Mossbright');
    expect(desktopKey(entry, 'Comment')).toBe('Pixel-art study timer with rooms, challenges and streaks.');
    expect(desktopKey(entry, 'Icon')).toBe(APP_ID);
    for (const size of ICON_SIZES) {
      expect(pngSize(join(root, `usr/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`))).toEqual([size, size]);
    }
    const unit = readFileSync(join(root, 'usr/lib/systemd/system/mossbright-localcloud.service'), 'utf8');
    expect(unit).toContain('ExecStart=/usr/bin/localcloud ');
    expect(unit).toContain('EnvironmentFile=/etc/default/mossbright-localcloud');
    expect(readFileSync(join(root, 'etc/default/mossbright-localcloud'), 'utf8')).toContain('--static /usr/share/mossbright/web');
  });

  it('starts from its desktop entry: the window of the entry\'s class, with the installed server beside it', async () => {
    const entry = readFileSync(join(root, `usr/share/applications/${APP_ID}.desktop`), 'utf8');
    // The Exec line without its field codes, found on the installed PATH.
    const [command, ...args] = (desktopKey(entry, 'Exec') ?? '').split(/\s+/).filter((w) => w && !/^%[a-zA-Z]$/.test(w));
    expect(args).toEqual([]);
    const binary = join(root, 'usr/bin', command!);
    expect(existsSync(binary)).toBe(true);

    desktop = await startDesktop();
    const folders = tempFolders();
    const host = new HostProcess(desktop, binary, folders.path);
    try {
      const window = await host.window();
      const wmClass = desktop.run('xprop', ['-id', window, 'WM_CLASS']);
      expect(wmClass.toLowerCase()).toContain(`"${desktopKey(entry, 'StartupWMClass')!.toLowerCase()}"`);
      // The host starts the local cloud installed next to it.
      const server = await waitFor('the installed local cloud', () => {
        const r = spawnSync('ps', ['--ppid', String(host.child.pid), '-o', 'args='], { encoding: 'utf8' });
        return r.stdout.split('\n').find((l) => l.startsWith(join(root, 'usr/bin/localcloud')));
      });
      expect(server).toContain('--allow-origin mossbright://app');
      await waitFor('the app page', () => (/Mossbright/.test(desktop!.run('xdotool', ['getwindowname', window])) ? true : undefined));
    } finally {
      await host.stop();
      folders.remove();
    }
  });

  it('uninstalls cleanly: purging leaves nothing of the package in the root', () => {
    run('dpkg', [`--root=${root}`, '--force-script-chrootless', '--purge', 'mossbright']);
    const left = filesUnder(root).filter((p) => !p.startsWith('var/lib/dpkg/') && !p.startsWith('var/log/'));
    expect(left).toEqual([]);
    expect(filesUnder(join(root, 'var/lib/dpkg/info')).filter((p) => p.startsWith('mossbright'))).toEqual([]);
  });
});
