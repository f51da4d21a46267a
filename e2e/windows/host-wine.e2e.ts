// The Windows host under Wine on a private X desktop. Wine has no WebView2
// Runtime, so the real mossbright.exe shows the missing-runtime message;
// mossbright-testhooks.exe is the same host with the test double of the
// runtime, and shows the window, always-on-top, notifications, the
// single-instance hand-over and the local cloud child living and ending with
// it. What the page itself renders only a real Windows machine shows.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import {
  HostProcess,
  geometry,
  startDesktop,
  visibleWindows,
  waitFor,
  windowState,
  windowTitle,
  type Desktop,
} from '../host/support/desktop';

const ROOT = resolve(__dirname, '../..');
const BIN = process.env.MB_WINDOWS_BIN_DIR ?? join(ROOT, 'build/windows/bin');
const WINE = join(ROOT, 'scripts/windows/wine-run.sh');
const SCREENS = join(ROOT, 'build/test-results/screens');
// A first start may make the Wine prefix; a busy machine makes Wine slow.
const WINE_START_MS = 120_000;

let desktop: Desktop;
let folders: string;

beforeAll(async () => {
  mkdirSync(SCREENS, { recursive: true });
  folders = mkdtempSync(join(tmpdir(), 'mb-wine-host-'));
  desktop = await startDesktop();
}, WINE_START_MS);

afterAll(async () => {
  await desktop?.close();
  if (folders) rmSync(folders, { recursive: true, force: true });
});

const wineEnv = () => ({ ...desktop.env, WINEDEBUG: '-all' });

/** The visible top-level X windows of one Windows program (by its X class), by title. */
function windowsOf(program: string, title?: RegExp): string[] {
  const ids = visibleWindows(desktop, '--class', program);
  if (title === undefined) return ids;
  return ids.filter((id) => {
    try {
      return title.test(windowTitle(desktop, id).trim());
    } catch {
      return false; // gone meanwhile
    }
  });
}

test('without the WebView2 Runtime the app says where to get it and exits', async () => {
  const child = spawn(WINE, [join(BIN, 'mossbright.exe')], { env: wineEnv(), stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr!.on('data', (d: Buffer) => (stderr += d.toString()));
  const exited = new Promise<number | null>((r) => child.once('exit', (code) => r(code)));

  const box = await waitFor('the message box', () => windowsOf('mossbright.exe', /^Mossbright$/)[0], WINE_START_MS);
  desktop.run('import', ['-window', box, join(SCREENS, 'windows-missing-webview2-runtime.png')]);
  desktop.run('xdotool', ['windowactivate', '--sync', box, 'key', '--clearmodifiers', 'Return']);

  expect(await exited).toBe(1);
  expect(stderr).toContain('Mossbright needs the Microsoft Edge WebView2 Runtime to show its window');
  expect(stderr).toContain('https://go.microsoft.com/fwlink/p/?LinkId=2124703');
  // No window of the app was ever made, only the message.
  expect(windowsOf('mossbright.exe')).toEqual([]);
}, WINE_START_MS + 60_000);

test('the window opens, switches always-on-top, notifies, hands over, and takes its cloud with it', async () => {
  const host = new HostProcess(desktop, WINE, folders, { WINEDEBUG: '-all' }, [join(BIN, 'mossbright-testhooks.exe')]);
  try {
    const state = async () => {
      const r = await host.request({ op: 'state' });
      if (!r.ok) throw new Error(String(r.value));
      return r.value as { title: string; topmost: boolean; iconic: boolean; visible: boolean; foreground: boolean };
    };
    const bridge = (id: number, cmd: string, args: Record<string, unknown>) =>
      host.request({ op: 'message', body: JSON.stringify({ id, cmd, args }) });

    await waitFor('the window', () => state().catch(() => undefined), WINE_START_MS);
    const window = await waitFor('the X window', () => windowsOf('mossbright-testhooks.exe', /^Mossbright$/)[0]);
    expect(windowTitle(desktop, window).trim()).toBe('Mossbright');
    expect(desktop.run('xprop', ['-id', window, '_NET_WM_ICON'])).toMatch(/Icon \(32 x 32\)/);
    const size = geometry(desktop, window);
    expect([size.width, size.height]).toEqual([1200, 800]);

    // Always on top, as the page asks through the bridge.
    await bridge(1, 'window.set_always_on_top', { label: 'main', value: true });
    await waitFor('the window above others', () => (windowState(desktop, window).includes('_NET_WM_STATE_ABOVE') ? true : undefined));
    expect((await state()).topmost).toBe(true);
    await bridge(2, 'window.set_always_on_top', { label: 'main', value: false });
    await waitFor('the window back among others', () => (windowState(desktop, window).includes('_NET_WM_STATE_ABOVE') ? undefined : true));

    // A notification: the app's icon comes into the notification area with its balloon.
    await bridge(3, 'notification.notify', { options: { title: 'Focus done', body: 'Time for a break' } });
    await waitFor('the notification area', () => windowsOf('explorer.exe', /System Tray/)[0]);
    // Wine draws the balloon as an untitled window of its shell.
    await waitFor('the balloon', () => windowsOf('explorer.exe', /^$/)[0]);
    desktop.run('import', ['-window', 'root', '-crop', '1920x760+0+0', join(SCREENS, 'windows-notification.png')]);

    // A second launch while the window is minimised hands over and exits.
    desktop.run('xdotool', ['windowminimize', '--sync', window]);
    await waitFor('the window minimised', async () => ((await state()).iconic ? true : undefined));
    const second = spawn(WINE, [join(BIN, 'mossbright-testhooks.exe')], { env: wineEnv(), stdio: ['pipe', 'ignore', 'ignore'] });
    const secondExit = await new Promise<number | null>((r) => second.once('exit', (code) => r(code)));
    expect(secondExit).toBe(0);
    await waitFor('the window restored', async () => {
      const s = await state();
      return !s.iconic && s.visible ? true : undefined;
    });
    expect(windowsOf('mossbright-testhooks.exe', /^Mossbright$/)).toEqual([window]);

    // The local cloud child answers while the window is open...
    const info = await host.request({ op: 'host-info' });
    expect(info.ok).toBe(true);
    const cloudUrl = /"cloudUrl":"([^"]+)"/.exec(String(info.value))?.[1];
    expect(cloudUrl).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
    const answers = async () => fetch(`${cloudUrl}/`).then(() => true, () => false);
    expect(await answers()).toBe(true);

    // ...and ends with the host when the student closes the window.
    await host.request({ op: 'close' });
    expect(await host.exited).toBe(0);
    await waitFor('the cloud to end', async () => ((await answers()) ? undefined : true), 30_000);
  } finally {
    await host.stop();
  }
}, WINE_START_MS * 2);

