import type { Page } from 'playwright-core';
import type { GoogleTokens } from './oauth';

/**
 * Turns a page with the SDK test page loaded into one signed-in device: its
 * own named Firebase app on the local cloud, with `window.db`, `window.au` and
 * `window.uid` set for the test's page.evaluate calls.
 */
export async function signInSdkDevice(page: Page, cloudUrl: string, tokens: GoogleTokens, appName: string): Promise<string> {
  return page.evaluate(
    async ({ url, idToken, accessToken, name }) => {
      const w = window as any;
      const { app, auth, firestore } = w.fb;
      const a = app.initializeApp({ apiKey: 'localcloud-web-key', projectId: 'demo-mossbright' }, name);
      const au = auth.initializeAuth(a, { persistence: auth.inMemoryPersistence });
      auth.connectAuthEmulator(au, url, { disableWarnings: true });
      const db = firestore.getFirestore(a);
      const { hostname, port } = new URL(url);
      firestore.connectFirestoreEmulator(db, hostname, Number(port));
      const cred = await auth.signInWithCredential(au, auth.GoogleAuthProvider.credential(idToken, accessToken));
      Object.assign(w, { db, au, uid: cred.user.uid });
      return cred.user.uid as string;
    },
    { url: cloudUrl, idToken: tokens.id_token, accessToken: tokens.access_token, name: appName },
  );
}
