import { useEffect, useState } from 'react';
import { googleRedirectTokens, signOutOfFirebase, startGoogleRedirect } from '../cloud/auth';
import { cloudSettings } from '../cloud/config';
import { finishLocalSignIn, returningLocalSignIn, startLocalSignIn } from '../cloud/localOAuth';
import { useProfile } from '../cloud/ProfileContext';

/** The hand-over link of the app's own URL scheme. */
export function bridgeLink(idToken: string, accessToken: string | null): string {
  let link = `mossbright://auth?idToken=${encodeURIComponent(idToken)}`;
  if (accessToken) link += `&accessToken=${encodeURIComponent(accessToken)}`;
  return link;
}

interface BridgeTokens {
  idToken: string | null;
  accessToken: string | null;
  /** The sign-in replaced this browser's session, so the page ends it again after the hand-over. */
  signOutAfter: boolean;
}

/**
 * Google tokens of a sign-in this page started and is now returning from;
 * 'app' when there is none and a student is signed in here (the page is then
 * only a detour: signing in again would replace the student's session);
 * null after starting the sign-in.
 */
async function bridgeTokens(signedIn: boolean): Promise<BridgeTokens | 'app' | null> {
  if (cloudSettings.localCloud) {
    if (returningLocalSignIn() === 'bridge') {
      const tokens = await finishLocalSignIn();
      return { idToken: tokens.id_token, accessToken: tokens.access_token, signOutAfter: false };
    }
    if (signedIn) return 'app';
    await startLocalSignIn('bridge');
    return null;
  }
  const result = await googleRedirectTokens();
  if (result) return { ...result, signOutAfter: true };
  if (signedIn) return 'app';
  await startGoogleRedirect();
  return null;
}

function goToApp(): void {
  history.replaceState(null, '', '/');
  dispatchEvent(new PopStateEvent('popstate'));
}

/** Signs in with a redirect in an ordinary browser and hands the tokens on through a link. */
export function AuthBridgePage() {
  const { user } = useProfile();
  const signedIn = user !== null;
  const [link, setLink] = useState('');
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    (async () => {
      const tokens = await bridgeTokens(signedIn);
      if (tokens === 'app') {
        if (live) goToApp();
        return;
      }
      if (!tokens) return;
      if (!tokens.idToken) throw new Error('Google did not return a token.');
      const made = bridgeLink(tokens.idToken, tokens.accessToken);
      if (live) setLink(made);
      if (tokens.signOutAfter) await signOutOfFirebase();
      location.assign(made);
    })().catch((e: unknown) => {
      const message = e instanceof Error && e.message ? e.message : 'Sign-in failed.';
      if (live) setError(message);
    });
    return () => {
      live = false;
    };
    // Runs once per visit: the sign-in state at arrival decides the way.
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
