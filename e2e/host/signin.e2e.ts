// Signing in inside the desktop window: the host starts the local cloud as
// its child, tells the page where it is, runs google_login through the
// default browser (a scripted one here) and its loopback listener, and hands
// the tokens to the page.
import { existsSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { DESKTOP_CLIENT } from '../support/oauth';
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

function jwtPayload(token: string): Record<string, unknown> {
  return JSON.parse(Buffer.from(token.split('.')[1] ?? '', 'base64url').toString('utf8')) as Record<string, unknown>;
}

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
    expect(readLog(browserLog)).toContain('cancelled page');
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
