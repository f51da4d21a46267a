import { useEffect, useId, useRef, useState } from 'react';
import { signInWithGoogleTokens } from '../cloud/auth';
import { finishLocalSignIn, returningLocalSignIn } from '../cloud/localOAuth';
import { PixelAvatar } from '../pixel/avatar';
import { KitCopyButton } from '../pixel/kit';
import { isInsideHost } from './host';
import {
  signInErrorText,
  signInWithGoogle,
  watchManualSignInAddress,
  type ManualSignInAddress,
} from './signIn';

/**
 * The consent page's address, offered from the start of a desktop sign-in
 * with a Copy button: a browser may start and close at once, unseen, and the
 * student can still finish in any browser.
 */
function ManualAddress({ address }: { address: ManualSignInAddress }) {
  const fieldId = useId();
  return (
    <div className="mb-signin-manual" role="status" style={{ marginTop: 12, textAlign: 'left' }}>
      {!address.browserOpened && (
        <p className="mb-signin-manual-note velmo-small" style={{ margin: '0 0 8px' }}>
          Mossbright could not open your browser. Copy this address and open it in your browser to sign in.
        </p>
      )}
      <label className="velmo-small" htmlFor={fieldId}>
        {address.browserOpened ? 'No browser window? Open this address in your browser:' : 'Sign-in address'}
      </label>
      <div className="velmo-input-group" style={{ marginTop: 6 }}>
        <input
          id={fieldId}
          className="velmo-input"
          readOnly
          value={address.url}
          spellCheck={false}
          onFocus={(e) => e.currentTarget.select()}
        />
        <KitCopyButton text={address.url} />
      </div>
    </div>
  );
}

/** Shown in place of every page while nobody is signed in or the profile is not there yet. */
export function SignInScreen() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [manual, setManual] = useState<ManualSignInAddress | null>(null);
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

  // While the host waits for the browser, show the sign-in address from the
  // start, so the student can open it by hand whatever the browser did.
  useEffect(() => {
    setManual(null);
    if (!busy || !isInsideHost()) return undefined;
    return watchManualSignInAddress(setManual);
  }, [busy]);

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
        {busy && manual && <ManualAddress address={manual} />}
        {error && (
          <div className="mb-error" role="alert" style={{ marginTop: 12 }}>
            {error}
          </div>
        )}
      </div>
    </div>
  );
}
