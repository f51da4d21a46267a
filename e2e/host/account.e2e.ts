// The student's account in the desktop window, through the real host, its
// local cloud child and the built UI: the sign-in screen's states while the
// default browser (a scripted one) runs the chooser, the session kept across
// launches, sign-out, Cancel, and the host's failures (consent denied, time-out)
// as they reach the screen. The page's console is read through the test-hook
// build's capture.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import {
  ARTIFACTS,
  BIN_DIR,
  HOOKS_BIN,
  HOST_BIN,
  HostProcess,
  hostBuilt,
  installFakeBrowser,
  readLog,
  screenshot,
  sleep,
  startDesktop,
  tempFolders,
  waitFor,
  type Desktop,
} from './support/desktop';

const cloudBuilt = existsSync(join(BIN_DIR, 'localcloud'));
if (!hostBuilt() || !cloudBuilt) console.warn(`skipping desktop account tests: ${BIN_DIR} lacks the host or localcloud; run \`make build\``);

const CONTINUE = 'Continue with Google';
const WAITING = 'Waiting for your browser…';
const HOST_FAILURE = 'Could not start Google sign-in.';

/** What the window shows, read from the page. */
interface Screen {
  view: 'signin' | 'shell' | 'other';
  button: string | null;
  disabled: boolean | null;
  line: string | null;
  cancel: boolean;
  error: string | null;
  name: string | null;
}

const READ_SCREEN = `
  const card = document.querySelector('.mb-auth-card');
  const main = card?.querySelector('.velmo-button-primary') ?? null;
  const line = card?.querySelector('p.velmo-small.velmo-muted') ?? null;
  const cancel = [...(card?.querySelectorAll('.velmo-button-link') ?? [])].some((b) => b.textContent.trim() === 'Cancel');
  const error = document.querySelector('.mb-error');
  const me = document.querySelector('.mb-me .mb-me-name');
  return {
    view: main ? 'signin' : me ? 'shell' : 'other',
    button: main ? main.textContent.trim() : null,
    disabled: main ? main.disabled : null,
    line: line ? line.textContent : null,
    cancel,
    error: error ? error.textContent : null,
    name: me ? me.textContent.trim() : null,
  };
`;

const screenOf = (host: HostProcess) => host.evaluate<Screen>(READ_SCREEN);

/** Waits until the screen satisfies `ok`; the failure names the last screen seen. */
async function waitForScreen(host: HostProcess, what: string, ok: (s: Screen) => boolean, ms = 30_000): Promise<Screen> {
  let last: Screen | undefined;
  try {
    return await waitFor(what, async () => {
      last = await screenOf(host);
      return ok(last) ? last : undefined;
    }, ms);
  } catch (e) {
    throw new Error(`${String(e)}\nlast screen: ${JSON.stringify(last)}\nhost: ${host.stderr.slice(-1500)}`);
  }
}