test('closing during a running focus session asks with three buttons; "Save and quit" waits for the page', async () => {
  const host = new HostProcess(desktop, WINE, folders, { WINEDEBUG: '-all' }, [join(BIN, 'mossbright-testhooks.exe')]);
  try {
    const state = async () => {
      const r = await host.request({ op: 'state' });
      if (!r.ok) throw new Error(String(r.value));
      return r.value as { visible: boolean };
    };
    const bridge = (id: number, cmd: string, args: Record<string, unknown>) =>
      host.request({ op: 'message', body: JSON.stringify({ id, cmd, args }) });
    const question = async () => (await host.request({ op: 'question' })).value as { title: string; buttons: string[] } | null;
    await waitFor('the window', () => state().catch(() => undefined), WINE_START_MS);

    // The page says a focus session of more than a minute runs.
    await bridge(1, 'window.set_close_guard', { label: 'main', value: true });
    await host.request({ op: 'close' });
    const asked = await waitFor('the question', () => question().then((q) => q ?? undefined), 30_000);
    expect(asked.title).toBe('Save your focus session?');
    expect(asked.buttons).toEqual(['Save and quit', 'Keep studying', 'Quit without saving']);
    // A task dialog of the app over its window: a second window of the program.
    await waitFor('the dialog on screen', () => (windowsOf('mossbright-testhooks.exe', /^Mossbright$/).length >= 2 ? true : undefined));
    desktop.run('import', ['-window', 'root', '-crop', '1920x1080+0+0', join(SCREENS, 'windows-close-question.png')]);

    // Keep studying: the window stays.
    expect((await host.request({ op: 'answer', button: 1 })).ok).toBe(true);
    await waitFor('the dialog to go', async () => ((await question()) === null ? true : undefined));
    expect((await state()).visible).toBe(true);
    expect(host.child.exitCode).toBeNull();

    // Save and quit: the page is asked to save, and the host ends once it says it did.
    await host.request({ op: 'close' });
    await waitFor('the question again', () => question().then((q) => q ?? undefined), 30_000).catch((e: unknown) => {
      throw new Error(`${String(e)}\nevents: ${JSON.stringify(host.events.slice(-4))}\nhost: ${host.stderr.slice(-3000)}`);
    });
    expect((await host.request({ op: 'answer', button: 0 })).ok).toBe(true);
    const event = await waitFor('the save event to the page', () =>
      host.events.find((e) => e.event === 'answer' && String(e.script).includes('__mbHostEvent("close.save"')));
    const request = Number(/"request":(\d+)/.exec(String(event.script))?.[1]);
    expect(Number.isInteger(request)).toBe(true);
    expect(host.child.exitCode).toBeNull();
    await bridge(2, 'window.close_saved', { label: 'main', request, ok: true });
    expect(await host.exited).toBe(0);
  } finally {
    await host.stop();
  }
}, WINE_START_MS * 2);
