// A page on another loopback origin, in real Chromium, against localcloud run
// as the desktop app runs it (the app's rules, no test flags): it cannot read
// the account chooser, complete a sign-in, read a student's documents, reset
// the data, or stop the server with a form POST.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import { startLocalcloud, type Localcloud } from '../support/localcloud';
import { DESKTOP_CLIENT, googleTokensFor } from '../support/oauth';
import { serveStatic, type StaticServer } from '../support/static-server';

const PROJECT = 'demo-mossbright';
const DOCS = `projects/${PROJECT}/databases/(default)/documents`;

let cloud: Localcloud;
let evil: StaticServer;
let evilDir: string;
let browser: LaunchedBrowser;
let page: Page;
let victim: { idToken: string; uid: string };

async function victimReadsOwnTask(): Promise<number> {
  const res = await fetch(`${cloud.url}/v1/${DOCS}:batchGet`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${victim.idToken}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ documents: [`${DOCS}/users/${victim.uid}/tasks/t1`] }),
  });
  const rows = (await res.json()) as Array<{ found?: unknown }>;
  return rows.filter((r) => r.found).length;
}

/** Runs `source` (an async function body) in the outside page; returns what it returns, or the error text. */
async function inPage(source: string): Promise<unknown> {
  return page.evaluate(
    async ({ source, cloudUrl }) => {
      const run = new Function('cloud', `return (async () => { ${source} })();`);
      try {
        return await run(cloudUrl);
      } catch (error) {
        return `error: ${String(error)}`;
      }
    },
    { source, cloudUrl: cloud.url },
  );
}

beforeAll(async () => {
  cloud = await startLocalcloud({ memory: true, allowOrigins: [] });
  const google = await googleTokensFor(cloud.url, { name: 'Vic Tim', email: 'victim@example.com' });
  const signIn = await fetch(`${cloud.url}/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=k`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ postBody: `id_token=${google.id_token}&providerId=google.com`, requestUri: 'http://localhost', returnSecureToken: true }),
  });
  const body = (await signIn.json()) as { idToken: string; localId: string };
  victim = { idToken: body.idToken, uid: body.localId };
  const write = await fetch(`${cloud.url}/v1/${DOCS}:commit`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${victim.idToken}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      writes: [{ update: { name: `${DOCS}/users/${victim.uid}/tasks/t1`, fields: { title: { stringValue: 'private plan' } } } }],
    }),
  });
  expect(write.status).toBe(200);

  evilDir = mkdtempSync(join(tmpdir(), 'mb-outside-page-'));
  writeFileSync(join(evilDir, 'index.html'), '<!doctype html><title>outside</title><p>outside page</p>');
  evil = await serveStatic(evilDir);
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(`${evil.url}/index.html`);
});

afterAll(async () => {
  await browser?.close();
  await evil?.close();
  if (evilDir) rmSync(evilDir, { recursive: true, force: true });
  await cloud?.stop();
});

describe('a page on another loopback origin', () => {
  test('cannot read the account chooser', async () => {
    const read = await inPage(`
      const q = new URLSearchParams({ client_id: '${DESKTOP_CLIENT.id}', redirect_uri: 'http://127.0.0.1:9/',
        response_type: 'code', code_challenge: 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM', code_challenge_method: 'S256' });
      const res = await fetch(cloud + '/o/oauth2/v2/auth?' + q, { credentials: 'include' });
      return await res.text();`);
    expect(String(read)).toMatch(/^error: TypeError/);
    // Framing it is refused too.
    const framed = await inPage(`
      const f = document.createElement('iframe');
      f.src = cloud + '/o/oauth2/v2/auth?client_id=x';
      document.body.append(f);
      await new Promise((ok) => f.addEventListener('load', ok));
      try { return f.contentDocument ? f.contentDocument.body.innerText : 'unreadable'; } catch { return 'unreadable'; }`);
    expect(framed).toBe('unreadable');
  });

  test('cannot complete a sign-in, even holding a valid chooser request', async () => {
    // The outside page somehow knows a live request id; its form POST is still refused.
    const chooser = await fetch(`${cloud.url}/o/oauth2/v2/auth?${new URLSearchParams({
      client_id: DESKTOP_CLIENT.id, redirect_uri: 'http://127.0.0.1:9/', response_type: 'code',
      code_challenge: 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM', code_challenge_method: 'S256', state: 's',
    })}`);
    const request = /name="request" value="([^"]+)"/.exec(await chooser.text())![1];
    await page.evaluate(
      ({ action, request }) => {
        const form = document.createElement('form');
        form.method = 'POST';
        form.action = action;
        for (const [name, value] of Object.entries({ request, action: 'create', name: 'Mallory', email: 'm@example.com' })) {
          const input = document.createElement('input');
          input.name = name;
          input.value = value;
          form.append(input);
        }
        document.body.append(form);
        form.submit();
      },
      { action: `${cloud.url}/o/oauth2/v2/auth`, request },
    );
    await page.waitForURL((url) => url.origin === cloud.url);
    expect(page.url()).not.toContain('code=');
    await expect(page.locator('body').innerText()).resolves.toMatch(/refused|not allowed/i);
    await page.goto(`${evil.url}/index.html`);
  });

  test('cannot read documents or reset the data', async () => {
    const read = await inPage(`
      const res = await fetch(cloud + '/v1/${DOCS}:batchGet', { method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ documents: ['${DOCS}/users/${victim.uid}/tasks/t1'] }) });
      return await res.text();`);
    expect(String(read)).toMatch(/^error: TypeError/);
    const reset = await inPage(`
      const res = await fetch(cloud + '/emulator/v1/projects/${PROJECT}/databases/(default)/documents', { method: 'DELETE' });
      return res.status;`);
    expect(String(reset)).toMatch(/^error: TypeError/);
    const blind = await inPage(`
      // Browsers send only simple methods without a preflight; try that too.
      await fetch(cloud + '/emulator/v1/projects/${PROJECT}/databases/(default)/documents', { method: 'POST', mode: 'no-cors' });
      return 'sent';`);
    expect(blind).toBe('sent');
    expect(await victimReadsOwnTask()).toBe(1);
  });

  test('cannot stop the server with form POSTs of hostile queries', async () => {
    const sent = await inPage(`
      const bodies = [
        '{"structuredQuery":{"from":[{"collectionId":"c"}],"where":{"fieldFilter":{"field":{"fieldPath":"a"},"op":5}}}}',
        '{"structuredQuery":{"from":[{"collectionId":"c","allDescendants":"yes"}]}}',
        '{"structuredQuery":{"from":[{"collectionId":"c"}],"orderBy":[{"field":{"fieldPath":"a"},"direction":1}]}}',
      ];
      for (const body of bodies) {
        await fetch(cloud + '/v1/${DOCS}:runQuery', { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' }, body });
      }
      return bodies.length;`);
    expect(sent).toBe(3);
    expect(await victimReadsOwnTask()).toBe(1);
    expect(cloud.log()).not.toMatch(/fatal/);
  });
});
