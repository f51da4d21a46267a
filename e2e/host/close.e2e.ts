// Closing the desktop window while a focus session runs, through the real
// host (test-hook build), its local cloud child and the built UI: the host
// asks with a native dialog (save and quit / keep studying / quit without
// saving) once more than a minute of focus is counted, answered here through
// the test-hook control channel; a short session closes at once. Time passes
// through the page's clock (Date.now moved ahead), not in real minutes. What
// was saved is read after a restart from the profile block (its streak).
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import {
  BIN_DIR,
  HOOKS_BIN,
  HostProcess,
  hostBuilt,
  installFakeBrowser,
  settledScreenshot,
  sleep,
  startDesktop,
  tempFolders,
  visibleWindows,
  waitFor,
  type Desktop,
} from './support/desktop';

const cloudBuilt = existsSync(join(BIN_DIR, 'localcloud'));
if (!hostBuilt() || !cloudBuilt) console.warn(`skipping desktop close tests: ${BIN_DIR} lacks the host or localcloud; run \`make build\``);

const QUESTION_TITLE = 'Save your focus session?';
const BUTTONS = ['Save and quit', 'Keep studying', 'Quit without saving'];
const SAVE_AND_QUIT = 0;
const KEEP_STUDYING = 1;
const QUIT_WITHOUT_SAVING = 2;
/** Pixels the running session's clocks (the timer card's and the sidebar's) change in 700 ms. */
const CLOCKS_TICKING = 15_000;

interface Question {
  title: string;
  text: string;
  buttons: string[];
}

/** Starts the timer, then moves the page's clock `seconds` ahead (0: a short session that really just began). */
const startFocus = (seconds: number) => `
  const byLabel = (label) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label);
  for (let i = 0; i < 100 && !byLabel('Start'); i++) await new Promise((r) => setTimeout(r, 50));
  if (!byLabel('Start')) throw new Error('no Start button');
  byLabel('Start').click();
  for (let i = 0; i < 100 && !byLabel('Pause'); i++) await new Promise((r) => setTimeout(r, 50));
  if (!byLabel('Pause')) throw new Error('the timer did not start');
  if (${seconds} > 0) {
    const real = Date.now.bind(Date);
    Date.now = () => real() + ${seconds} * 1000;
  }
  // A few ticks: the page tells the host its guard.
  await new Promise((r) => setTimeout(r, 1200));
  return document.title;
`;

const PROFILE_LINE = `return document.querySelector('.mb-me')?.textContent ?? ''`;
const RUNNING = `return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Pause')`;

