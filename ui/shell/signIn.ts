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

/** The text shown for a failed attempt: the failure's own message, or the host fallback. */
export function signInErrorText(failure: unknown): string {
  if (failure && typeof failure === 'object' && 'message' in failure) {
    const message = (failure as { message: unknown }).message;
    if (typeof message === 'string' && message !== '') return message;
  }
  return 'Could not start Google sign-in.';
}
