// The desktop host under Xvfb with a real window manager: its window, the
// single instance, the bridge's origin check, the window staying on the app,
// always-on-top, notifications and the privacy of its files. (The title that
// follows the timer needs a signed-in student: signin.e2e.ts.)
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { connect, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { serveStatic, type StaticServer } from '../support/static-server';
import {
  BIN_DIR,
  HOOKS_BIN,
  HOST_BIN,
  HostProcess,
  activeWindow,
  geometry,
  hostBuilt,
  installFakeBrowser,
  readLog,
  settledScreenshot,
  sleep,
  startDesktop,
  tempFolders,
  visibleWindows,
  waitFor,
  windowState,
  windowTitle,
  type Desktop,
} from './support/desktop';

// Run inside a frame of the app: every way a frame could reach the bridge,
// tried in the frame itself and in an about:blank child it makes, then
// reported to the app page. "refused" means the call could not be sent.
const BRIDGE_PROBE = `
(() => {
  const name = new URLSearchParams(location.search).get('name') || window.name;
  const call = JSON.stringify({ id: 7, cmd: 'window.set_always_on_top', args: { label: 'main', value: true } });
  const attempt = (w) => {
    const seen = { bridge: typeof w.__MB_BRIDGE__, host: typeof w.__MB_HOST__, posted: 'refused' };
    w.document.dispatchEvent(new w.CustomEvent('mossbright:bridge-call', { detail: call }));
    try { w.webkit.messageHandlers.mbBridge.postMessage(call); seen.posted = 'posted'; } catch (e) {}
    return seen;
  };
  const seen = attempt(window);
  try { seen.parent = typeof parent.__MB_BRIDGE__ === 'object' ? 'reachable' : 'blocked'; } catch (e) { seen.parent = 'blocked'; }
  const child = document.createElement('iframe');
  document.documentElement.append(child);
  // A sandboxed frame's blank child is an origin of its own, out of reach.
  try { seen.child = attempt(child.contentWindow); } catch (e) { seen.child = 'unreachable'; }
  parent.postMessage({ probe: name, result: seen }, '*');
})();
`;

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
    await settledScreenshot(desktop, 'host-window.png');

    // Asked for less, the window stops at its minimum size.
    desktop.run('xdotool', ['windowsize', win, '500', '400']);
    await waitFor('the minimum size', () => {
      const now = geometry(desktop, win);
      if (now.width < 920 || now.height < 640) throw new Error(`smaller than the minimum: ${now.width} × ${now.height}`);
      return now.width === 920 && now.height === 640 ? true : undefined;
    });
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
    const all = visibleWindows(desktop, '--name', 'Mossbright');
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
      writeFileSync(join(foreignDir, 'probe.html'), `<!doctype html><title>Probe</title><script>${BRIDGE_PROBE}</script>`);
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
      await settledScreenshot(desktop, 'host-window-loaded.png');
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
        (await host.evaluate<string>('return location.href + "|" + document.readyState', 3000)) === `${foreign.url}/index.html|complete` ? true : undefined);

      const seen = await host.evaluate<Record<string, unknown>>(`
        const handlers = window.webkit && window.webkit.messageHandlers;
        // Try every way in: the page-world channel and the handler name.
        document.dispatchEvent(new CustomEvent('mossbright:bridge-call', { detail: JSON.stringify({ id: 1, cmd: 'window.set_always_on_top', args: { label: 'main', value: true } }) }));
        let posted = 'no handler';
        try { handlers.mbBridge.postMessage(JSON.stringify({ id: 2, cmd: 'window.set_always_on_top', args: { label: 'main', value: true } })); posted = 'posted'; } catch (e) { posted = String(e); }
        return { bridge: typeof window.__MB_BRIDGE__, host: typeof window.__MB_HOST__, posted, notification: typeof Notification === 'function' && Notification.name };
      `);
      expect(seen.bridge).toBe('undefined');
      expect(seen.host).toBe('undefined');
      expect(seen.posted).not.toBe('posted');
      expect(seen.notification).toBe('Notification'); // the engine's own, not the host's

      // Back on the host's own page the bridge works again. The host takes
      // page messages in order, so had the foreign page's calls got through
      // they would have been run before this answer.
      await host.load('mossbright://app/');
      await host.pageReady();
      await expect(host.evaluate(`return await window.__MB_BRIDGE__.invoke('window.is_always_on_top', { label: 'main' })`)).resolves.toBe(false);
      expect(windowState(desktop, win)).not.toContain('_NET_WM_STATE_ABOVE');
      await expect(host.evaluate(`return await window.__MB_BRIDGE__.invoke('notification.request_permission', {})`)).resolves.toBe('granted');
    });

    it('frames inside the app (another origin, sandboxed, blank children of either) cannot reach the bridge', async () => {
      const host = launch();
      const win = await host.window();
      await host.pageReady();
      const frames = await host.evaluate<Record<string, unknown>>(`
        const results = {};
        const wait = (name) => new Promise((ok) => {
          setTimeout(() => ok('no answer'), 15000);
          addEventListener('message', function on(e) {
            if (e.data && e.data.probe === name) { removeEventListener('message', on); ok(e.data.result); }
          });
        });
        const add = (attrs) => { const f = document.createElement('iframe'); Object.assign(f, attrs); document.body.append(f); return f; };
        let got = wait('foreign');
        add({ src: ${JSON.stringify(`${foreign.url}/probe.html?name=foreign`)} });
        results.foreign = await got;
        got = wait('sandboxed');
        // The app's pages allow no inline script, so a sandboxed frame of its
        // own could run none: the sandboxed frame runs the probe page.
        add({ sandbox: 'allow-scripts', src: ${JSON.stringify(`${foreign.url}/probe.html?name=sandboxed`)} });
        results.sandboxed = await got;
        return results;
      `);
      const none = { bridge: 'undefined', host: 'undefined', posted: 'refused' };
      expect(frames).toEqual({
        foreign: { ...none, parent: 'blocked', child: none },
        sandboxed: { ...none, parent: 'blocked', child: 'unreachable' },
      });
      // Had any call got through, it would have run before this answer.
      await expect(host.evaluate(`return await window.__MB_BRIDGE__.invoke('window.is_always_on_top', { label: 'main' })`)).resolves.toBe(false);
      expect(windowState(desktop, win)).not.toContain('_NET_WM_STATE_ABOVE');
    });

    it('sendNotification shows a desktop notification with the app name and icon; clicking it raises the window', async () => {
      const host = launch();
      const win = await host.window();
      await host.pageReady();
      const before = desktop.notifications.length;
      // The page's own Notification is the host's replacement after load.
      const permission = await host.evaluate<string>(`
        new Notification('Focus complete', { body: '25 minutes · well done' });
        return Notification.permission;
      `);
      expect(permission).toBe('granted');
      const shown = await waitFor('the Notify call', () => desktop.notifications[before]);
      expect(shown).toMatchObject({ appName: 'Mossbright', summary: 'Focus complete', body: '25 minutes · well done' });
      await waitFor('the hints', () => (shown.lines.some((l) => l.includes('"image-data"')) ? true : undefined));
      const text = shown.lines.join('\n');
      expect(text).toContain('string "default"'); // the click action
      expect(text).toContain('string "com.mossbright.app"'); // the desktop entry

      // Minimized, then the student clicks the notification.
      desktop.run('xdotool', ['windowminimize', '--sync', win]);
      await waitFor('the minimized state', () => (windowState(desktop, win).includes('_NET_WM_STATE_HIDDEN') ? true : undefined));
      const bubble = await waitFor('the notification on screen', () => {
        const ids = desktop.run('xdotool', ['search', '--onlyvisible', '--class', 'notification-daemon']).split('\n').filter(Boolean);
        return ids.length > 0 ? ids[ids.length - 1] : undefined;
      });
      desktop.run('xdotool', ['mousemove', '--window', bubble, '40', '20', 'click', '1']);
      await waitFor('the restored window', () => (windowState(desktop, win).includes('_NET_WM_STATE_HIDDEN') ? undefined : true));
      await waitFor('the focus', () => (activeWindow(desktop) === win ? true : undefined));
    });

    it('the window stays on the app: pages elsewhere go to the default browser, other addresses nowhere, a blank page brings the app back', async () => {
      const f = tempFolders();
      folders.push(f);
      const browserLog = installFakeBrowser(f.path);
      const host = launch(HOOKS_BIN, f.path);
      const win = await host.window();
      await host.pageReady();
      await host.evaluate('window.__stillHere = true; return null');
      const elsewhere = `${foreign.url}/index.html`;
      const ways = [
        { how: 'location', script: `location.href = ${JSON.stringify(elsewhere + '?by=location')}`, opened: `${elsewhere}?by=location` },
        { how: 'a link', script: `const a = document.createElement('a'); a.href = ${JSON.stringify(elsewhere + '?by=link')}; document.body.append(a); a.click(); a.remove()`, opened: `${elsewhere}?by=link` },
        // A script's pop-up without a click is refused by the engine: nothing opens anywhere.
        { how: 'a pop-up', script: `window.open(${JSON.stringify(elsewhere + '?by=open')})`, opened: null },
        { how: 'a file', script: `location.href = 'file:///etc/hostname'`, opened: null },
      ];
      for (const way of ways) {
        await host.evaluate(`${way.script}; return null`);
        if (way.opened) await waitFor(`the browser to open the page (${way.how})`, () => (readLog(browserLog).includes(`open ${way.opened}`) ? true : undefined));
      }
      // Still the same page: not reloaded, not replaced, one window.
      expect(await host.evaluate('return [location.href, window.__stillHere === true, typeof window.__MB_BRIDGE__]')).toEqual(['mossbright://app/', true, 'object']);
      expect(windowTitle(desktop, win)).not.toBe('Elsewhere');
      expect(readLog(browserLog).split('\n').filter((l) => l.startsWith('open '))).toEqual(
        ways.flatMap((w) => (w.opened ? [`open ${w.opened}`] : [])),
      );
      expect(visibleWindows(desktop, '--pid', String(host.child.pid))).toEqual([win]);

      // about:blank has no response to refuse, so it commits; the host then
      // loads the app again in the same window rather than leave it blank.
      await host.evaluate(`location.href = 'about:blank'; return null`);
      await waitFor('the app back after the blank page', async () =>
        (await host.evaluate<boolean>('return window.__stillHere === undefined', 3000)) ? true : undefined);
      await host.pageReady();
      expect(await host.evaluate('return location.href')).toBe('mossbright://app/');
      expect(readLog(browserLog).split('\n').filter((l) => l.startsWith('open ')).length).toBe(2);
      expect(visibleWindows(desktop, '--pid', String(host.child.pid))).toEqual([win]);
    });
  });

  it('twenty idle connections to the instance socket do not stop a second launch from handing over', async () => {
    const f = tempFolders();
    folders.push(f);
    const first = launch(HOST_BIN, f.path);
    const win = await first.window();
    const socketPath = join(f.path, 'run', 'com.mossbright.app.sock');
    const idle: Socket[] = [];
    try {
      for (let i = 0; i < 20; i++) {
        const socket = connect(socketPath);
        await new Promise<void>((ok, fail) => socket.once('connect', ok).once('error', fail));
        if (i % 2 === 1) socket.write(Buffer.from([0, 0, 0, 40, 123])); // half a frame, then nothing
        idle.push(socket);
      }
      desktop.run('xdotool', ['windowminimize', '--sync', win]);
      const second = launch(HOST_BIN, f.path);
      expect(await Promise.race([second.exited, sleep(15_000).then(() => 'still running')])).toBe(0);
      await waitFor('the restored window', () => (windowState(desktop, win).includes('_NET_WM_STATE_HIDDEN') ? undefined : true));
    } finally {
      for (const s of idle) s.destroy();
    }
  });

  it.skipIf(!existsSync(join(BIN_DIR, 'localcloud')))('the profile and the cloud data are private: 0600 files in 0700 folders', async () => {
    const f = tempFolders();
    folders.push(f);
    // What an earlier version left readable by others is tightened at start.
    const profile = join(f.path, 'data', 'com.mossbright.app');
    mkdirSync(join(profile, 'cloud'), { recursive: true, mode: 0o755 });
    chmodSync(profile, 0o755);
    writeFileSync(join(profile, 'old-file'), 'x', { mode: 0o644 });
    const host = launch(HOOKS_BIN, f.path);
    await host.window();
    await host.pageReady();
    // Write what a signed-in page writes: local storage and IndexedDB.
    await host.evaluate(`
      localStorage.setItem('mb.probe', '1');
      await new Promise((ok, fail) => {
        const open = indexedDB.open('mb-probe', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('s');
        open.onsuccess = () => {
          const tx = open.result.transaction('s', 'readwrite');
          tx.objectStore('s').put('secret', 'k');
          tx.oncomplete = () => { open.result.close(); ok(); };
        };
        open.onerror = () => fail(open.error);
      });
      return null;
    `);
    const walk = (dir: string): { path: string; mode: number; dir: boolean }[] =>
      readdirSync(dir).flatMap((name) => {
        const path = join(dir, name);
        const st = lstatSync(path);
        if (st.isSymbolicLink()) return [];
        const entry = { path, mode: st.mode & 0o777, dir: st.isDirectory() };
        return st.isDirectory() ? [entry, ...walk(path)] : st.isFile() ? [entry] : [];
      });
    const roots = [profile, join(f.path, 'cache', 'com.mossbright.app')];
    const entries = await waitFor('the databases on disk', () => {
      const all = roots.flatMap(walk);
      const names = all.map((e) => e.path);
      const written = names.some((p) => p.endsWith('firestore.sqlite3')) && names.some((p) => /indexeddb/i.test(p) && !/\/cloud\//.test(p));
      return written ? all : undefined;
    });
    for (const root of roots) expect({ path: root, mode: lstatSync(root).mode & 0o777 }).toEqual({ path: root, mode: 0o700 });
    const loose = entries.filter((e) => e.mode !== (e.dir ? 0o700 : 0o600)).map((e) => `${e.path} ${e.mode.toString(8)}`);
    expect(loose).toEqual([]);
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
