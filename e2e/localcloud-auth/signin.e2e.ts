// The whole sign-in against localcloud in headless Chromium with the real
// SDK: the account chooser, the code and its PKCE exchange, the Firebase
// credential, token refresh, a server restart and signing out.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import { startLocalcloud, type Localcloud } from '../support/localcloud';
import { DESKTOP_CLIENT } from '../support/oauth';
import { serveSdkPage, type SdkPages } from '../support/sdk-page';
import { attempt, authorizationUrl, connectApp, newPkce } from './flow';

let cloud: Localcloud;
let pages: SdkPages;
let browser: LaunchedBrowser;

beforeAll(async () => {
  pages = await serveSdkPage();
  cloud = await startLocalcloud({ allowOrigins: [pages.server.url] });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await cloud?.stop();
});

/** The page the chooser sends the browser back to; a loopback address, as the host's listener is. */
const redirectUri = () => `${pages.server.url}/index.html`;

describe('sign-in through the account chooser', () => {
  let page: Page;
  let uid: string;

  test('a new student picks "create", is sent back with a code, and the code becomes a Firebase session', async () => {
    page = await browser.context.newPage();
    const pkce = newPkce();
    await page.goto(authorizationUrl(cloud.url, redirectUri(), pkce));
    await expect(page.title()).resolves.toMatch(/Sign in/);
    // Keyboard only: the name field has focus when there is no account yet.
    await page.keyboard.type('Ada Lovelace');
    await page.keyboard.press('Tab');
    await page.keyboard.type('ada@example.com');
    await page.keyboard.press('Enter');
    await page.waitForURL((url) => url.searchParams.has('code'));
    const back = new URL(page.url());
    expect(back.origin + back.pathname).toBe(redirectUri());
    expect(back.searchParams.get('state')).toBe(pkce.state);
    await page.waitForFunction(() => 'fb' in window);
    await connectApp(page, cloud.url);

    const result = await page.evaluate(
      async ({ tokenUrl, code, redirect, verifier, client }) => {
        const w = window as any;
        const form = new URLSearchParams({
          code,
          client_id: client.id,
          client_secret: client.secret,
          redirect_uri: redirect,
          grant_type: 'authorization_code',
          code_verifier: verifier,
        });
        const res = await fetch(tokenUrl, { method: 'POST', body: form });
        const tokens = await res.json();
        const again = await fetch(tokenUrl, { method: 'POST', body: form });
        const cred = await w.A.signInWithCredential(w.au, w.A.GoogleAuthProvider.credential(tokens.id_token, tokens.access_token));
        const claims = await cred.user.getIdTokenResult();
        return {
          tokenKeys: Object.keys(tokens).sort(),
          reuse: { status: again.status, error: (await again.json()).error },
          uid: cred.user.uid as string,
          email: cred.user.email,
          name: cred.user.displayName,
          provider: claims.signInProvider,
          isNew: w.A.getAdditionalUserInfo(cred)?.isNewUser,
        };
      },
      { tokenUrl: `${cloud.url}/token`, code: back.searchParams.get('code')!, redirect: redirectUri(), verifier: pkce.verifier, client: DESKTOP_CLIENT },
    ).catch(async (e) => {
      throw new Error(`${e}\n${cloud.log()}`);
    });
    expect(result.tokenKeys).toEqual(['access_token', 'expires_in', 'id_token', 'scope', 'token_type']);
    expect(result.reuse).toEqual({ status: 400, error: 'invalid_grant' });
    expect(result).toMatchObject({ email: 'ada@example.com', name: 'Ada Lovelace', provider: 'google.com', isNew: true });
    uid = result.uid;
  });

  test('the signed-in student writes her own profile and nobody else\'s', async () => {
    // As at a first sign-in in the app: the username claim and the profile naming it, together.
    const profile = `const b = F.writeBatch(db);
      b.set(F.doc(db, 'usernames', 'ada'), { uid });
      b.set(F.doc(db, 'users', uid), { username: 'ada', displayName: 'Ada' });
      await b.commit();`;
    expect(await attempt(page, profile)).toBe('ok');
    expect(await attempt(page, `await F.setDoc(F.doc(db, 'users', 'someone-else'), { displayName: 'x' });`)).toBe('permission-denied');
  });

  test('a forced token refresh yields a new token that the server accepts', async () => {
    // Tokens carry their issue second: refresh until one from a later second arrives.
    const refreshed = await page.evaluate(async () => {
      const w = window as any;
      const before = await w.au.currentUser.getIdToken();
      let after = before;
      for (let attempt = 0; attempt < 50 && after === before; attempt++) {
        after = await w.au.currentUser.getIdToken(true);
        if (after === before) await new Promise((ok) => setTimeout(ok, 100));
      }
      const claims = JSON.parse(atob(after.split('.')[1].replace(/-/g, '+').replace(/_/g, '/')));
      return { changed: before !== after, userId: claims.user_id, alg: JSON.parse(atob(after.split('.')[0])).alg };
    });
    expect(refreshed).toEqual({ changed: true, userId: uid, alg: 'RS256' });
    expect(await attempt(page, `await F.getDocFromServer(F.doc(db, 'users', uid));`)).toBe('ok');
  });

  test('after a restart of localcloud and a reload the student is still signed in', async () => {
    await cloud.restart();
    await page.reload();
    await page.waitForFunction(() => 'fb' in window);
    await connectApp(page, cloud.url);
    const still = await page.evaluate(async () => {
      const w = window as any;
      await w.au.authStateReady();
      return w.au.currentUser?.uid ?? null;
    });
    expect(still).toBe(uid);
    const name = await page.evaluate(async () => {
      const w = window as any;
      const snap = await w.F.getDocFromServer(w.F.doc(w.db, 'users', w.au.currentUser.uid));
      return snap.data()?.displayName;
    });
    expect(name).toBe('Ada');
  });

  test('after signing out the same write is refused', async () => {
    const after = await page.evaluate(async () => {
      const w = window as any;
      await w.A.signOut(w.au);
      return w.au.currentUser;
    });
    expect(after).toBeNull();
    // The very write she could make while signed in.
    expect(await attempt(page, `await F.setDoc(F.doc(db, 'users', '${uid}'), { username: 'ada', displayName: 'Eve' });`)).toBe('permission-denied');
  });
});

test('the chooser offers the existing account next time, and Cancel returns access_denied', async () => {
  const page = await browser.context.newPage();
  const pkce = newPkce();
  await page.goto(authorizationUrl(cloud.url, redirectUri(), pkce));
  await expect(page.getByRole('button', { name: /ada@example\.com/ }).isVisible()).resolves.toBe(true);
  await page.getByRole('button', { name: 'Cancel' }).click();
  await page.waitForURL((url) => url.searchParams.has('error'));
  const back = new URL(page.url());
  expect(back.searchParams.get('error')).toBe('access_denied');
  expect(back.searchParams.get('state')).toBe(pkce.state);
  expect(back.searchParams.has('code')).toBe(false);
  await page.close();
});
