import { describe, expect, it } from 'vitest';
import { ProfileStore, type ProfileBackend } from './profileStore';
import type { AccountUser, UserProfile } from './types';

function fakeBackend(configured = true) {
  let report: ((u: AccountUser | null) => void) | null = null;
  const watchers = new Map<string, { onProfile: (p: UserProfile | null) => void; onError: (e: unknown) => void; open: boolean }>();
  const ensured: string[] = [];
  const logged: string[] = [];
  let ensureResults: (() => Promise<unknown>)[] = [];
  const backend: ProfileBackend = {
    configured,
    onAuthState: (r) => {
      report = r;
      return () => (report = null);
    },
    ensureProfile: (u) => {
      ensured.push(u.uid);
      return ensureResults.shift()?.() ?? Promise.resolve();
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
    /** The next creations fail with these errors, in order. */
    failEnsure: (...errors: unknown[]) => (ensureResults = errors.map((e) => () => Promise.reject(e))),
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
    expect(store.getSnapshot()).toEqual({ user: null, profile: null, loading: false, failure: null });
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
    expect(store.getSnapshot()).toEqual({ user: null, profile: null, loading: false, failure: null });
    expect(f.watchers.get('a')!.open).toBe(false);
    f.report(bob);
    expect(store.getSnapshot()).toMatchObject({ user: bob, profile: null, loading: false });
    f.watchers.get('a')!.onProfile(profileOf('a', 'late')); // a late delivery for the old account
    expect(store.getSnapshot().profile).toBeNull();
  });

  it('a listener error before any profile ends loading with the reason', () => {
    const f = fakeBackend();
    const store = new ProfileStore(f.backend);
    store.start();
    f.report(alice);
    f.watchers.get('a')!.onError(new Error('Missing or insufficient permissions.'));
    expect(store.getSnapshot()).toMatchObject({ loading: false, profile: null, failure: 'Missing or insufficient permissions.' });
  });

  it('a listener error after the profile arrived keeps it and shows no failure', () => {
    const f = fakeBackend();
    const store = new ProfileStore(f.backend);
    store.start();
    f.report(alice);
    f.watchers.get('a')!.onProfile(profileOf('a', 'alice'));
    f.watchers.get('a')!.onError(new Error('gone'));
    expect(store.getSnapshot()).toMatchObject({ loading: false, profile: { username: 'alice' }, failure: null });
  });

  const settle = () => new Promise((r) => setTimeout(r, 0));

  it.each([
    ['a cloud error', new Error('Failed to get document because the client is offline.'), 'Failed to get document because the client is offline.'],
    ['an error without a message', { code: 'unavailable' }, 'The cloud did not answer.'],
    ['an empty message', new Error(''), 'The cloud did not answer.'],
  ])('a failed creation (%s) is logged and leaves loading with the reason', async (_, error, reason) => {
    const f = fakeBackend();
    f.failEnsure(error);
    const store = new ProfileStore(f.backend);
    store.start();
    f.report(alice);
    await settle();
    expect(f.logged).toEqual(['Could not create the profile.']);
    expect(store.getSnapshot()).toMatchObject({ user: alice, profile: null, failure: reason });
  });

  it('"Try again" runs the creation again and a late success clears the failure', async () => {
    const f = fakeBackend();
    f.failEnsure(new Error('offline'), new Error('still offline'));
    const store = new ProfileStore(f.backend);
    store.start();
    f.report(alice);
    await settle();
    store.retry();
    expect(store.getSnapshot().failure).toBeNull();
    await settle();
    expect(store.getSnapshot().failure).toBe('still offline');
    store.retry();
    await settle();
    expect(f.ensured).toEqual(['a', 'a', 'a']);
    expect(store.getSnapshot().failure).toBeNull();
    f.watchers.get('a')!.onProfile(profileOf('a', 'alice'));
    expect(store.getSnapshot()).toMatchObject({ profile: { username: 'alice' }, loading: false, failure: null });
  });

  it('a failure that lands after the account changed is not shown for the new account', async () => {
    const f = fakeBackend();
    let reject: (e: unknown) => void = () => {};
    const pending = new Promise((_, r) => (reject = r));
    const store = new ProfileStore({ ...f.backend, ensureProfile: (u) => (u.uid === 'a' ? pending : Promise.resolve()) });
    store.start();
    f.report(alice);
    f.report(bob);
    reject(new Error('late'));
    await settle();
    expect(store.getSnapshot()).toMatchObject({ user: bob, failure: null });
    store.retry(); // nothing failed for this account
    expect(store.getSnapshot().failure).toBeNull();
  });
});
