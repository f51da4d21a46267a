// What the sign-in tests share: an SDK app on a page signed in (or not)
// against a local cloud, and the browser side of the OAuth flow.
import { createHash, randomBytes } from 'node:crypto';
import type { Page } from 'playwright-core';
import { DESKTOP_CLIENT } from '../support/oauth';

export const PROJECT = 'demo-mossbright';

const b64url = (b: Buffer) => b.toString('base64url');

export interface Pkce {
  verifier: string;
  challenge: string;
  state: string;
}

export function newPkce(): Pkce {
  const verifier = b64url(randomBytes(48));
  return { verifier, challenge: b64url(createHash('sha256').update(verifier).digest()), state: b64url(randomBytes(16)) };
}

/** The authorization URL the host opens, with the desktop client and a loopback redirect. */
export function authorizationUrl(cloudUrl: string, redirectUri: string, pkce: Pkce): string {
  const query = new URLSearchParams({
    client_id: DESKTOP_CLIENT.id,
    redirect_uri: redirectUri,
    response_type: 'code',
    scope: 'openid email profile',
    code_challenge: pkce.challenge,
    code_challenge_method: 'S256',
    state: pkce.state,
    prompt: 'select_account',
  });
  return `${cloudUrl}/o/oauth2/v2/auth?${query}`;
}

/**
 * Sets up a Firebase app named `name` on the page, connected to the local
 * cloud, with persistence in IndexedDB (so it survives reloads). Leaves
 * `window.au` (Auth), `window.db` (Firestore), `window.F` (Firestore API) and
 * `window.A` (Auth API).
 */
export async function connectApp(page: Page, cloudUrl: string, name = 'main'): Promise<void> {
  await page.evaluate(
    async ({ url, name, project }) => {
      const w = window as any;
      const { app, auth, firestore } = w.fb;
      const a = app.initializeApp({ apiKey: 'localcloud-web-key', projectId: project, appId: 'localcloud' }, name);
      const au = auth.initializeAuth(a, { persistence: auth.indexedDBLocalPersistence });
      auth.connectAuthEmulator(au, url, { disableWarnings: true });
      const db = firestore.getFirestore(a);
      const { hostname, port } = new URL(url);
      firestore.connectFirestoreEmulator(db, hostname, Number(port));
      Object.assign(w, { au, db, F: firestore, A: auth });
    },
    { url: cloudUrl, name, project: PROJECT },
  );
}

/** Signs the page's app in with Google-style tokens. */
export async function signIn(page: Page, tokens: { id_token: string; access_token: string | null }): Promise<string> {
  return page.evaluate(async ({ idToken, accessToken }) => {
    const w = window as any;
    const cred = await w.A.signInWithCredential(w.au, w.A.GoogleAuthProvider.credential(idToken, accessToken));
    return cred.user.uid as string;
  }, { idToken: tokens.id_token, accessToken: tokens.access_token });
}

/**
 * Runs a Firestore operation on the page and reports "ok" or the error code,
 * e.g. "permission-denied". `op` is the body of an async function of (F, db, uid).
 */
export async function attempt(page: Page, op: string): Promise<string> {
  return page.evaluate(async (source) => {
    const w = window as any;
    const run = new Function('F', 'db', 'uid', `return (async () => { ${source} })();`);
    try {
      await run(w.F, w.db, w.au?.currentUser?.uid ?? null);
      return 'ok';
    } catch (error: any) {
      return String(error?.code ?? error?.message ?? error);
    }
  }, op);
}
