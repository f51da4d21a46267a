import { useState, type ReactNode } from 'react';
import { hostCloudError } from '../cloud/cloudAddress';
import { firebaseConfigured } from '../cloud/config';
import { useProfile, useProfileStore } from '../cloud/ProfileContext';
import { signOutAfterPendingWrites } from '../cloud/signOut';
import { SignInScreen } from './SignInScreen';

function NotConfigured() {
  return (
    <div className="mb-auth">
      <div className="mb-panel mb-auth-card">
        <h1 className="mb-title">Mossbright</h1>
        <p>Firebase isn't configured yet.</p>
        <p className="velmo-muted">
          Copy <code>.env.local.example</code> to <code>.env.local</code>, fill in your Firebase web app keys, then
          restart.
        </p>
      </div>
    </div>
  );
}

/** The desktop app without its local cloud: say why; the host opens the app again once the cloud starts. */
export function CloudUnavailable({ reason }: { reason: string }) {
  return (
    <div className="mb-auth">
      <div className="mb-panel mb-auth-card">
        <h1 className="mb-title">Mossbright</h1>
        <p>Your study data could not be opened: the local cloud did not start.</p>
        <p className="mb-error" role="alert">
          {reason}
        </p>
        <p className="velmo-muted" role="status">
          Trying again… Mossbright opens by itself as soon as it starts.
        </p>
      </div>
    </div>
  );
}

export function Loading() {
  return (
    <div className="mb-auth">
      <div className="mb-loading">Loading…</div>
    </div>
  );
}

/** Signed in, but the profile could not be made or read: say why and offer another go. */
export function ProfileFailed({ reason }: { reason: string }) {
  const store = useProfileStore();
  const [leaving, setLeaving] = useState(false);
  return (
    <div className="mb-auth">
      <div className="mb-panel mb-auth-card">
        <h1 className="mb-title">Mossbright</h1>
        <p>Could not set up your profile.</p>
        <p className="mb-error" role="alert">
          {reason}
        </p>
        <div className="mb-controls">
          <button type="button" className="velmo-button velmo-button-primary" onClick={() => store.retry()}>
            Try again
          </button>
          <button
            type="button"
            className="velmo-button"
            disabled={leaving}
            onClick={() => {
              setLeaving(true);
              signOutAfterPendingWrites()
                .catch(() => undefined)
                .finally(() => setLeaving(false));
            }}
          >
            Sign out
          </button>
        </div>
      </div>
    </div>
  );
}

/** What the window shows before the student is in: first match wins. */
export function Gates({ children }: { children: ReactNode }) {
  const { user, profile, loading, failure } = useProfile();
  if (!firebaseConfigured) return <NotConfigured />;
  const cloudError = hostCloudError();
  if (cloudError !== null) return <CloudUnavailable reason={cloudError} />;
  if (user && !profile && failure !== null) return <ProfileFailed reason={failure} />;
  if (loading) return <Loading />;
  if (!user || !profile) return <SignInScreen />;
  return <>{children}</>;
}
