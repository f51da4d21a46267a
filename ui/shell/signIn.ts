// Signing in and out. Inside the desktop host the host runs the Google
// sign-in in the default browser and hands back the tokens; in a plain
// browser Firebase's pop-up is used, or, against the bundled local cloud, a
// full-page redirect to its account chooser.
import { signInWithGooglePopup, signInWithGoogleTokens, signOutOfFirebase } from '../cloud/auth';
import { cloudSettings } from '../cloud/config';
import { startLocalSignIn } from '../cloud/localOAuth';
import type { GoogleTokens } from '../cloud/types';
import { invoke, isInsideHost } from './host';

export async function signInWithGoogle(): Promise<void> {
  if (!isInsideHost()) {
    if (cloudSettings.localCloud) return startLocalSignIn('signin');
    return signInWithGooglePopup();
  }
  const tokens = await invoke<GoogleTokens>('google_login', {
    clientId: cloudSettings.googleClientId,
    clientSecret: cloudSettings.googleClientSecret,
  });
  await signInWithGoogleTokens({ id_token: tokens.id_token, access_token: tokens.access_token ?? null });
}

/** Leaves the study room first, then signs out without waiting; a failure changes nothing. */
export function signOutUser(timer: { leaveRoom(): void }): void {
  timer.leaveRoom();
  signOutOfFirebase().catch(() => undefined);
}

/** What the account chooser answers when the student presses Cancel. */
const CANCELLED_MESSAGE = 'Google sign-in error: access_denied';

/** The text shown for a failed attempt: the failure's own message, or the host fallback. */
export function signInErrorText(failure: unknown): string {
  if (failure && typeof failure === 'object' && 'message' in failure) {
    const message = (failure as { message: unknown }).message;
    if (message === CANCELLED_MESSAGE) return 'Sign-in was cancelled.';
    if (typeof message === 'string' && message !== '') return message;
  }
  return 'Could not start Google sign-in.';
}

/** The consent page's address for the student to open by hand, and why the browser did not open. */
export interface ManualSignInAddress {
  url: string;
  reason: string;
}

function asManualAddress(value: unknown): ManualSignInAddress | null {
  if (!value || typeof value !== 'object') return null;
  const { url, reason } = value as { url?: unknown; reason?: unknown };
  if (typeof url !== 'string' || !/^https?:\/\//.test(url)) return null;
  return { url, reason: typeof reason === 'string' ? reason : '' };
}

/** While a host sign-in waits: its address when the host could not open the browser, else null. */
export async function manualSignInAddress(): Promise<ManualSignInAddress | null> {
  if (!isInsideHost()) return null;
  return asManualAddress(await invoke<unknown>('signin.manual_address'));
}

export const MANUAL_ADDRESS_POLL_MS = 1000;

/**
 * Asks the host for the manual address now and then every `everyMs` (one
 * question at a time) and reports each change; returns the stop function.
 * A failed question keeps the last answer.
 */
export function watchManualSignInAddress(
  report: (address: ManualSignInAddress | null) => void,
  ask: () => Promise<ManualSignInAddress | null> = manualSignInAddress,
  everyMs = MANUAL_ADDRESS_POLL_MS,
): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let last: ManualSignInAddress | null = null;
  const round = () => {
    ask().then(
      (address) => {
        if (stopped) return;
        if (address?.url !== last?.url || address?.reason !== last?.reason) {
          last = address;
          report(address);
        }
      },
      () => undefined,
    ).finally(() => {
      if (!stopped) timer = setTimeout(round, everyMs);
    });
  };
  round();
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}
