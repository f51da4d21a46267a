// Firebase Authentication operations the sign-in screens use.
import {
  GoogleAuthProvider,
  getRedirectResult,
  signInWithCredential,
  signInWithPopup,
  signInWithRedirect,
  signOut,
} from 'firebase/auth';
import { requireCloud } from './firebase';
import type { GoogleTokens } from './types';

/** Signs in with a Google credential made from the tokens (the access token may be absent). */
export async function signInWithGoogleTokens(tokens: GoogleTokens): Promise<void> {
  const credential = GoogleAuthProvider.credential(tokens.id_token, tokens.access_token ?? null);
  await signInWithCredential(requireCloud().auth, credential);
}

export async function signInWithGooglePopup(): Promise<void> {
  await signInWithPopup(requireCloud().auth, new GoogleAuthProvider());
}

export async function startGoogleRedirect(): Promise<void> {
  await signInWithRedirect(requireCloud().auth, new GoogleAuthProvider());
}

/** The Google tokens of a finished redirect sign-in, or null when none is pending. */
export async function googleRedirectTokens(): Promise<{ idToken: string | null; accessToken: string | null } | null> {
  const result = await getRedirectResult(requireCloud().auth);
  if (!result) return null;
  const credential = GoogleAuthProvider.credentialFromResult(result);
  return { idToken: credential?.idToken ?? null, accessToken: credential?.accessToken ?? null };
}

export async function signOutOfFirebase(): Promise<void> {
  await signOut(requireCloud().auth);
}
