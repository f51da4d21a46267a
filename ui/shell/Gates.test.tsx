// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ProfileProvider } from '../cloud/ProfileContext';
import { ProfileStore, type ProfileBackend } from '../cloud/profileStore';
import type { AccountUser, UserProfile } from '../cloud/types';
import { Gates } from './Gates';

vi.mock('../cloud/config', () => ({ firebaseConfigured: true, cloudSettings: { localCloud: true } }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const alice: AccountUser = { uid: 'a', email: 'alice@example.com', displayName: 'Alice' };
let root: Root | null = null;

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

function mount(outcomes: (() => Promise<unknown>)[]) {
  let report: (u: AccountUser | null) => void = () => {};
  let deliver: (p: UserProfile | null) => void = () => {};
  const attempts: string[] = [];
  const backend: ProfileBackend = {
    configured: true,
    onAuthState: (r) => ((report = r), () => undefined),
    ensureProfile: (u) => {
      attempts.push(u.uid);
      return outcomes.shift()?.() ?? Promise.resolve();
    },
    watchProfile: (_uid, onProfile) => ((deliver = onProfile), () => undefined),
    logFailure: () => undefined,
  };
  const store = new ProfileStore(backend);
  store.start();
  const host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() =>
    root!.render(
      <ProfileProvider store={store}>
        <Gates>
          <p>the shell</p>
        </Gates>
      </ProfileProvider>,
    ),
  );
  return { host, attempts, report: (u: AccountUser) => act(() => report(u)), deliver: (p: UserProfile) => act(() => deliver(p)) };
}

const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));

describe('the profile gate', () => {
  it('a failed first creation shows the reason and "Try again" instead of "Loading…" forever', async () => {
    const gate = mount([() => Promise.reject(new Error('Every username tried for this account is already taken.')), () => Promise.resolve()]);
    expect(gate.host.textContent).toBe('Loading…');
    gate.report(alice);
    await settle();
    expect(gate.host.textContent).toContain('Could not set up your profile.');
    expect(gate.host.querySelector('[role="alert"]')?.textContent).toBe('Every username tried for this account is already taken.');

    const retry = [...gate.host.querySelectorAll('button')].find((b) => b.textContent === 'Try again')!;
    act(() => retry.click());
    await settle();
    expect(gate.attempts).toEqual(['a', 'a']);
    expect(gate.host.textContent).toBe('Loading…');
    gate.deliver({ uid: 'a', username: 'alice' } as UserProfile);
    expect(gate.host.textContent).toBe('the shell');
  });
});

describe('the desktop app without its local cloud', () => {
  afterEach(() => {
    delete (window as { __MB_HOST__?: unknown }).__MB_HOST__;
  });

  it('says why instead of offering a sign-in that cannot work', () => {
    (window as { __MB_HOST__?: unknown }).__MB_HOST__ = { cloudError: 'the local cloud ended at start' };
    const gate = mount([]);
    expect(gate.host.textContent).toContain('the local cloud did not start');
    expect(gate.host.querySelector('[role=alert]')?.textContent).toBe('the local cloud ended at start');
    expect(gate.host.textContent).not.toContain('Continue with Google');
  });

  it('goes on as usual once the host names the cloud', () => {
    (window as { __MB_HOST__?: unknown }).__MB_HOST__ = { cloudUrl: 'http://127.0.0.1:5317', cloudError: 'old news' };
    const gate = mount([]);
    expect(gate.host.textContent).toBe('Loading…');
  });
});
