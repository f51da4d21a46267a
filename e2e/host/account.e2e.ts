// The student's account in the desktop window, through the real host, its
// local cloud child and the built UI: the sign-in screen's states while the
// default browser (a scripted one) runs the chooser, the session kept across
// launches, sign-out, Cancel, and the host's failures (consent denied, time-out)
// as they reach the screen. The page's console is read through the test-hook
// build's capture.
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import {
  BIN_DIR,
  HOOKS_BIN,
  HOST_BIN,
  HostProcess,
  hostBuilt,
  installFakeBrowser,
  readLog,
  settledScreenshot,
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
const CANCELLED = 'Sign-in was cancelled.';
const TIMED_OUT = 'Sign-in took too long, so it was stopped. Press "Continue with Google" to try again.';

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

/** Starts the timer, then lets its 25 minutes pass at once: the page's wall clock jumps ahead. */
const FINISH_A_FOCUS_PHASE = `
  const byLabel = (label) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label);
  if (!byLabel('Start')) throw new Error('no Start button');
  byLabel('Start').click();
  for (let i = 0; i < 100 && !byLabel('Pause'); i++) await new Promise((r) => setTimeout(r, 50));
  if (!byLabel('Pause')) throw new Error('the timer did not start');
  const real = Date.now.bind(Date);
  Date.now = () => real() + 25 * 60 * 1000 + 1000;
  return null;
`;

/** The process id of the host's local cloud child, if one runs. */
function cloudChild(host: HostProcess): number | undefined {
  const out = spawnSync('pgrep', ['-P', String(host.child.pid), '-x', 'localcloud'], { encoding: 'utf8' }).stdout.trim();
  return out ? Number(out.split('\n')[0]) : undefined;
}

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

/**
 * How many signed-in Firebase sessions the page keeps: the SDK stores its
 * user in IndexedDB (or local storage as a fallback), so none there means
 * nothing can sign in behind the screen later.
 */
const STORED_SESSIONS = `
  const inLocalStorage = Object.keys(localStorage).filter((k) => k.startsWith('firebase:authUser:')).length;
  const db = await new Promise((ok, fail) => {
    const open = indexedDB.open('firebaseLocalStorageDb');
    open.onsuccess = () => ok(open.result);
    open.onerror = () => fail(open.error);
  });
  try {
    if (!db.objectStoreNames.contains('firebaseLocalStorage')) return inLocalStorage;
    return inLocalStorage + await new Promise((ok, fail) => {
      const count = db.transaction('firebaseLocalStorage').objectStore('firebaseLocalStorage').count();
      count.onsuccess = () => ok(count.result);
      count.onerror = () => fail(count.error);
    });
  } finally {
    db.close();
  }
`;

/** Polls `probe` for `ms` and fails as soon as it does not hold. */
async function holdsFor(what: string, probe: () => Promise<boolean>, ms: number): Promise<void> {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (!(await probe())) throw new Error(`${what} no longer holds`);
    await sleep(100);
  }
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
    // The screen comes once the session store was read: no session is kept.
    expect(await h.evaluate<number>(STORED_SESSIONS)).toBe(0);
    expect(await h.consoleMessages()).toEqual([]);
  }, 180_000); // three launches and a sign-in through the browser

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

  it('consent denied in the browser says the sign-in was cancelled and enables the button again', async () => {
    const folders = freshFolders('cancel');
    const h = await launch(folders.path);
    await waitForScreen(h, 'the sign-in screen', idle);
    await press(h, CONTINUE);
    const failed = await waitForScreen(h, 'the error box', (s) => s.error !== null, 30_000);
    expect(failed).toMatchObject({ view: 'signin', button: CONTINUE, disabled: false, error: CANCELLED, line: null });
    await waitFor('the cancelled page', () => (readLog(folders.log).includes('loopback 200 cancelled page') ? true : undefined));
    // Nothing signed in behind the screen.
    expect(await h.evaluate<number>(STORED_SESSIONS)).toBe(0);
    expect((await screenOf(h)).view).toBe('signin');
  });

  it("the host's deadline passing while the browser does nothing says so in the student's words", async () => {
    const deadlineMs = 4000;
    const folders = freshFolders('ignore');
    const h = await launch(folders.path, { MB_TEST_LOGIN_DEADLINE_MS: String(deadlineMs) });
    await waitForScreen(h, 'the sign-in screen', idle);
    const pressed = Date.now();
    await press(h, CONTINUE);
    await waitFor('the browser to be opened', () => (readLog(folders.log).includes('action ignore') ? true : undefined));
    // Still waiting throughout the first half of the deadline.
    await holdsFor('the waiting state', async () => waiting(await screenOf(h)), pressed + deadlineMs / 2 - Date.now());

    const failed = await waitForScreen(h, 'the time-out', (s) => s.error !== null, 30_000);
    expect(Date.now() - pressed).toBeGreaterThanOrEqual(deadlineMs);
    expect(failed).toMatchObject({ view: 'signin', button: CONTINUE, disabled: false, error: TIMED_OUT, line: null, cancel: false });
  });

  it('a focus phase that ends raises "Focus complete" as a desktop notification of the app', async () => {
    const folders = freshFolders();
    const h = await launch(folders.path);
    await waitForScreen(h, 'the sign-in screen', idle);
    await press(h, CONTINUE);
    await waitForScreen(h, 'the signed-in shell', signedIn, 60_000);
    const before = desktop.notifications.length;
    await h.evaluate(FINISH_A_FOCUS_PHASE);
    const alert = await waitFor('the phase-end notification on the bus', () =>
      desktop.notifications.slice(before).find((n) => n.summary === 'Focus complete'));
    expect(alert.appName).toBe('Mossbright');
    expect(alert.body).toMatch(/^Nice work\. (Your session was saved|Time for a break)\.$/);
  });

  it('a local cloud that dies is started again at the same address, and the next save reaches it', async () => {
    const folders = freshFolders();
    const h = await launch(folders.path);
    await waitForScreen(h, 'the sign-in screen', idle);
    await press(h, CONTINUE);
    await waitForScreen(h, 'the signed-in shell', signedIn, 60_000);
    const cloudUrl = await h.evaluate<string>('return window.__MB_HOST__.cloudUrl');
    const first = cloudChild(h);
    expect(first).toBeDefined();

    process.kill(first!, 'SIGKILL');
    const second = await waitFor('a new local cloud', () => {
      const pid = cloudChild(h);
      return pid !== undefined && pid !== first ? pid : undefined;
    });
    await waitFor('the cloud answering where it was', async () => ((await fetch(`${cloudUrl}/`).then(() => true, () => false)) ? true : undefined));
    // The same page, still signed in: nothing was loaded again.
    expect(await h.evaluate<string>('return window.__MB_HOST__.cloudUrl')).toBe(cloudUrl);
    expect(signedIn(await screenOf(h))).toBe(true);

    // A focus session finished now is saved into the new cloud: the streak shows it.
    await h.evaluate(FINISH_A_FOCUS_PHASE);
    await waitFor('the saved session in the profile block', async () =>
      (await h.evaluate<string>(`return document.querySelector('.mb-me')?.textContent ?? ''`)).includes('🔥 1') ? true : undefined, 45_000);
    expect(cloudChild(h)).toBe(second);
    expect(h.stderr).toContain('the local cloud ended; starting it again');
  }, 150_000);

  it('a local cloud that cannot start is explained in the window, and the app opens once it can', async () => {
    // A copy of the host beside a local cloud that refuses to start.
    const folders = freshFolders();
    const bin = join(folders.path, 'bin');
    mkdirSync(bin);
    copyFileSync(HOOKS_BIN, join(bin, 'mossbright'));
    chmodSync(join(bin, 'mossbright'), 0o755);
    const cloud = join(bin, 'localcloud');
    writeFileSync(cloud, '#!/bin/sh\necho "localcloud: the database file is damaged" >&2\nexit 1\n', { mode: 0o755 });
    host = new HostProcess(desktop, join(bin, 'mossbright'), folders.path);
    const h = host;
    await h.window();
    await h.pageReady();
    const shown = await waitFor('the explanation', async () => {
      const text = await h.evaluate<string>(`return document.querySelector('.mb-auth-card')?.textContent ?? ''`);
      return text.includes('the local cloud did not start') ? text : undefined;
    });
    expect(shown).toContain('the local cloud ended at start: localcloud: the database file is damaged');
    expect(shown).not.toContain(CONTINUE);
    await settledScreenshot(desktop, 'host-cloud-unavailable.png');

    // The cloud can start now: the keeper's next try finds it and the app opens.
    rmSync(cloud);
    symlinkSync(join(BIN_DIR, 'localcloud'), cloud);
    await waitForScreen(h, 'the sign-in screen once the cloud started', idle, 30_000);
    expect(await h.evaluate<string>('return typeof window.__MB_HOST__.cloudUrl')).toBe('string');
  }, 90_000);

  it('the app itself carries neither test hook; the test-hook build carries both', () => {
    const app = readFileSync(HOST_BIN);
    const hooks = readFileSync(HOOKS_BIN);
    for (const marker of ['MB_TEST_LOGIN_DEADLINE_MS', '__MB_CONSOLE__']) {
      expect(app.includes(marker), marker).toBe(false);
      expect(hooks.includes(marker), marker).toBe(true);
    }
  });
});
