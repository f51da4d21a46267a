import { useEffect, useRef, useState } from 'react';
import { signInWithGoogleTokens } from '../cloud/auth';
import { finishLocalSignIn, returningLocalSignIn } from '../cloud/localOAuth';
import { PixelAvatar } from '../pixel/avatar';
import { signInErrorText, signInWithGoogle } from './signIn';

/** Shown in place of every page while nobody is signed in or the profile is not there yet. */
export function SignInScreen() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Attempts are not serialised: each one settles on its own and updates the screen.
  function attempt(run: () => Promise<void>) {
    setError('');
    setBusy(true);
    run().then(
      () => undefined,
      (failure: unknown) => {
        if (!mounted.current) return;
        setError(signInErrorText(failure));
        setBusy(false);
      },
    );
  }

  // Coming back from the local cloud's account chooser: finish that sign-in here.
  useEffect(() => {
    if (returningLocalSignIn() === 'signin') {
      attempt(async () => {
        await signInWithGoogleTokens(await finishLocalSignIn());
        history.replaceState(null, '', '/');
        dispatchEvent(new PopStateEvent('popstate'));
      });
    }
  }, []);

  return (
    <div className="mb-auth">
      <div className="mb-panel mb-auth-card">
        <div className="mb-auth-hero">
          <PixelAvatar seed="mossbright" level={80} size={96} />
        </div>
        <div className="velmo-eyebrow">Welcome</div>
        <h1 className="mb-title">Mossbright</h1>
        <p className="velmo-lead">Study with friends. Race them. Keep the streak.</p>
        <button
          type="button"
          className="velmo-button velmo-button-primary velmo-button-lg velmo-button-block"
          style={{ marginTop: 18 }}
          disabled={busy}
          onClick={() => attempt(signInWithGoogle)}
        >
          {busy ? 'Waiting for your browser…' : 'Continue with Google'}
        </button>
        {busy && (
          <p className="velmo-small velmo-muted" style={{ marginTop: 12 }}>
            Finish signing in in your browser, then come back here.{' '}
            <button type="button" className="velmo-button velmo-button-link" onClick={() => setBusy(false)}>
              Cancel
            </button>
          </p>
        )}
        {error && (
          <div className="mb-error" role="alert" style={{ marginTop: 12 }}>
            {error}
          </div>
        )}
      </div>
    </div>
  );
}
