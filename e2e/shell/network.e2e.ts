// With the bundled local cloud nothing leaves the machine: a student signs
// in, saves a session, opens every screen, and the page loses its cloud and
// gets it back, while every request of the browser is watched. One that goes
// to an address outside the loopback range fails the test.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page, Request } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { newAccount, startApp } from '../support/app';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import type { Localcloud } from '../support/localcloud';
import { signInThroughChooser, waitForShell } from '../support/signin';

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);
const NETWORK_SCHEMES = new Set(['http:', 'https:', 'ws:', 'wss:', 'ftp:']);

/** True for a URL that names a server other than this machine. */
function leavesMachine(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (!NETWORK_SCHEMES.has(parsed.protocol)) return false;
  const host = parsed.hostname;
  return !(LOOPBACK_HOSTS.has(host) || /^127\.\d+\.\d+\.\d+$/.test(host) || host.endsWith('.localhost'));
}

let dataDir: string;
let cloud: Localcloud;
let browser: LaunchedBrowser;
let page: Page;
/** Messages of the page's security policy about something on the machine. */
const refusedAtHome: string[] = [];
/** How Chromium ends a request that the page's security policy refused before sending it. */
const BLOCKED_BY_POLICY = new Set(['csp', 'net::ERR_BLOCKED_BY_CSP']);
/** Every request (and web socket) to another machine, with how it ended so far. */
const outside = new Map<Request | string, string>();
/** Requests to the local cloud that failed, as a sign that the page saw it go. */
let failedToCloud = 0;
/**
 * Failed openings of a new cloud channel (the first request of one, marked
 * CVER and without a session id). A new channel is opened only after the
 * last one gave up with an error, which is when the cloud library tests the
 * network.
 */
let failedChannelOpenings = 0;

/**
 * The requests to other machines that were sent or may still be: everything
 * but those the page's security policy stopped inside the engine (the engine
 * still reports those as requests, failed before they were sent).
 */
function leftTheMachine(): string[] {
  return [...outside]
    .filter(([, end]) => !BLOCKED_BY_POLICY.has(end))
    .map(([r, end]) => `${typeof r === 'string' ? r : `${r.resourceType()} ${r.url()}`} (${end})`);
}

function watch(context: BrowserContext): void {
  context.on('request', (r: Request) => {
    if (leavesMachine(r.url())) outside.set(r, 'pending');
  });
  context.on('requestfinished', (r: Request) => {
    if (outside.has(r)) outside.set(r, 'answered');
  });
  context.on('requestfailed', (r: Request) => {
    if (outside.has(r)) {
      outside.set(r, r.failure()?.errorText ?? 'failed');
      return;
    }
    failedToCloud += 1;
    if (/\/channel\?/.test(r.url()) && /[?&]CVER=/.test(r.url()) && !/[?&]SID=/.test(r.url())) failedChannelOpenings += 1;
  });
  const sockets = (p: Page) => {
    p.on('websocket', (ws) => {
      if (leavesMachine(ws.url())) outside.set(`websocket ${ws.url()}`, 'opened');
    });
    // The policy must refuse only what leaves: a refused script, style or
    // request of the app itself would break a screen.
    p.on('console', (m) => {
      if (/Content Security Policy/i.test(m.text()) && !/https?:\/\/(?!127\.0\.0\.1|localhost)/.test(m.text())) {
        refusedAtHome.push(m.text());
      }
    });
  };
  context.pages().forEach(sockets);
  context.on('page', sockets);
}

/** Waits until every request to another machine has ended, then says which left. */
async function expectNothingLeft(): Promise<void> {
  await expect.poll(() => [...outside.values()].filter((end) => end === 'pending'), { timeout: 15_000 }).toEqual([]);
  expect(leftTheMachine()).toEqual([]);
  expect(refusedAtHome).toEqual([]);
}

