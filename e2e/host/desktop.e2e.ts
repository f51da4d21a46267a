// The desktop host under Xvfb with a real window manager: its window, the
// single instance, the bridge's origin check, always-on-top and
// notifications. (The title that follows the timer needs a signed-in student:
// signin.e2e.ts.)
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { serveStatic, type StaticServer } from '../support/static-server';
import {
  HOOKS_BIN,
  HOST_BIN,
  HostProcess,
  activeWindow,
  geometry,
  hostBuilt,
  screenshot,
  sleep,
  startDesktop,
  tempFolders,
  waitFor,
  windowState,
  windowTitle,
  type Desktop,
} from './support/desktop';

const reason = `the host is not built (${HOST_BIN}); run \`make build\``;
if (!hostBuilt()) console.warn(`skipping desktop tests: ${reason}`);

describe.skipIf(!hostBuilt())('desktop host', () => {
  let desktop: Desktop;
  const running: HostProcess[] = [];
  const folders: { remove(): void }[] = [];

  function launch(binary = HOOKS_BIN, shared?: string): HostProcess {
    let path = shared;
    if (!path) {
      const f = tempFolders();
      folders.push(f);
      path = f.path;
    }
    const host = new HostProcess(desktop, binary, path);
    running.push(host);
    return host;
  }

  beforeAll(async () => {
    desktop = await startDesktop();
  });
  afterEach(async () => {
    for (const h of running.splice(0)) await h.stop();
    for (const f of folders.splice(0)) f.remove();
  });
  afterAll(async () => {
    await desktop?.close();
  });

  it('opens a 1200 × 800 window, centred, that cannot be made smaller than 920 × 640', async () => {
    const host = launch(HOST_BIN);
    const win = await host.window();
    const g = await waitFor('the initial size', () => {
      const now = geometry(desktop, win);
      return now.width === 1200 && now.height === 800 ? now : undefined;
    });
    expect(Math.abs(g.x + g.width / 2 - 960)).toBeLessThanOrEqual(40);
    expect(Math.abs(g.y + g.height / 2 - 540)).toBeLessThanOrEqual(40);
    expect(windowTitle(desktop, win)).toBe('Mossbright');
    await sleep(1500); // let the page paint for the screenshot
    screenshot(desktop, 'host-window.png');

    desktop.run('xdotool', ['windowsize', win, '500', '400']);
    await sleep(700);
    const small = geometry(desktop, win);
    expect(small.width).toBe(920);
    expect(small.height).toBe(640);
    desktop.run('xdotool', ['windowsize', win, '1400', '900']);
    await waitFor('the larger size', () => (geometry(desktop, win).width === 1400 ? true : undefined));
  });

  it('a second launch exits at once and the first window, minimized, is restored and focused', async () => {
    const f = tempFolders();
    folders.push(f);
    const first = launch(HOST_BIN, f.path);
    const win = await first.window();
    desktop.run('xdotool', ['windowminimize', '--sync', win]);
    await waitFor('the minimized state', () => (windowState(desktop, win).includes('_NET_WM_STATE_HIDDEN') ? true : undefined));

    const started = Date.now();
    const second = launch(HOST_BIN, f.path);
    const code = await Promise.race([second.exited, sleep(10_000).then(() => 'still running')]);
    expect(code).toBe(0);
    expect(Date.now() - started).toBeLessThan(5000);

    await waitFor('the restored window', () => (windowState(desktop, win).includes('_NET_WM_STATE_HIDDEN') ? undefined : true));
    await waitFor('the focus', () => (activeWindow(desktop) === win ? true : undefined));
    // Still one window, and the first process still runs.
    const all = desktop.run('xdotool', ['search', '--onlyvisible', '--name', 'Mossbright']).split('\n').filter(Boolean);
    expect(all).toEqual([win]);
    expect(first.child.exitCode).toBeNull();
  });

  it('a second launch brings the first window to the front when another window covers it', async () => {
    const f = tempFolders();
    folders.push(f);
    const first = launch(HOST_BIN, f.path);
    const win = await first.window();
    const cover = spawn('xmessage', ['-geometry', '1400x900+200+50', 'another application'], { env: desktop.env, stdio: 'ignore' });
    try {
      const other = await waitFor('the covering window', () => {
        const active = activeWindow(desktop);
        return active !== win && windowTitle(desktop, active) !== '' ? active : undefined;
      });
      expect(other).not.toBe(win);
      const second = launch(HOST_BIN, f.path);
      expect(await Promise.race([second.exited, sleep(10_000).then(() => 'still running')])).toBe(0);
      await waitFor('the focus', () => (activeWindow(desktop) === win ? true : undefined));
    } finally {
      cover.kill();
    }
  });

  describe('with a page to drive', () => {
    let foreign: StaticServer;
    let foreignDir: string;

    beforeAll(async () => {
      foreignDir = mkdtempSync(join(tmpdir(), 'mb-foreign-'));
      writeFileSync(join(foreignDir, 'index.html'), '<!doctype html><title>Elsewhere</title><p>another site</p>');
      foreign = await serveStatic(foreignDir);
    });
    afterAll(async () => {
      await foreign?.close();
      rmSync(foreignDir, { recursive: true, force: true });
    });

    it('setAlwaysOnTop(true) then (false) changes the window state both ways', async () => {
      const host = launch();
      const win = await host.window();
      await host.pageReady();
      expect(windowState(desktop, win)).not.toContain('_NET_WM_STATE_ABOVE');
      await sleep(2000); // the engine paints a moment after load
      screenshot(desktop, 'host-window-loaded.png');
      const call = (value: boolean) =>
        host.evaluate(`return await window.__MB_BRIDGE__.invoke('window.set_always_on_top', { label: window.__MB_BRIDGE__.windowLabel, value: ${value} })`);
      await expect(call(true)).resolves.toBeNull();
      await waitFor('always on top', () => (windowState(desktop, win).includes('_NET_WM_STATE_ABOVE') ? true : undefined));
      await call(false);
      await waitFor('normal stacking', () => (windowState(desktop, win).includes('_NET_WM_STATE_ABOVE') ? undefined : true));
    });

    it('a page of another origin loaded into the web view cannot invoke anything', async () => {
      const host = launch();
      const win = await host.window();
      await host.pageReady();
      await host.load(`${foreign.url}/index.html`);
      await waitFor('the foreign page', async () =>
        (await host.evaluate<string>('return location.href + "|" + document.readyState')) === `${foreign.url}/index.html|complete` ? true : undefined);

      const seen = await host.evaluate<Record<string, unknown>>(`
        const handlers = window.webkit && window.webkit.messageHandlers;
        // Try every way in: the page-world channel and the handler name.
        document.dispatchEvent(new CustomEvent('mossbright:bridge-call', { detail: JSON.stringify({ id: 1, cmd: 'window.set_always_on_top', args: { label: 'main', value: true } }) }));
        let posted = 'no handler';
        try { handlers.mbBridge.postMessage(JSON.stringify({ id: 2, cmd: 'window.set_always_on_top', args: { label: 'main', value: true } })); posted = 'posted'; } catch (e) { posted = String(e); }
        await new Promise((r) => setTimeout(r, 800));
        return { bridge: typeof window.__MB_BRIDGE__, host: typeof window.__MB_HOST__, posted, notification: typeof Notification === 'function' && Notification.name };
      `);
      expect(seen.bridge).toBe('undefined');
      expect(seen.host).toBe('undefined');
      expect(seen.posted).not.toBe('posted');
      expect(seen.notification).toBe('Notification'); // the engine's own, not the host's
      expect(windowState(desktop, win)).not.toContain('_NET_WM_STATE_ABOVE');

      // Back on the host's own page the bridge works again.
      await host.load('mossbright://app/');
      await host.pageReady();
      await expect(host.evaluate(`return await window.__MB_BRIDGE__.invoke('notification.request_permission', {})`)).resolves.toBe('granted');
    });

    it('sendNotification reaches the notification service on the session bus', async () => {
      const host = launch();
      await host.window();
      await host.pageReady();
      desktop.notifications.length = 0;
      // The page's own Notification is the host's replacement after load.
      const permission = await host.evaluate<string>(`
        new Notification('Focus complete', { body: '25 minutes · well done' });
        return Notification.permission;
      `);
      expect(permission).toBe('granted');
      await waitFor('the Notify call', () => (desktop.notifications.length > 0 ? true : undefined));
      expect(desktop.notifications[0]).toEqual({ summary: 'Focus complete', body: '25 minutes · well done' });
    });
  });

  it('the second process exits with the hand-over even when started from another folder', async () => {
    const f = tempFolders();
    folders.push(f);
    const first = launch(HOST_BIN, f.path);
    await first.window();
    const second = spawn(HOST_BIN, ['--some-argument'], {
      cwd: tmpdir(),
      env: { ...desktop.env, XDG_DATA_HOME: join(f.path, 'data'), XDG_CACHE_HOME: join(f.path, 'cache'), XDG_RUNTIME_DIR: join(f.path, 'run') },
      stdio: 'ignore',
    });
    const code = await new Promise((r) => second.once('exit', r));
    expect(code).toBe(0);
    expect(first.child.exitCode).toBeNull();
  });
});
