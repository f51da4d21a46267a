#!/usr/bin/env node
// The "default browser" of the desktop tests: the host opens the consent page
// with it. It does what a student does on the local cloud's account chooser
// (pick the test account, or create it the first time) and follows the
// redirect back to the host's loopback listener.
//   fake-browser.mjs <url>
// MB_FAKE_BROWSER_LOG, when set, gets one line per visited URL.
// MB_FAKE_BROWSER_ACTION names a file; when it holds "cancel" the student
// presses Cancel on the chooser instead; "slow-cancel:<ms>" does so after
// waiting that long; "slow:<ms>" waits that long and then signs in as usual;
// "ignore" opens nothing (the student closed the tab).
import { appendFileSync, existsSync, readFileSync } from 'node:fs';

const NAME = 'Desktop Student';
const EMAIL = 'desktop.student@example.com';

const url = process.argv[2];
const log = (line) => {
  if (process.env.MB_FAKE_BROWSER_LOG) appendFileSync(process.env.MB_FAKE_BROWSER_LOG, `${line}\n`);
};

async function main() {
  log(`open ${url}`);
  const actionFile = process.env.MB_FAKE_BROWSER_ACTION;
  const action = actionFile && existsSync(actionFile) ? readFileSync(actionFile, 'utf8').trim() : '';
  if (action) log(`action ${action}`);
  if (action === 'ignore') return;
  const page = await fetch(url);
  const html = await page.text();
  const request = /name="request" value="([^"]+)"/.exec(html)?.[1];
  if (!request) throw new Error(`no chooser at ${url}: ${page.status}`);
  const existing = new RegExp(`name="account" value="([^"]+)"[^]*?${EMAIL.replace(/\./g, '\\.')}`).exec(html)?.[1];
  const cancel = action === 'cancel' || action.startsWith('slow-cancel:');
  const wait = /^slow(?:-cancel)?:(\d+)$/.exec(action)?.[1];
  if (wait) await new Promise((r) => setTimeout(r, Number(wait)));
  const form = cancel
    ? { request, action: 'cancel' }
    : existing
      ? { request, action: 'choose', account: existing }
      : { request, action: 'create', name: NAME, email: EMAIL };
  const origin = new URL(url).origin;
  const answer = await fetch(`${origin}/o/oauth2/v2/auth`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(form),
    redirect: 'manual',
  });
  const location = answer.headers.get('location');
  if (!location) throw new Error(`the chooser did not redirect (${answer.status})`);
  log(`redirect ${location.replace(/code=[^&]+/, 'code=…')}`);
  const back = await fetch(new URL(location, origin));
  const text = await back.text();
  log(`loopback ${back.status} ${text.includes('Signed in') ? 'signed-in page' : text.includes('cancelled') ? 'cancelled page' : 'other page'}`);
}

main().catch((e) => {
  log(`error ${e instanceof Error ? e.message : String(e)}`);
  process.exit(1);
});