beforeAll(async () => {
  // A data folder of our own: the cloud comes back with the student's account.
  dataDir = mkdtempSync(join(tmpdir(), 'mb-offline-'));
  cloud = await startApp({ dataDir });
  browser = await launchBrowser();
  watch(browser.context);
  page = await browser.context.newPage();
  await page.clock.install();
  await page.goto(`${cloud.url}/`);
  await signInThroughChooser(page, newAccount('Offline Student'));
  await waitForShell(page);
});

afterAll(async () => {
  await browser?.close();
  await cloud?.stop();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

async function joinCafe(p: Page): Promise<void> {
  await p
    .locator('.mb-room-card', { has: p.getByRole('heading', { name: 'Café', exact: true }) })
    .getByRole('button', { name: 'Join room' })
    .click();
  await p.getByRole('log', { name: 'Messages' }).waitFor();
}

const nav = (name: string) => page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name, exact: true });

test('signing in and saving a session stay on the machine', async () => {
  await page.locator('.mb-chips button', { hasText: '15m' }).click();
  await page.getByRole('button', { name: 'Start' }).click();
  await page.getByRole('button', { name: 'Pause' }).waitFor();
  await page.clock.fastForward('15:00');
  await expect.poll(() => page.locator('.mb-widgets').innerText(), { timeout: 20_000 }).toMatch(/TOTAL\s+15m/i);
  await expectNothingLeft();
});

test('every screen stays on the machine', async () => {
  for (const name of ['Study rooms', 'Challenges', 'Friends', 'Planner', 'Stats', 'Scenes', 'Settings', 'Timer']) {
    await nav(name).click();
    await expect.poll(() => nav(name).getAttribute('aria-current')).toBe('page');
    await page.locator('.mb-main h1').first().waitFor();
  }
  await expectNothingLeft();
});

test('losing the cloud and getting it back stays on the machine', async () => {
  // In a room, so a live chat listener is open while the cloud goes away.
  await nav('Study rooms').click();
  await joinCafe(page);

  const failedBefore = failedToCloud;
  const openingsBefore = failedChannelOpenings;
  await cloud.kill9();
  // The page notices: its open requests to the cloud fail.
  await expect.poll(() => failedToCloud, { timeout: 30_000 }).toBeGreaterThan(failedBefore);
  // A message written while the cloud is away is not left to land later:
  // the page says it was not sent and keeps it in the box...
  const box = page.getByRole('textbox', { name: 'Message' });
  await box.fill('written offline');
  await page.keyboard.press('Enter');
  await page.getByRole('alert').filter({ hasText: 'Could not send the message.' }).waitFor({ timeout: 60_000 });
  expect(await box.inputValue()).toBe('written offline');
  // ...and the library gives its channel up and tries a new one: the moment
  // it checks the network.
  await expect.poll(() => failedChannelOpenings, { timeout: 60_000, interval: 250 }).toBeGreaterThan(openingsBefore);

  await cloud.restart();
  // Back online, seen from a second tab of the same student: the message is
  // sent again (Enter while it is still in the box) and reaches the server,
  // and one sent from the second tab arrives through the first tab's listener.
  const other = await browser.context.newPage();
  await other.goto(`${cloud.url}/rooms/`);
  await waitForShell(other);
  await joinCafe(other);
  await expect
    .poll(
      async () => {
        if ((await box.inputValue()) === 'written offline') {
          await box.focus();
          await page.keyboard.press('Enter');
        }
        return other.locator('.mb-msg-body').allInnerTexts();
      },
      { timeout: 60_000, interval: 2000 },
    )
    .toContain('Offline Student written offline');
  await other.getByRole('textbox', { name: 'Message' }).fill('back online');
  await other.keyboard.press('Enter');
  await expect
    .poll(() => page.locator('.mb-msg-body').allInnerTexts(), { timeout: 60_000, interval: 500 })
    .toContain('Offline Student back online');
  await expectNothingLeft();
});
