import { useEffect, useState } from 'react';
import { googleRedirectTokens, signOutOfFirebase, startGoogleRedirect } from '../cloud/auth';
import { cloudSettings } from '../cloud/config';
import { finishLocalSignIn, returningLocalSignIn, startLocalSignIn } from '../cloud/localOAuth';

/** The hand-over link of the app's own URL scheme. */
export function bridgeLink(idToken: string, accessToken: string | null): string {
  let link = `mossbright://auth?idToken=${encodeURIComponent(idToken)}`;
  if (accessToken) link += `&accessToken=${encodeURIComponent(accessToken)}`;
  return link;
}

/** Google tokens of this browser's sign-in, or null after starting the redirect. */
async function bridgeTokens(): Promise<{ idToken: string | null; accessToken: string | null } | null> {
  if (cloudSettings.localCloud) {
    if (returningLocalSignIn() !== 'bridge') {
      await startLocalSignIn('bridge');
      return null;
    }
    const tokens = await finishLocalSignIn();
    return { idToken: tokens.id_token, accessToken: tokens.access_token };
  }
  const result = await googleRedirectTokens();
  if (!result) {
    await startGoogleRedirect();
    return null;
  }
  return result;
}

/** Signs in with a redirect in an ordinary browser and hands the tokens on through a link. */
export function AuthBridgePage() {
  const [link, setLink] = useState('');
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    (async () => {
      const tokens = await bridgeTokens();
      if (!tokens) return;
      if (!tokens.idToken) throw new Error('Google did not return a token.');
      const made = bridgeLink(tokens.idToken, tokens.accessToken);
      if (live) setLink(made);
      await signOutOfFirebase();
      location.assign(made);
    })().catch((e: unknown) => {
      const message = e instanceof Error && e.message ? e.message : 'Sign-in failed.';
      if (live) setError(message);
    });
    return () => {
      live = false;
    };
  }, []);

  return (
    <div className="mb-auth">
      <div className="mb-panel mb-auth-card">
        <h1 className="mb-title">Mossbright</h1>
        {error ? (
          <div className="mb-error" role="alert">
            {error}
          </div>
        ) : link ? (
          <>
            <p>Signed in. Return to the app.</p>
            <a className="velmo-button velmo-button-primary velmo-button-lg velmo-button-block" href={link}>
              Open Mossbright
            </a>
          </>
        ) : (
          <p className="velmo-muted">Redirecting to Google…</p>
        )}
      </div>
    </div>
  );
}
