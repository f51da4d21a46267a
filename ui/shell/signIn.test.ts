import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { signInErrorText, signOutUser, watchManualSignInAddress, type ManualSignInAddress } from './signIn';

describe('signInErrorText', () => {
  it.each([
    [new Error('Google sign-in error: access_denied'), 'Sign-in was cancelled.'],
    [new Error('Firebase: Error (auth/network-request-failed).'), 'Firebase: Error (auth/network-request-failed).'],
    [new Error(''), 'Could not start Google sign-in.'],
    ['Google sign-in error: access_denied', 'Sign-in was cancelled.'], // the host's plain texts
    ['Sign-in timed out.', 'Sign-in took too long, so it was stopped. Press "Continue with Google" to try again.'],
    ['Google sign-in error: invalid_request', 'Google did not finish the sign-in. Press "Continue with Google" to try again.'],
    ['OAuth state mismatch.', 'The browser answered for another sign-in. Press "Continue with Google" to try again.'],
    ['could not open the browser: Operation not supported', 'Could not start Google sign-in.'], // never raw
    ['Connection refused', 'Could not start Google sign-in.'],
    [null, 'Could not start Google sign-in.'],
    [{ message: 42 }, 'Could not start Google sign-in.'],
  ])('%o -> %s', (failure, text) => {
    expect(signInErrorText(failure)).toBe(text);
  });
});

describe('watchManualSignInAddress', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const a: ManualSignInAddress = { url: 'http://127.0.0.1:1/o/oauth2/v2/auth?x=1', reason: 'no browser', browserOpened: false };

  it('reports each change once, keeps the last answer on failure, and stops asking', async () => {
    const answers: (ManualSignInAddress | null | Error)[] = [null, { ...a }, { ...a }, new Error('bridge'), null];
    const ask = vi.fn(async () => {
      const next = answers.shift() ?? null;
      if (next instanceof Error) throw next;
      return next;
    });
    const seen: (ManualSignInAddress | null)[] = [];
    const stop = watchManualSignInAddress((x) => seen.push(x), ask, 1000);

    await vi.advanceTimersByTimeAsync(0);
    expect(ask).toHaveBeenCalledTimes(1);
    expect(seen).toEqual([]); // null at first is no change

    await vi.advanceTimersByTimeAsync(1000);
    expect(seen).toEqual([a]);
    await vi.advanceTimersByTimeAsync(2000); // the same again, then a failure: nothing new
    expect(seen).toEqual([a]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(seen).toEqual([a, null]);

    stop();
    const asked = ask.mock.calls.length;
    await vi.advanceTimersByTimeAsync(5000);
    expect(ask.mock.calls.length).toBe(asked);
  });

  it('asks one question at a time', async () => {
    let settle: (v: null) => void = () => undefined;
    const ask = vi.fn(() => new Promise<null>((r) => (settle = r)));
    const stop = watchManualSignInAddress(() => undefined, ask, 100);
    await vi.advanceTimersByTimeAsync(1000);
    expect(ask).toHaveBeenCalledTimes(1);
    settle(null);
    await vi.advanceTimersByTimeAsync(100);
    expect(ask).toHaveBeenCalledTimes(2);
    stop();
  });
});

describe('signOutUser', () => {
  it('leaves the room before signing out, and finishes only when the sign-out has', async () => {
    const steps: string[] = [];
    let finish: () => void = () => undefined;
    const signOut = () => {
      steps.push('sign out');
      return new Promise<void>((r) => (finish = r));
    };
    let done = false;
    const out = signOutUser({ leaveRoom: () => steps.push('leave room') }, signOut).then(() => (done = true));
    expect(steps).toEqual(['leave room', 'sign out']);
    await Promise.resolve();
    expect(done).toBe(false);
    finish();
    await out;
    expect(done).toBe(true);
  });

  it('a failed sign-out still settles, after leaving the room', async () => {
    const left = vi.fn();
    await expect(signOutUser({ leaveRoom: left }, () => Promise.reject(new Error('offline')))).resolves.toBeUndefined();
    expect(left).toHaveBeenCalledTimes(1);
  });
});
