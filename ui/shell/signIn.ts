// Signing in and out. Inside the desktop host the host runs the Google
// sign-in in the default browser and hands back the tokens; in a plain
// browser Firebase's pop-up is used, or, against the bundled local cloud, a
// full-page redirect to its account chooser.
import { signInWithGooglePopup, signInWithGoogleTokens } from '../cloud/auth';
import { cloudSettings } from '../cloud/config';
import { startLocalSignIn } from '../cloud/localOAuth';
import { signOutAfterPendingWrites } from '../cloud/signOut';
import type { GoogleTokens } from '../cloud/types';
import { HOST_COMMANDS, invoke, isInsideHost } from './host';

export async function signInWithGoogle(): Promise<void> {
  if (!isInsideHost()) {
    if (cloudSettings.localCloud) return startLocalSignIn('signin');
    return signInWithGooglePopup();
  }
  const tokens = await invoke<GoogleTokens>(HOST_COMMANDS.googleLogin, {
    clientId: cloudSettings.googleClientId,
    clientSecret: cloudSettings.googleClientSecret,
  });
  await signInWithGoogleTokens({ id_token: tokens.id_token, access_token: tokens.access_token ?? null });
}

/**
 * The profile menu's "Sign out": leaves the study room first, so the room's
 * member list drops the student, then signs out once the writes already
 * started have reached the cloud. A failed sign-out leaves the student signed in.
 */
export async function signOutUser(timer: { leaveRoom(): void }, signOut: () => Promise<void> = signOutAfterPendingWrites): Promise<void> {
  timer.leaveRoom();
  await signOut().catch(() => undefined);
}

/** What the account chooser answers when the student presses Cancel. */
const CANCELLED_MESSAGE = 'Google sign-in error: access_denied';

export const SIGN_IN_FAILED = 'Could not start Google sign-in.';
export const SIGN_IN_CANCELLED = 'Sign-in was cancelled.';
export const SIGN_IN_TIMED_OUT = 'Sign-in took too long, so it was stopped. Press "Continue with Google" to try again.';
export const SIGN_IN_REFUSED = 'Google did not finish the sign-in. Press "Continue with Google" to try again.';
export const SIGN_IN_MIXED_UP = 'The browser answered for another sign-in. Press "Continue with Google" to try again.';

/**
 * The desktop host's error texts (plain texts from the bridge) in the student's
 * words; anything else, such as a system or network reason, is not shown raw.
 */
function hostErrorText(text: string): string {
  if (text === CANCELLED_MESSAGE) return SIGN_IN_CANCELLED;
  if (text === 'Sign-in timed out.') return SIGN_IN_TIMED_OUT;
  if (text.startsWith('Google sign-in error:')) return SIGN_IN_REFUSED;
  if (text === 'OAuth state mismatch.') return SIGN_IN_MIXED_UP;
  return SIGN_IN_FAILED;
}

/** The text shown for a failed attempt: the failure's own message, or the host's text in the student's words. */
export function signInErrorText(failure: unknown): string {
  if (typeof failure === 'string') return hostErrorText(failure);
  if (failure && typeof failure === 'object' && 'message' in failure) {
    const message = (failure as { message: unknown }).message;
    if (message === CANCELLED_MESSAGE) return SIGN_IN_CANCELLED;
    if (typeof message === 'string' && message !== '') return message;
  }
  return SIGN_IN_FAILED;
}

/**
 * The consent page's address for the student to open by hand, known from the
 * start of a host sign-in; `browserOpened` is false once the host knows the
 * browser could not be opened (`reason` then says why, for the log only).
 */
export interface ManualSignInAddress {
  url: string;
  reason: string;
  browserOpened: boolean;
}

function asManualAddress(value: unknown): ManualSignInAddress | null {
  if (!value || typeof value !== 'object') return null;
  const { url, reason, browserOpened } = value as { url?: unknown; reason?: unknown; browserOpened?: unknown };
  if (typeof url !== 'string' || !/^https?:\/\//.test(url)) return null;
  const why = typeof reason === 'string' ? reason : '';
  return { url, reason: why, browserOpened: typeof browserOpened === 'boolean' ? browserOpened : why === '' };
}

/** While a host sign-in waits: its consent page's address once the host knows it, else null. */
export async function manualSignInAddress(): Promise<ManualSignInAddress | null> {
  if (!isInsideHost()) return null;
  return asManualAddress(await invoke<unknown>(HOST_COMMANDS.signInManualAddress));
}

export const MANUAL_ADDRESS_POLL_MS = 250;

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
        if (address?.url !== last?.url || address?.reason !== last?.reason || address?.browserOpened !== last?.browserOpened) {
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
