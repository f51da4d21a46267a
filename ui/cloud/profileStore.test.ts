import { describe, expect, it } from 'vitest';
import { ProfileStore, type ProfileBackend } from './profileStore';
import type { AccountUser, UserProfile } from './types';

function fakeBackend(configured = true) {
  let report: ((u: AccountUser | null) => void) | null = null;
  const watchers = new Map<string, { onProfile: (p: UserProfile | null) => void; onError: (e: unknown) => void; open: boolean }>();
  const ensured: string[] = [];
  const logged: string[] = [];
  let ensureResult: Promise<unknown> = Promise.resolve();
  const backend: ProfileBackend = {
    configured,
    onAuthState: (r) => {
      report = r;
      return () => (report = null);
    },
    ensureProfile: (u) => {
      ensured.push(u.uid);
      return ensureResult;
    },
    watchProfile: (uid, onProfile, onError) => {
      const w = { onProfile, onError, open: true };
      watchers.set(uid, w);
      return () => (w.open = false);
    },
    logFailure: (message) => logged.push(message),
  };
  return {
    backend,
    ensured,
    logged,
    watchers,
    report: (u: AccountUser | null) => report?.(u),
    failEnsure: () => (ensureResult = Promise.reject(new Error('offline'))),
  };
}

const alice: AccountUser = { uid: 'a', email: 'alice@x', displayName: 'Alice' };
const bob: AccountUser = { uid: 'b', email: 'bob@x', displayName: 'Bob' };
const profileOf = (uid: string, username: string) => ({ uid, username }) as UserProfile;

describe('ProfileStore', () => {
  it('without configuration stops loading and stays signed out', () => {
    const f = fakeBackend(false);
    const store = new ProfileStore(f.backend);
    store.start();
    expect(store.getSnapshot()).toEqual({ user: null, profile: null, loading: false });
  });

  it('loads until the first answer, then follows the live profile', () => {
    const f = fakeBackend();
    const store = new ProfileStore(f.backend);
    store.start();
    expect(store.getSnapshot().loading).toBe(true);
    f.report(alice);
    expect(store.getSnapshot()).toMatchObject({ user: alice, profile: null, loading: true });
    expect(f.ensured).toEqual(['a']);
    f.watchers.get('a')!.onProfile(null); // still being created
    expect(store.getSnapshot().loading).toBe(true);
    f.watchers.get('a')!.onProfile(profileOf('a', 'alice'));
    expect(store.getSnapshot()).toMatchObject({ profile: { username: 'alice' }, loading: false });
  });

  it('signing out clears the profile and closes the listener; a new sign-in stays out of loading', () => {
    const f = fakeBackend();
    const store = new ProfileStore(f.backend);
    store.start();
    f.report(alice);
    f.watchers.get('a')!.onProfile(profileOf('a', 'alice'));
    f.report(null);
    expect(store.getSnapshot()).toEqual({ user: null, profile: null, loading: false });
    expect(f.watchers.get('a')!.open).toBe(false);
    f.report(bob);
    expect(store.getSnapshot()).toMatchObject({ user: bob, profile: null, loading: false });
    f.watchers.get('a')!.onProfile(profileOf('a', 'late')); // a late delivery for the old account
    expect(store.getSnapshot().profile).toBeNull();
  });

  it('a listener error ends loading and keeps the last profile', () => {
    const f = fakeBackend();
    const store = new ProfileStore(f.backend);
    store.start();
    f.report(alice);
    f.watchers.get('a')!.onError(new Error('denied'));
    expect(store.getSnapshot()).toMatchObject({ loading: false, profile: null });
  });

  it('a failed creation is logged and changes nothing', async () => {
    const f = fakeBackend();
    f.failEnsure();
    const store = new ProfileStore(f.backend);
    store.start();
    f.report(alice);
    const before = store.getSnapshot();
    await new Promise((r) => setTimeout(r, 0));
    expect(f.logged).toEqual(['Could not create the profile.']);
    expect(store.getSnapshot()).toBe(before);
  });
});
