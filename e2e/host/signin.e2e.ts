// Signing in inside the desktop window: the host starts the local cloud as
// its child, tells the page where it is, runs google_login through the
// default browser (a scripted one here) and its loopback listener, and hands
// the tokens to the page.
import { existsSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { DESKTOP_CLIENT, jwtPayload } from '../support/oauth';
import {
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
  windowTitle,
  type Desktop,
} from './support/desktop';

const cloudBuilt = existsSync(join(BIN_DIR, 'localcloud'));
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
    await sleep(3000); // the engine paints a moment after the state changes
    screenshot(desktop, 'host-signed-in-timer.png');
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
});
