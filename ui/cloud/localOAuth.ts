// Browser sign-in against the bundled local cloud: an authorization-code flow
// with PKCE through a full-page redirect that returns to "/auth-bridge/".
// (Firebase's own pop-up needs Google's scripts from the internet.)
import { localCloudOrigin } from './cloudAddress';
import { cloudSettings } from './config';
import type { GoogleTokens } from './types';

export type LocalSignInPurpose = 'signin' | 'bridge';

interface Pending {
  state: string;
  verifier: string;
  redirectUri: string;
  purpose: LocalSignInPurpose;
}

/** Session storage: the sign-in under way, gone with the window. */
export const PENDING_KEY = 'mb.oauth.pending';
export const RETURN_PATH = '/auth-bridge/';

function base64url(bytes: Uint8Array): string {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function randomText(byteCount: number): string {
  return base64url(crypto.getRandomValues(new Uint8Array(byteCount)));
}

export async function pkceChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

/** Leaves for the local cloud's account chooser; the browser comes back to RETURN_PATH. */
export async function startLocalSignIn(purpose: LocalSignInPurpose): Promise<void> {
  const pending: Pending = {
    state: randomText(16),
    verifier: randomText(48),
    redirectUri: `${location.origin}${RETURN_PATH}`,
    purpose,
  };
  sessionStorage.setItem(PENDING_KEY, JSON.stringify(pending));
  const params = new URLSearchParams({
    client_id: cloudSettings.browserClientId,
    redirect_uri: pending.redirectUri,
    response_type: 'code',
    scope: 'openid email profile',
    code_challenge: await pkceChallenge(pending.verifier),
    code_challenge_method: 'S256',
    state: pending.state,
    prompt: 'select_account',
  });
  location.assign(`${localCloudOrigin()}/o/oauth2/v2/auth?${params}`);
}

function readPending(): Pending | null {
  try {
    const p = JSON.parse(sessionStorage.getItem(PENDING_KEY) ?? 'null') as Partial<Pending> | null;
    if (p && typeof p.state === 'string' && typeof p.verifier === 'string' && typeof p.redirectUri === 'string') {
      return { state: p.state, verifier: p.verifier, redirectUri: p.redirectUri, purpose: p.purpose === 'bridge' ? 'bridge' : 'signin' };
    }
  } catch {
    // unreadable: treated as nothing pending
  }
  return null;
}

/** The purpose of a redirect that has just come back to this page, or null. */
export function returningLocalSignIn(url: URL = new URL(location.href)): LocalSignInPurpose | null {
  if (url.pathname !== RETURN_PATH && url.pathname !== RETURN_PATH.slice(0, -1)) return null;
  if (!url.searchParams.has('code') && !url.searchParams.has('error')) return null;
  return readPending()?.purpose ?? null;
}

/** Exchanges the returned code for Google-style tokens; the pending record is used once. */
export async function finishLocalSignIn(url: URL = new URL(location.href)): Promise<GoogleTokens> {
  const pending = readPending();
  sessionStorage.removeItem(PENDING_KEY);
  history.replaceState(null, '', url.pathname);
  const error = url.searchParams.get('error');
  if (error) throw new Error(`Google sign-in error: ${error}`);
  const code = url.searchParams.get('code');
  if (!pending || !code || url.searchParams.get('state') !== pending.state) throw new Error('Sign-in failed.');
  const response = await fetch(`${localCloudOrigin()}/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({
      grant_type: 'authorization_code',
      code,
      client_id: cloudSettings.browserClientId,
      redirect_uri: pending.redirectUri,
      code_verifier: pending.verifier,
    }),
  });
  const body = (await response.json().catch(() => null)) as { id_token?: unknown; access_token?: unknown } | null;
  if (!response.ok || !body || typeof body.id_token !== 'string') throw new Error('Sign-in failed.');
  return { id_token: body.id_token, access_token: typeof body.access_token === 'string' ? body.access_token : null };
}
