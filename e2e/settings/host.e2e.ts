// The settings screen inside the desktop host under Xvfb: the Desktop panel is
// there, and its switch puts the real window above others and back, as the
// window manager reports it.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  BIN_DIR,
  HOOKS_BIN,
  HostProcess,
  hostBuilt,
  installFakeBrowser,
  startDesktop,
  tempFolders,
  waitFor,
  windowState,
  type Desktop,
} from '../host/support/desktop';

const cloudBuilt = existsSync(join(BIN_DIR, 'localcloud'));
if (!hostBuilt() || !cloudBuilt) console.warn(`skipping settings-in-the-host tests: ${BIN_DIR} lacks the host or localcloud`);

const ON_TOP = 'Keep the window on top of other apps';

describe.skipIf(!hostBuilt() || !cloudBuilt)('settings in the desktop window', () => {
  let desktop: Desktop;
  let host: HostProcess | undefined;
  let folders: { path: string; remove(): void } | undefined;

  beforeAll(async () => {
    desktop = await startDesktop();
  });
  afterAll(async () => {
    await host?.stop();
    folders?.remove();
    await desktop?.close();
  });

  it('shows the Desktop panel, whose switch changes the window stacking both ways', async () => {
    folders = tempFolders();
    installFakeBrowser(folders.path);
    host = new HostProcess(desktop, HOOKS_BIN, folders.path);
    const h = host;
    const win = await h.window();
    await h.pageReady();
    // the page's undefined comes back as null: "not yet" is told with false
    const until = (what: string, script: string, ms = 20_000) =>
      waitFor(what, async () => ((await h.evaluate<boolean>(script)) ? true : undefined), ms).catch(async (e: unknown) => {
        const page = await h.evaluate<string>('return location.href + " " + document.body.innerText.slice(0, 300)').catch(String);
        throw new Error(`${String(e)}; page: ${page}; host: ${h.stderr.slice(-800)}`);
      });
    await until(
      'the sign-in button',
      `const b = [...document.querySelectorAll('.mb-auth-card button')].find((b) => b.textContent.trim() === 'Continue with Google');
       if (!b || b.disabled) return false;
       b.click();
       return true;`,
    );
    await until('the signed-in shell', `return document.querySelector('.mb-me') !== null`, 60_000);
    await h.evaluate(`history.pushState(null, '', '/settings/'); dispatchEvent(new PopStateEvent('popstate')); return true;`);
    await until('the Desktop panel', `return [...document.querySelectorAll('.mb-settings h2')].some((e) => e.textContent === 'Desktop')`);
    expect(windowState(desktop, win)).not.toContain('_NET_WM_STATE_ABOVE');

    // Presses the switch once it is on the screen; reports its new position.
    const toggle = () =>
      waitFor('the always-on-top switch', async () => {
        const now = await h.evaluate<string>(`
          const s = [...document.querySelectorAll('input[role=switch]')].find((i) => i.closest('label')?.textContent.trim() === ${JSON.stringify(ON_TOP)});
          if (!s) return 'missing';
          s.click();
          return s.checked ? 'on' : 'off';`);
        return now === 'missing' ? undefined : now === 'on';
      }, 20_000);
    expect(await toggle()).toBe(true);
    await waitFor('always on top', () => (windowState(desktop, win).includes('_NET_WM_STATE_ABOVE') ? true : undefined));
    expect(await h.evaluate<string>(`return localStorage.getItem('mb.ui')`)).toContain('"alwaysOnTop":true');
    expect(await toggle()).toBe(false);
    await waitFor('normal stacking', () => (windowState(desktop, win).includes('_NET_WM_STATE_ABOVE') ? undefined : true));
  });
});
