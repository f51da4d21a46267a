// Signing in inside the desktop window: the host starts the local cloud as
// its child, tells the page where it is, runs google_login through the
// default browser (a scripted one here) and its loopback listener, and hands
// the tokens to the page.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startLocalcloud } from '../support/localcloud';
import { DESKTOP_CLIENT, jwtPayload } from '../support/oauth';
import {
  activeWindow,
  BIN_DIR,
  HOOKS_BIN,
  HostProcess,
  hostBuilt,
  installFakeBrowser,
  readLog,
  screenshot,
  sleep,
  startDesktop,
  tempFolders,
  waitFor,
  windowState,
  windowTitle,
  type Desktop,
} from './support/desktop';

/** Waits until the page has painted twice since now, so a screenshot shows the current state. */
async function painted(host: HostProcess): Promise<void> {
  await host.evaluate('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;');
}

const cloudBuilt = existsSync(join(BIN_DIR, 'localcloud'));

/** Waits until the window shows the sign-in screen's button. */
async function signInScreen(host: HostProcess): Promise<void> {
  await waitFor('the sign-in screen', async () =>
    (await host.evaluate<boolean>(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Continue with Google')`)) || undefined,
  30_000);
}

/** The desktop entries the system's applications cache names for web addresses. */
function systemBrowsers(): string[] {
  const dirs = (process.env.XDG_DATA_DIRS || '/usr/local/share:/usr/share').split(':');
  const names = new Set<string>();
  for (const dir of dirs) {
    const cache = join(dir, 'applications', 'mimeinfo.cache');
    if (!existsSync(cache)) continue;
    for (const line of readFileSync(cache, 'utf8').split('\n')) {
      const m = /^x-scheme-handler\/https?=(.*)$/.exec(line.trim());
      if (m) for (const name of m[1].split(';')) if (name) names.add(name);
    }
  }
  return [...names];
}
if (!hostBuilt() || !cloudBuilt) console.warn(`skipping desktop sign-in tests: build/bin lacks the host or localcloud; run \`make build\``);

describe.skipIf(!hostBuilt() || !cloudBuilt)('desktop sign-in with the local cloud', () => {
  let desktop: Desktop;
  let host: HostProcess | undefined;
  const folders = tempFolders();
  let browserLog = '';

  beforeAll(async () => {
    desktop = await startDesktop();
    browserLog = installFakeBrowser(folders.path);
  });
  afterEach(async () => {
    await host?.stop();
    host = undefined;
  });
  afterAll(async () => {
    await desktop?.close();
    folders.remove();
  });

  it('google_login answers GoogleTokens from the loopback flow, and errors as plain text', async () => {
    host = new HostProcess(desktop, HOOKS_BIN, folders.path);
    await host.window();
    await host.pageReady();
    const cloudUrl = await host.evaluate<string>('return window.__MB_HOST__.cloudUrl');
    expect(cloudUrl).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);

    const tokens = await host
      .evaluate<{ id_token: string; access_token: string | null }>(`
        return await window.__MB_BRIDGE__.invoke('google_login', { clientId: ${JSON.stringify(DESKTOP_CLIENT.id)}, clientSecret: ${JSON.stringify(DESKTOP_CLIENT.secret)} });
      `)
      .catch((e: unknown) => {
        throw new Error(`${String(e)}\nbrowser: ${readLog(browserLog)}\nhost: ${host!.stderr.slice(-2000)}`);
      });
    expect(Object.keys(tokens).sort()).toEqual(['access_token', 'id_token']);
    expect(jwtPayload(tokens.id_token).email).toBe('desktop.student@example.com');
    expect(readLog(browserLog)).toContain('loopback 200 signed-in page');

    // The student cancels on the consent page: the rejection is the plain text.
    writeFileSync(join(folders.path, 'browser.action'), 'cancel');
    const failure = await host.evaluate<unknown>(`
      try { await window.__MB_BRIDGE__.invoke('google_login', { clientId: ${JSON.stringify(DESKTOP_CLIENT.id)}, clientSecret: ${JSON.stringify(DESKTOP_CLIENT.secret)} }); return 'resolved'; }
      catch (e) { return { type: typeof e, text: e }; }
    `);
    rmSync(join(folders.path, 'browser.action'));
    expect(failure).toEqual({ type: 'string', text: 'Google sign-in error: access_denied' });
    // The browser logs once it has read the page, a moment after the host answered.
    await waitFor('the cancelled page', () => (readLog(browserLog).includes('cancelled page') ? true : undefined));
  });

  it('an answer that arrives after the page reloaded never settles a call of the new page', async () => {
    host = new HostProcess(desktop, HOOKS_BIN, folders.path);
    await host.window();
    await host.pageReady();
    const action = join(folders.path, 'browser.action');
    writeFileSync(action, 'slow-cancel:4000');
    try {
      const login = `window.__MB_BRIDGE__.invoke('google_login', { clientId: ${JSON.stringify(DESKTOP_CLIENT.id)}, clientSecret: ${JSON.stringify(DESKTOP_CLIENT.secret)} })`;
      // Call 1 of the first page; its answer comes 4 s later.
      await host.evaluate(`window.__oldPage = true; ${login}.catch(() => {}); return null;`);
      await waitFor('the first browser', () => (readLog(browserLog).includes('action slow-cancel:4000') ? true : undefined));
      writeFileSync(action, 'slow-cancel:8000');
      await host.load('mossbright://app/');
      await waitFor('the new page', async () =>
        (await host!.evaluate<string>('return String(window.__oldPage) + document.readyState + typeof window.__MB_BRIDGE__').catch(() => '')) ===
        'undefinedcompleteobject' ? true : undefined);
      // Call 1 of the new page (the same call id), pending when the first
      // page's answer arrives: it must wait for its own, 8 s after it started.
      const elapsed = await host.evaluate<number>(`
        const started = performance.now();
        try { await ${login}; } catch {}
        return performance.now() - started;
      `);
      expect(elapsed).toBeGreaterThanOrEqual(7500);
    } finally {
      rmSync(action, { force: true });
    }
  });

  it('the title follows a running timer, after signing in when the app asks for it', async () => {
    host = new HostProcess(desktop, HOOKS_BIN, folders.path);
    const win = await host.window();
    await host.pageReady();
    const screen = await waitFor('the sign-in screen or the timer', async () => {
      const s = await host!.evaluate<string>(`
        const names = [...document.querySelectorAll('button')].map((b) => b.textContent.trim());
        return names.includes('Continue with Google') ? 'signin' : names.includes('Start') ? 'timer' : '';
      `);
      return s === '' ? undefined : s;
    }, 30_000);
    if (screen === 'signin') {
      await host.evaluate(`
        [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Continue with Google').click();
        return null;
      `);
      await waitFor('the signed-in shell', async () =>
        (await host!.evaluate<boolean>(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Start')`)) ? true : undefined,
      60_000);
    }
    expect(windowTitle(desktop, win)).toBe('Mossbright');
    await host.evaluate(`
      [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Start').click();
      return null;
    `);
    const first = await waitFor('a running clock in the title', () => {
      const t = windowTitle(desktop, win);
      return /^\d\d:\d\d · Mossbright$/.test(t) ? t : undefined;
    });
    await waitFor('the clock to move on', () => {
      const t = windowTitle(desktop, win);
      return t !== first && /^\d\d:\d\d · Mossbright$/.test(t) ? t : undefined;
    });
    await painted(host);
    screenshot(desktop, 'host-signed-in-timer.png');
  });

  it('without a browser the window offers the address; opened by hand it signs in and the window comes back', async () => {
    const noBrowser = tempFolders();
    try {
      // The default browser is registered but cannot be started.
      mkdirSync(join(noBrowser.path, 'data/applications'), { recursive: true });
      mkdirSync(join(noBrowser.path, 'config'), { recursive: true });
      writeFileSync(
        join(noBrowser.path, 'data/applications/mb-broken-browser.desktop'),
        '[Desktop Entry]\nType=Application\nName=Broken browser\nExec=/nonexistent/browser %u\n' +
          'MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n',
      );
      // The browsers the system registers are taken off too, or the desktop
      // would fall back to one of them when the default cannot start.
      const others = systemBrowsers().join(';');
      writeFileSync(
        join(noBrowser.path, 'config/mimeapps.list'),
        '[Default Applications]\nx-scheme-handler/http=mb-broken-browser.desktop\nx-scheme-handler/https=mb-broken-browser.desktop\n' +
          (others ? `[Removed Associations]\nx-scheme-handler/http=${others}\nx-scheme-handler/https=${others}\n` : ''),
      );
      host = new HostProcess(desktop, HOOKS_BIN, noBrowser.path);
      const win = await host.window();
      await host.pageReady();
      const cloudUrl = await host.evaluate<string>('return window.__MB_HOST__.cloudUrl');
      await signInScreen(host);
      await host.evaluate(`
        [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Continue with Google').click();
        return null;
      `);
      const offered = await waitFor('the address to open by hand', async () => {
        const view = await host!.evaluate<{ url: string; text: string; copy: boolean; busy: boolean } | null>(`
          const box = document.querySelector('.mb-signin-manual');
          if (!box) return null;
          return {
            url: box.querySelector('input').value,
            text: box.textContent,
            copy: [...box.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Copy'),
            busy: [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Waiting for your browser…'),
          };
        `);
        // The address is on the card from the start; the sentence follows once the browser has failed.
        return view?.text.includes('could not open your browser') ? view : undefined;
      });
      expect(offered.url.startsWith(`${cloudUrl}/o/oauth2/v2/auth?client_id=`)).toBe(true);
      expect(offered.text).toContain('Mossbright could not open your browser. Copy this address and open it in your browser to sign in.');
      // The system's own words stay in the host's log, not on the card.
      expect(offered.text).not.toMatch(/could not open the browser:|Failed to execute|No such file/);
      expect(offered.copy).toBe(true);
      expect(offered.busy).toBe(true);
      await painted(host);
      screenshot(desktop, 'host-signin-no-browser.png');

      // The student switches away, then opens the address in a browser by hand.
      desktop.run('xdotool', ['windowminimize', win]);
      await waitFor('the window to be minimized', () => (windowState(desktop, win).includes('_NET_WM_STATE_HIDDEN') ? true : undefined));
      const log = join(noBrowser.path, 'browser.log');
      const student = spawn(process.execPath, [join(__dirname, 'support/fake-browser.mjs'), offered.url], {
        env: { ...process.env, MB_FAKE_BROWSER_LOG: log },
        stdio: 'ignore',
      });
      // The window comes back when the browser returns, then the app signs in.
      await waitFor('the window back in front', () =>
        !windowState(desktop, win).includes('_NET_WM_STATE_HIDDEN') && activeWindow(desktop) === win ? true : undefined, 60_000)
        .catch((e: unknown) => {
          throw new Error(`${String(e)}\nbrowser: ${readLog(log)}\nhost: ${host!.stderr.slice(-2000)}`);
        });
      expect(readLog(log)).toContain('loopback 200 signed-in page');
      await waitFor('the signed-in shell', async () =>
        (await host!.evaluate<boolean>(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Start')`)) || undefined,
      60_000).catch(async (e: unknown) => {
        throw new Error(`${String(e)}\npage: ${await host!.evaluate<string>('return document.body.innerText').catch(() => '?')}`);
      });
      await new Promise((r) => (student.exitCode === null ? student.once('exit', r) : r(null)));
    } finally {
      await host?.stop();
      host = undefined;
      noBrowser.remove();
    }
  });

  it('a browser that dies at once leaves the address on the card from the start, and Copy copies it', async () => {
    const dying = tempFolders();
    try {
      // The default browser starts and ends at once, as one that refuses to run does.
      mkdirSync(join(dying.path, 'data/applications'), { recursive: true });
      mkdirSync(join(dying.path, 'config'), { recursive: true });
      const started = join(dying.path, 'browser.started');
      writeFileSync(join(dying.path, 'dying-browser.sh'), `#!/bin/sh\necho "$1" >> ${started}\nexit 1\n`, { mode: 0o755 });
      writeFileSync(
        join(dying.path, 'data/applications/mb-dying-browser.desktop'),
        `[Desktop Entry]\nType=Application\nName=Dying browser\nExec=${join(dying.path, 'dying-browser.sh')} %u\n` +
          'MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n',
      );
      writeFileSync(
        join(dying.path, 'config/mimeapps.list'),
        '[Default Applications]\nx-scheme-handler/http=mb-dying-browser.desktop\nx-scheme-handler/https=mb-dying-browser.desktop\n',
      );
      host = new HostProcess(desktop, HOOKS_BIN, dying.path);
      const win = await host.window();
      await host.pageReady();
      const cloudUrl = await host.evaluate<string>('return window.__MB_HOST__.cloudUrl');
      await signInScreen(host);
      const pressed = Date.now();
      await host.evaluate(`
        [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Continue with Google').click();
        return null;
      `);
      const READ_CARD = `
        const box = document.querySelector('.mb-signin-manual');
        if (!box) return null;
        const copy = [...box.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Copy');
        const r = copy ? copy.getBoundingClientRect() : null;
        return {
          url: box.querySelector('input').value,
          text: box.textContent,
          copyAt: r ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null,
          busy: [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Waiting for your browser…'),
        };
      `;
      type Card = { url: string; text: string; copyAt: { x: number; y: number } | null; busy: boolean };
      const offered = await waitFor('the address on the card', async () => (await host!.evaluate<Card | null>(READ_CARD)) ?? undefined, 10_000);
      // From the start: well within a second or two, not after the 3-minute wait.
      expect(Date.now() - pressed).toBeLessThan(5000);
      expect(offered.busy).toBe(true);
      expect(offered.url.startsWith(`${cloudUrl}/o/oauth2/v2/auth?client_id=`)).toBe(true);
      expect(offered.text).toContain('No browser window? Open this address in your browser:');
      expect(offered.copyAt).not.toBeNull();
      await waitFor('the browser to have started (and ended)', () => (existsSync(started) ? true : undefined));
      expect(readFileSync(started, 'utf8').trim()).toBe(offered.url);
      // The address stays while the host waits.
      await sleep(1500);
      const still = await host.evaluate<Card | null>(READ_CARD);
      expect(still?.url).toBe(offered.url);
      expect(still?.busy).toBe(true);

      // Copy, pressed with the pointer as the student does.
      desktop.run('xdotool', ['mousemove', '--window', win, String(offered.copyAt!.x), String(offered.copyAt!.y), 'click', '1']);
      await waitFor('"Copied"', async () =>
        (await host!.evaluate<string>(`return document.querySelector('.mb-signin-manual .mb-copy-note')?.textContent ?? ''`)) === 'Copied' ? true : undefined);
      await painted(host);
      screenshot(desktop, 'host-signin-browser-died.png');
      // What was copied is the address: the page reads the clipboard back.
      const copied = await host.evaluate<string | null>(`
        try { return await navigator.clipboard.readText(); } catch { return null; }
      `);
      if (copied !== null) expect(copied).toBe(offered.url);

      // Opened by hand in another browser, it signs the student in.
      const log = join(dying.path, 'browser.log');
      const student = spawn(process.execPath, [join(__dirname, 'support/fake-browser.mjs'), offered.url], {
        env: { ...process.env, MB_FAKE_BROWSER_LOG: log },
        stdio: 'ignore',
      });
      await waitFor('the signed-in shell', async () =>
        (await host!.evaluate<boolean>(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Start')`)) || undefined,
      60_000).catch((e: unknown) => {
        throw new Error(`${String(e)}\nbrowser: ${readLog(log)}\nhost: ${host!.stderr.slice(-2000)}`);
      });
      await new Promise((r) => (student.exitCode === null ? student.once('exit', r) : r(null)));
    } finally {
      await host?.stop();
      host = undefined;
      dying.remove();
    }
  });

  it('the local cloud child ends with the host', async () => {
    host = new HostProcess(desktop, HOOKS_BIN, folders.path);
    await host.window();
    await host.pageReady();
    const cloudUrl = await host.evaluate<string>('return window.__MB_HOST__.cloudUrl');
    expect((await fetch(`${cloudUrl}/`).catch(() => null))?.status).toBeDefined();
    await host.closeWindow();
    expect(await Promise.race([host.exited, sleep(10_000).then(() => 'running')])).toBe(0);
    await waitFor('the cloud to stop', async () => ((await fetch(`${cloudUrl}/`).then(() => false, () => true)) ? true : undefined), 5000);
  });

  it('with a class server the page and the sign-in use it, and no cloud of its own is started', async () => {
    const server = await startLocalcloud({ memory: true, allowOrigins: ['mossbright://app'] });
    try {
      host = new HostProcess(desktop, HOOKS_BIN, folders.path, { MB_TEST_CLASS_SERVER: `${server.url}/` });
      await host.window();
      await host.pageReady();
      expect(await host.evaluate<string>('return window.__MB_HOST__.cloudUrl')).toBe(server.url);
      const children = spawnSync('ps', ['--ppid', String(host.child.pid), '-o', 'comm='], { encoding: 'utf8' }).stdout;
      expect(children.split('\n').map((c) => c.trim())).not.toContain('localcloud');

      const tokens = await host.evaluate<{ id_token: string }>(`
        return await window.__MB_BRIDGE__.invoke('google_login', { clientId: ${JSON.stringify(DESKTOP_CLIENT.id)}, clientSecret: ${JSON.stringify(DESKTOP_CLIENT.secret)} });
      `);
      expect(readLog(browserLog)).toContain(`open ${server.url}/o/oauth2/v2/auth?`);
      // The class server signed the token itself, so it signs the student in with it.
      const signIn = await fetch(`${server.url}/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=k`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ postBody: `id_token=${tokens.id_token}&providerId=google.com`, requestUri: 'http://localhost', returnSecureToken: true }),
      });
      expect(signIn.status).toBe(200);
      expect(((await signIn.json()) as { email?: string }).email).toBe('desktop.student@example.com');
    } finally {
      await host?.stop();
      host = undefined;
      await server.stop();
    }
  });
});
