import type { ReactNode } from 'react';
import { firebaseConfigured } from '../cloud/config';
import { useProfile } from '../cloud/ProfileContext';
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

export function Loading() {
  return (
    <div className="mb-auth">
      <div className="mb-loading">Loading…</div>
    </div>
  );
}

/** What the window shows before the student is in: first match wins. */
export function Gates({ children }: { children: ReactNode }) {
  const { user, profile, loading } = useProfile();
  if (!firebaseConfigured) return <NotConfigured />;
  if (loading) return <Loading />;
  if (!user || !profile) return <SignInScreen />;
  return <>{children}</>;
}