/** Presses a button of the sign-in card by its label. */
async function press(host: HostProcess, label: string): Promise<void> {
  const found = await host.evaluate<boolean>(`
    const b = [...document.querySelectorAll('.mb-auth-card button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)});
    if (!b) return false;
    b.click();
    return true;
  `);
  if (!found) throw new Error(`no "${label}" button on the sign-in card`);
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
 * `unlike`, once it has also moved on from that earlier picture.
 */
async function settledScreenshot(desktop: Desktop, name: string, unlike?: string): Promise<string> {
  const scratch = join(ARTIFACTS, `.${name}`);
  return waitFor(`a settled picture for ${name}`, async () => {
    const before = screenshot(desktop, `.${name}`);
    await sleep(700);
    const file = screenshot(desktop, name);
    if (pixelsChanged(before, file) > 500) return undefined;
    return unlike === undefined || pixelsChanged(file, unlike) > 50_000 ? file : undefined;
  }, 30_000).finally(() => rmSync(scratch, { force: true }));
}

const signInShown = (s: Screen) => s.view === 'signin';
const idle = (s: Screen) => s.view === 'signin' && s.button === CONTINUE && s.disabled === false;
const waiting = (s: Screen) =>
  s.view === 'signin' &&
  s.button === WAITING &&
  s.disabled === true &&
  s.line === 'Finish signing in in your browser, then come back here. Cancel' &&
  s.cancel;
const signedIn = (s: Screen) => s.view === 'shell' && s.name === 'Desktop Student';

describe.skipIf(!hostBuilt() || !cloudBuilt)('the account in the desktop window', () => {
  let desktop: Desktop;
  let host: HostProcess | undefined;
  const cleanups: (() => void)[] = [];

  /** Fresh user folders with the scripted browser as the default browser. */
  function freshFolders(action?: string) {
    const folders = tempFolders();
    cleanups.push(folders.remove);
    const log = installFakeBrowser(folders.path);
    const actionFile = join(folders.path, 'browser.action');
    if (action) writeFileSync(actionFile, action);
    return { path: folders.path, log, actionFile };
  }

  async function launch(folders: string, env: NodeJS.ProcessEnv = {}): Promise<HostProcess> {
    host = new HostProcess(desktop, HOOKS_BIN, folders, env);
    await host.window();
    await host.pageReady();
    return host;
  }

  /** Closes the window as the student would and waits for the process to end. */
  async function quit(h: HostProcess): Promise<void> {
    await h.closeWindow();
    expect(await Promise.race([h.exited, sleep(15_000).then(() => 'running')])).toBe(0);
    host = undefined;
  }

  beforeAll(async () => {
    desktop = await startDesktop();
  });
  afterEach(async () => {
    await host?.stop();
    host = undefined;
  });
  afterAll(async () => {
    await desktop?.close();
    for (const c of cleanups) c();
  });

  it('signs in through the browser, stays signed in across launches, and signs out for good', async () => {
    // The browser takes a moment, as a student does, so the waiting state can be seen.
    const folders = freshFolders('slow:6000');
    let h = await launch(folders.path);
    expect(await waitForScreen(h, 'the sign-in screen', idle)).toMatchObject({ error: null, line: null, cancel: false });

    await press(h, CONTINUE);
    await waitForScreen(h, 'the waiting state', waiting, 5000);
    let waitingPicture: string | undefined = await settledScreenshot(desktop, 'host-account-waiting.png');
    // Only a picture taken while the page still waited tells the shell's apart.
    if (!waiting(await screenOf(h))) waitingPicture = undefined;
    const shell = await waitForScreen(h, 'the signed-in shell', signedIn, 60_000).catch((e: unknown) => {
      throw new Error(`${String(e)}\nbrowser: ${readLog(folders.log)}`);
    });
    expect(shell.view).toBe('shell');
    expect(readLog(folders.log)).toContain('loopback 200 signed-in page');
    await settledScreenshot(desktop, 'host-account-signed-in.png', waitingPicture);
    // A first sign-in creates the profile; nothing else may reach the console.
    expect(await h.consoleMessages()).toEqual([]);
    await quit(h);

    // The same data folder: the kept session goes straight to the shell.
    rmSync(folders.actionFile, { force: true });
    h = await launch(folders.path);
    const seen = new Set<string>();
    await waitFor('the shell after restart', async () => {
      const s = await screenOf(h);
      seen.add(s.view);
      return signedIn(s) ? true : undefined;
    }, 30_000);
    expect(seen.has('signin')).toBe(false);
    expect(readLog(folders.log).match(/^open /gm)?.length).toBe(1); // no second trip to the browser

    // Sign out through the profile menu.
    await h.evaluate(`
      document.querySelector('.mb-me-btn').click();
      for (let i = 0; i < 50; i++) {
        const item = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim() === 'Sign out');
        if (item) { item.click(); return null; }
        await new Promise((r) => setTimeout(r, 50));
      }
      throw new Error('no "Sign out" in the profile menu');
    `);
    expect(await waitForScreen(h, 'the sign-in screen after signing out', idle)).toMatchObject({ error: null, name: null });
    expect(await h.consoleMessages()).toEqual([]);
    await quit(h);

    // Signed out stays signed out.
    h = await launch(folders.path);
    const after = await waitForScreen(h, 'the sign-in screen after restart', signInShown);
    expect(idle(after)).toBe(true);
    await sleep(1500); // a kept session would have replaced the screen by now
    expect((await screenOf(h)).view).toBe('signin');
    expect(await h.consoleMessages()).toEqual([]);
  });

  it('Cancel returns to the button at once, and the browser finishing later still signs the student in', async () => {
    const folders = freshFolders('slow:5000');
    const h = await launch(folders.path);
    await waitForScreen(h, 'the sign-in screen', idle);
    await press(h, CONTINUE);
    await waitForScreen(h, 'the waiting state', waiting, 5000);
    await waitFor('the browser to open', () => (readLog(folders.log).includes('action slow:5000') ? true : undefined));

    await press(h, 'Cancel');
    const cancelled = await waitForScreen(h, 'the button after Cancel', idle, 2000);
    expect(cancelled).toMatchObject({ error: null, line: null, cancel: false });
    // The browser has not finished yet: the attempt is still running in the host.
    expect(readLog(folders.log)).not.toContain('loopback');

    await waitForScreen(h, 'the signed-in shell', signedIn, 60_000);
    expect(readLog(folders.log)).toContain('loopback 200 signed-in page');
  });

  it('consent denied in the browser shows the host failure and enables the button again', async () => {
    const folders = freshFolders('cancel');
    const h = await launch(folders.path);
    await waitForScreen(h, 'the sign-in screen', idle);
    await press(h, CONTINUE);
    const failed = await waitForScreen(h, 'the error box', (s) => s.error !== null, 30_000);
    expect(failed).toMatchObject({ view: 'signin', button: CONTINUE, disabled: false, error: HOST_FAILURE, line: null });
    await waitFor('the cancelled page', () => (readLog(folders.log).includes('loopback 200 cancelled page') ? true : undefined));
    // Nothing signed in behind the screen.
    await sleep(1000);
    expect((await screenOf(h)).view).toBe('signin');
  });

  it("the host's deadline passing while the browser does nothing shows the host failure", async () => {
    const deadlineMs = 4000;
    const folders = freshFolders('ignore');
    const h = await launch(folders.path, { MB_TEST_LOGIN_DEADLINE_MS: String(deadlineMs) });
    await waitForScreen(h, 'the sign-in screen', idle);
    const pressed = Date.now();
    await press(h, CONTINUE);
    await waitFor('the browser to be opened', () => (readLog(folders.log).includes('action ignore') ? true : undefined));
    // Still waiting well inside the deadline.
    await sleep(deadlineMs / 2);
    expect(waiting(await screenOf(h))).toBe(true);

    const failed = await waitForScreen(h, 'the time-out', (s) => s.error !== null, 30_000);
    expect(Date.now() - pressed).toBeGreaterThanOrEqual(deadlineMs);
    expect(failed).toMatchObject({ view: 'signin', button: CONTINUE, disabled: false, error: HOST_FAILURE, line: null, cancel: false });
  });

  it('the app itself carries neither test hook; the test-hook build carries both', () => {
    const app = readFileSync(HOST_BIN);
    const hooks = readFileSync(HOOKS_BIN);
    for (const marker of ['MB_TEST_LOGIN_DEADLINE_MS', '__MB_CONSOLE__']) {
      expect(app.includes(marker), marker).toBe(false);
      expect(hooks.includes(marker), marker).toBe(true);
    }
  });
});