describe.skipIf(!hostBuilt() || !cloudBuilt)('closing the desktop window during a focus session', () => {
  let desktop: Desktop;
  let host: HostProcess | undefined;
  const folders = tempFolders();

  async function launch(): Promise<HostProcess> {
    host = new HostProcess(desktop, HOOKS_BIN, folders.path);
    await host.window();
    await host.pageReady();
    return host;
  }

  /** Signed in, on the home screen (the first launch signs in through the scripted browser). */
  async function signedIn(h: HostProcess): Promise<void> {
    await waitFor('the sign-in screen or the shell', async () =>
      (await h.evaluate<boolean>(`return !!document.querySelector('.mb-auth-card .velmo-button-primary, .mb-me')`)) ? true : undefined, 30_000);
    await h.evaluate(`
      const b = document.querySelector('.mb-auth-card .velmo-button-primary');
      if (b && b.textContent.trim() === 'Continue with Google') b.click();
      return null;
    `);
    await waitFor('the signed-in shell', async () =>
      (await h.evaluate<string>(PROFILE_LINE)).includes('Desktop Student') ? true : undefined, 60_000);
  }

  const question = async (h: HostProcess) => (await h.request({ op: 'question' })).value as Question | null;

  async function askedOnClose(h: HostProcess): Promise<Question> {
    await h.closeWindow();
    return waitFor('the close question', () => question(h).then((q) => q ?? undefined), 10_000);
  }

  async function answer(h: HostProcess, button: number): Promise<void> {
    const r = await h.request({ op: 'answer', button });
    if (!r.ok) throw new Error(`the answer was refused: ${String(r.value)}`);
  }

  async function exitsCleanly(h: HostProcess, ms = 30_000): Promise<void> {
    expect(await Promise.race([h.exited, sleep(ms).then(() => 'running')])).toBe(0);
    host = undefined;
  }

  beforeAll(async () => {
    desktop = await startDesktop();
    installFakeBrowser(folders.path);
  });
  afterEach(async () => {
    await host?.stop();
    host = undefined;
  });
  afterAll(async () => {
    await desktop?.close();
    folders.remove();
  });

  it('a session of a minute or less closes at once, with no question', async () => {
    const h = await launch();
    await signedIn(h);
    await h.evaluate(startFocus(0));
    expect(await h.evaluate<boolean>(RUNNING)).toBe(true);
    await h.closeWindow();
    await exitsCleanly(h, 15_000);
  }, 120_000);

  it('"Keep studying" leaves the window open and the session running', async () => {
    const h = await launch();
    await signedIn(h);
    await h.evaluate(startFocus(125));
    const q = await askedOnClose(h);
    expect(q.title).toBe(QUESTION_TITLE);
    expect(q.buttons).toEqual(BUTTONS);
    // A real dialog on the desktop, over the window.
    await waitFor('the dialog on screen', () => (visibleWindows(desktop, '--name', QUESTION_TITLE).length > 0 ? true : undefined));
    // The session's clocks keep ticking behind the dialog.
    await settledScreenshot(desktop, 'host-close-question.png', undefined, CLOCKS_TICKING);

    await answer(h, KEEP_STUDYING);
    await waitFor('the dialog to go', async () => ((await question(h)) === null ? true : undefined));
    await sleep(1500);
    expect(h.child.exitCode).toBeNull();
    expect(await h.window()).toBeTruthy();
    expect(await h.evaluate<boolean>(RUNNING)).toBe(true);

    // Asked again on the next close; this time quit without saving.
    expect((await askedOnClose(h)).buttons).toEqual(BUTTONS);
    await answer(h, QUIT_WITHOUT_SAVING);
    await exitsCleanly(h, 15_000);
  }, 150_000);

  it('"Quit without saving" saved nothing', async () => {
    const h = await launch();
    await signedIn(h);
    // Nothing from the earlier sessions reached the cloud: no streak.
    expect(await h.evaluate<string>(PROFILE_LINE)).toContain('🔥 0');
    await h.evaluate(startFocus(125));
    await askedOnClose(h);
    await answer(h, QUIT_WITHOUT_SAVING);
    await exitsCleanly(h, 15_000);
  }, 120_000);

  it('"Save and quit" saves the session in the cloud before the host ends', async () => {
    let h = await launch();
    await signedIn(h);
    expect(await h.evaluate<string>(PROFILE_LINE)).toContain('🔥 0');
    await h.evaluate(startFocus(125));
    await askedOnClose(h);
    await answer(h, SAVE_AND_QUIT);
    await exitsCleanly(h);

    // Started again: the session is in the cloud (the streak counts it).
    h = await launch();
    await signedIn(h);
    await waitFor('the saved session in the profile block', async () =>
      (await h.evaluate<string>(PROFILE_LINE)).includes('🔥 1') ? true : undefined, 30_000);
    await h.closeWindow();
    await exitsCleanly(h, 15_000);
  }, 150_000);

  it('"Save and quit" with the cloud out of reach tells the student, who may stay', async () => {
    const h = await launch();
    await signedIn(h);
    await h.evaluate(startFocus(125));
    // The page's requests to the cloud now fail, as when the network is gone.
    await h.evaluate(`
      const realFetch = window.fetch.bind(window);
      window.fetch = (input, init) => Promise.reject(new TypeError('Failed to fetch'));
      const RealXHR = window.XMLHttpRequest;
      window.XMLHttpRequest = function () { const x = new RealXHR(); x.open = () => { throw new TypeError('Failed to fetch'); }; return x; };
      window.WebSocket = function () { throw new TypeError('Failed to fetch'); };
      void realFetch;
      return null;
    `);
    await askedOnClose(h);
    await answer(h, SAVE_AND_QUIT);
    const told = await waitFor('the failure told', async () => {
      const q = await question(h);
      return q && q.title !== QUESTION_TITLE ? q : undefined;
    }, 40_000);
    expect(told.title).toBe('Your session is not saved yet');
    expect(told.buttons).toEqual(['Stay open', 'Quit anyway']);
    await settledScreenshot(desktop, 'host-close-not-saved.png');
    await answer(h, 0);
    await sleep(1000);
    expect(h.child.exitCode).toBeNull();
    writeFileSync(join(folders.path, 'done'), '');
  }, 150_000);
});
