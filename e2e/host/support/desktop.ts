// A private desktop for host tests: Xvfb on a free display with openbox as
// window manager, a private session bus with a notification daemon and a
// monitor that records every Notify call, and helpers to start the host and
// look at its window with xdotool/xprop.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const REPO = join(dirname(fileURLToPath(import.meta.url)), '../../..');
/** Where the host executables are: the release build, unless a test run points elsewhere. */
export const BIN_DIR = process.env.MB_HOST_BIN_DIR ?? join(REPO, 'build/bin');
export const HOST_BIN = join(BIN_DIR, 'mossbright');
export const HOOKS_BIN = join(BIN_DIR, 'mossbright-testhooks');
export const ARTIFACTS = join(REPO, 'e2e/artifacts');

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Polls `probe` until it returns a value other than undefined, or fails after `ms`. */
export async function waitFor<T>(what: string, probe: () => T | undefined | Promise<T | undefined>, ms = 15_000): Promise<T> {
  const deadline = Date.now() + ms;
  let last: unknown;
  for (;;) {
    try {
      const v = await probe();
      if (v !== undefined) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
    await sleep(100);
  }
}

function readFirstLine(child: ChildProcess, stream: 'stdout' | 'stderr' = 'stdout'): Promise<string> {
  return new Promise((resolve, reject) => {
    const source = child[stream];
    if (!source) return reject(new Error('no stream'));
    const rl = createInterface({ input: source });
    rl.once('line', (line) => resolve(line.trim()));
    child.once('exit', (code) => reject(new Error(`process ended (${code}) before printing`)));
  });
}

/** One Notify call: its text arguments, and every line dbus-monitor printed for it (actions, hints). */
export interface Notified {
  appName: string;
  summary: string;
  body: string;
  lines: string[];
}

export interface Desktop {
  env: NodeJS.ProcessEnv;
  /** Notify calls seen on the private bus, in order. */
  notifications: Notified[];
  run(cmd: string, args: string[]): string;
  close(): Promise<void>;
}

export async function startDesktop(): Promise<Desktop> {
  const children: ChildProcess[] = [];
  const home = mkdtempSync(join(tmpdir(), 'mb-desktop-'));
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  children.push(xvfb);
  const display = `:${await readFirstLine(xvfb)}`;
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  children.push(bus);
  const address = await readFirstLine(bus);
  const env: NodeJS.ProcessEnv = {
    PATH: process.env.PATH,
    HOME: home,
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: address,
    NO_AT_BRIDGE: '1',
    // Mesa's shader cache is written by the engine's helper processes after
    // the host has gone; the tests do not need it.
    MESA_SHADER_CACHE_DISABLE: 'true',
    LANG: 'C.UTF-8',
  };
  let wmLog = '';
  const startWindowManager = () => {
    const child = spawn('openbox', ['--sm-disable'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    child.stderr!.on('data', (d: Buffer) => (wmLog = (wmLog + d.toString()).slice(-2000)));
    children.push(child);
    return child;
  };
  let wm = startWindowManager();
  let daemonLog = '';
  const startNotificationDaemon = () => {
    const child = spawn('/usr/lib/notification-daemon/notification-daemon', [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    child.stderr!.on('data', (d: Buffer) => (daemonLog = (daemonLog + d.toString()).slice(-2000)));
    children.push(child);
    return child;
  };
  let daemon = startNotificationDaemon();

  const notifications: Notified[] = [];
  const monitor = spawn('dbus-monitor', ['--address', address, "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  children.push(monitor);
  // A Notify call prints its arguments one per line: app name, id, icon,
  // summary, body, actions, hints. The call is recorded once its first four
  // strings are in; later lines of it are still added to `lines`.
  let strings: string[] = [];
  let lines: string[] | null = null;
  createInterface({ input: monitor.stdout! }).on('line', (line) => {
    if (/^(method call|signal|method return|error) /.test(line)) {
      lines = line.includes('member=Notify') ? [] : null;
      strings = [];
      return;
    }
    if (!lines) return;
    lines.push(line);
    const m = /^\s+string "(.*)"$/.exec(line);
    if (m && strings.length < 4) {
      strings.push(m[1]!);
      if (strings.length === 4) notifications.push({ appName: strings[0]!, summary: strings[2]!, body: strings[3]!, lines });
    }
  });

  const desktop: Desktop = {
    env,
    notifications,
    run(cmd, args) {
      const r = spawnSync(cmd, args, { env, encoding: 'utf8', timeout: 10_000 });
      if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed: ${r.stderr}`);
      return r.stdout.trim();
    },
    async close() {
      for (const c of children.reverse()) c.kill('SIGTERM');
      await sleep(100);
      removeLater(home);
    },
  };
  try {
    // The window manager is ready once it owns the root window's WM selection.
    // One that has not got there in 15 s is started again (twice at most).
    for (let attempt = 1; ; attempt++) {
      try {
        await waitFor('the window manager', () => {
          const out = desktop.run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']);
          return out.includes('window id') ? true : undefined;
        }, 15_000);
        break;
      } catch (e) {
        const state = wm.exitCode === null && wm.signalCode === null ? 'running' : `ended (${wm.exitCode ?? wm.signalCode})`;
        if (attempt === 3) throw new Error(`${String(e)}; openbox ${state}, it said: ${wmLog.trim() || 'nothing'}`);
        wm.kill('SIGKILL');
        wm = startWindowManager();
      }
    }
    // The daemon is ready once it owns its bus name. On a loaded machine it
    // has been seen to never get there; one that has not in 15 s, or that
    // ended, is started again (twice at most).
    for (let attempt = 1; ; attempt++) {
      try {
        await waitFor('the notification daemon', () => {
          if (daemon.exitCode !== null || daemon.signalCode !== null) throw new Error(`it ended (${daemon.exitCode ?? daemon.signalCode})`);
          const r = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.Notifications'], { env, encoding: 'utf8', timeout: 10_000 });
          return r.stdout?.includes('boolean true') ? true : undefined;
        }, 15_000);
        break;
      } catch (e) {
        if (attempt === 3) throw new Error(`${String(e)}; the daemon said: ${daemonLog.trim() || 'nothing'}`);
        daemon.kill('SIGKILL');
        daemon = startNotificationDaemon();
      }
    }
  } catch (e) {
    await desktop.close();
    throw e;
  }
  return desktop;
}

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * Makes the scripted browser (fake-browser.mjs) the default web browser of
 * a host's user folders, the way a desktop records it: a .desktop file and
 * mimeapps.list. Returns the file it logs each visit to; writing "cancel"
 * into `browser.action` beside it makes the student cancel.
 */
export function installFakeBrowser(folders: string): string {
  const apps = join(folders, 'data/applications');
  mkdirSync(apps, { recursive: true });
  mkdirSync(join(folders, 'config'), { recursive: true });
  const script = join(dirname(fileURLToPath(import.meta.url)), 'fake-browser.mjs');
  const logFile = join(folders, 'browser.log');
  const actionFile = join(folders, 'browser.action');
  writeFileSync(
    join(apps, 'mb-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=env MB_FAKE_BROWSER_LOG=${logFile} MB_FAKE_BROWSER_ACTION=${actionFile} ${process.execPath} ${script} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\nNoDisplay=true\n',
  );
  writeFileSync(
    join(folders, 'config/mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=mb-test-browser.desktop\nx-scheme-handler/https=mb-test-browser.desktop\n',
  );
  return logFile;
}

export function readLog(file: string): string {
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
}

/** One running host process, with its own user folders. */
export class HostProcess {
  readonly child: ChildProcess;
  readonly exited: Promise<number | null>;
  private readonly pending = new Map<number, (r: { ok: boolean; value: unknown }) => void>();
  private nextId = 1;
  stderr = '';
  /** Event lines of the control channel ({"event": …}), in order. */
  readonly events: { event: string; [key: string]: unknown }[] = [];

  constructor(
    readonly desktop: Desktop,
    readonly binary: string,
    readonly folders: string,
    /** Extra environment, e.g. the test-hook build's MB_TEST_LOGIN_DEADLINE_MS. */
    extraEnv: NodeJS.ProcessEnv = {},
    /** Arguments, e.g. the .exe when `binary` runs it under Wine. */
    args: string[] = [],
  ) {
    mkdirSync(join(folders, 'run'), { recursive: true, mode: 0o700 });
    this.child = spawn(binary, args, {
      env: {
        ...desktop.env,
        XDG_DATA_HOME: join(folders, 'data'),
        XDG_CACHE_HOME: join(folders, 'cache'),
        XDG_CONFIG_HOME: join(folders, 'config'),
        XDG_RUNTIME_DIR: join(folders, 'run'),
        ASAN_OPTIONS: 'detect_leaks=0',
        UBSAN_OPTIONS: 'print_stacktrace=1',
        ...extraEnv,
      },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.exited = new Promise((resolve) => this.child.once('exit', (code) => resolve(code)));
    this.child.stderr!.on('data', (d: Buffer) => {
      this.stderr += d.toString();
      // MB_HOST_LOG=file keeps every host's log of a test run (checked for secrets).
      if (process.env.MB_HOST_LOG) appendFileSync(process.env.MB_HOST_LOG, d);
    });
    createInterface({ input: this.child.stdout! }).on('line', (line) => {
      let msg: { id?: number; ok?: boolean; value?: unknown; event?: unknown };
      try {
        msg = JSON.parse(line);
      } catch {
        return;
      }
      if (typeof msg.event === 'string') this.events.push(msg as { event: string });
      if (typeof msg.id === 'number') {
        this.pending.get(msg.id)?.({ ok: msg.ok === true, value: msg.value });
        this.pending.delete(msg.id);
      }
    });
  }

  /**
   * Test-hook builds only: runs an async function body in the page. A script
   * sent while the page is being replaced may never be answered by the
   * engine, so probes across a navigation pass a short timeout.
   */
  async evaluate<T>(script: string, timeoutMs = 60_000): Promise<T> {
    const r = await this.request({ op: 'eval', script }, timeoutMs);
    if (!r.ok) throw new Error(`page script failed: ${String(r.value)}`);
    return r.value as T;
  }

  /**
   * Test-hook builds only: what the current page has printed to its console
   * (and its uncaught errors) since it loaded.
   */
  async consoleMessages(): Promise<{ level: string; text: string }[]> {
    return this.evaluate('return window.__MB_CONSOLE__ ?? null').then((v) => {
      if (!Array.isArray(v)) throw new Error('this host build does not capture the console');
      return v as { level: string; text: string }[];
    });
  }

  /** Closes the window as the student would; the process then ends. */
  async closeWindow(): Promise<void> {
    await this.request({ op: 'close' });
  }

  async load(url: string): Promise<void> {
    await this.request({ op: 'load', url });
  }

  /** A request of the host's control channel, answered as {ok, value}. */
  request(body: Record<string, unknown>, timeoutMs = 60_000): Promise<{ ok: boolean; value: unknown }> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`host did not answer ${JSON.stringify(body)}`));
      }, timeoutMs);
      this.pending.set(id, (r) => {
        clearTimeout(timer);
        resolve(r);
      });
      this.child.stdin!.write(JSON.stringify({ id, ...body }) + '\n');
    });
  }

  /** The host's visible top-level window (waits for it to be mapped). */
  async window(): Promise<string> {
    return waitFor('the host window', () => {
      const r = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(this.child.pid)], {
        env: this.desktop.env,
        encoding: 'utf8',
      });
      const ids = r.stdout.trim().split('\n').filter(Boolean);
      return ids.length > 0 ? ids[ids.length - 1] : undefined;
    });
  }

  /** Waits until the page has loaded and the bridge answers. */
  async pageReady(): Promise<void> {
    await waitFor('the page', async () => {
      const state = await this.evaluate<string>('return document.readyState + ":" + typeof window.__MB_BRIDGE__', 5000);
      return state === 'complete:object' ? true : undefined;
    }, 30_000);
  }

  async stop(): Promise<void> {
    if (this.child.exitCode === null) {
      this.child.kill('SIGTERM');
      await Promise.race([this.exited, sleep(3000)]);
      if (this.child.exitCode === null) this.child.kill('SIGKILL');
    }
  }
}

/**
 * The visible windows xdotool finds (`field` is --name, --class or --pid).
 * A window that goes away while xdotool walks the tree makes it fail with an
 * X error: that search runs again. Nothing found is an empty list.
 */
export function visibleWindows(desktop: Desktop, field: '--name' | '--class' | '--pid', pattern: string): string[] {
  for (let attempt = 1; ; attempt++) {
    const r = spawnSync('xdotool', ['search', '--onlyvisible', field, pattern], { env: desktop.env, encoding: 'utf8' });
    if (r.status === 0) return r.stdout.trim().split('\n').filter(Boolean);
    if (r.status === 1 && !r.stderr.includes('X Error')) return [];
    if (attempt === 10) throw new Error(`xdotool search ${field} ${pattern} failed: ${r.stderr.trim()}`);
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
  }
}

export function geometry(desktop: Desktop, window: string): Geometry {
  const out = desktop.run('xdotool', ['getwindowgeometry', '--shell', window]);
  const get = (k: string) => Number(new RegExp(`^${k}=(-?\\d+)$`, 'm').exec(out)?.[1]);
  return { x: get('X'), y: get('Y'), width: get('WIDTH'), height: get('HEIGHT') };
}

export function windowState(desktop: Desktop, window: string): string {
  return desktop.run('xprop', ['-id', window, '_NET_WM_STATE']);
}

export function windowTitle(desktop: Desktop, window: string): string {
  return desktop.run('xdotool', ['getwindowname', window]);
}

export function activeWindow(desktop: Desktop): string {
  return desktop.run('xdotool', ['getactivewindow']);
}

export function screenshot(desktop: Desktop, name: string): string {
  mkdirSync(ARTIFACTS, { recursive: true });
  const file = join(ARTIFACTS, name);
  desktop.run('import', ['-window', 'root', file]);
  return file;
}

/** Pixels that differ between two pictures. */
function pixelsChanged(a: string, b: string): number {
  const r = spawnSync('compare', ['-metric', 'AE', a, b, 'null:'], { encoding: 'utf8' });
  const n = Number.parseFloat(r.stderr);
  if (Number.isNaN(n)) throw new Error(`compare failed: ${r.stderr}`);
  return n;
}

/**
 * Under Xvfb the engine paints a few seconds after the page changes: a
 * screenshot of the desktop once it has held still for a moment, and, with
 * `unlike`, once it has also moved on from that earlier picture. A page with
 * a running clock never holds still: `moving` is how many pixels may still
 * change between two pictures 700 ms apart.
 */
export async function settledScreenshot(desktop: Desktop, name: string, unlike?: string, moving = 500): Promise<string> {
  const scratch = join(ARTIFACTS, `.${name}`);
  return waitFor(`a settled picture for ${name}`, async () => {
    const before = screenshot(desktop, `.${name}`);
    await sleep(700);
    const file = screenshot(desktop, name);
    if (pixelsChanged(before, file) > moving) return undefined;
    return unlike === undefined || pixelsChanged(file, unlike) > 50_000 ? file : undefined;
  }, 30_000).finally(() => rmSync(scratch, { force: true }));
}

export function hostBuilt(): boolean {
  return existsSync(HOST_BIN) && existsSync(HOOKS_BIN);
}

/**
 * Removes a folder the host used. The engine's helper processes end a moment
 * after the host and may still write into it, so a failed attempt is retried
 * in the background rather than failing the test.
 */
function removeLater(path: string): void {
  const attempt = (left: number) => {
    try {
      rmSync(path, { recursive: true, force: true });
    } catch {
      if (left > 0) setTimeout(() => attempt(left - 1), 500).unref();
    }
  };
  attempt(20);
}

export function tempFolders(): { path: string; remove(): void } {
  const path = mkdtempSync(join(tmpdir(), 'mb-host-'));
  return { path, remove: () => removeLater(path) };
}
