// Drives the local cloud's OAuth pages over HTTP, the way a browser would, to
// get Google-style tokens for a test account without clicking through pages.
import { createHash, randomBytes } from 'node:crypto';

export const DESKTOP_CLIENT = {
  id: '100000000001-localclouddesktopclient000000000.apps.googleusercontent.com',
  secret: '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',
};

export interface GoogleTokens {
  id_token: string;
  access_token: string | null;
  /** The account's subject, to pick it again next time. */
  sub: string;
}

const b64url = (b: Buffer) => b.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

export function jwtPayload(token: string): Record<string, unknown> {
  return JSON.parse(Buffer.from(token.split('.')[1] ?? '', 'base64url').toString('utf8')) as Record<string, unknown>;
}

/** Creates (or, with `sub`, picks) an account in the chooser and exchanges the code. */
export async function googleTokensFor(
  cloudUrl: string,
  account: { name: string; email: string } | { sub: string },
): Promise<GoogleTokens> {
  const verifier = b64url(randomBytes(48));
  const challenge = b64url(createHash('sha256').update(verifier).digest());
  const state = b64url(randomBytes(16));
  const redirectUri = 'http://127.0.0.1:9';
  const query = new URLSearchParams({
    client_id: DESKTOP_CLIENT.id,
    redirect_uri: redirectUri,
    response_type: 'code',
    scope: 'openid email profile',
    code_challenge: challenge,
    code_challenge_method: 'S256',
    state,
  });
  const page = await fetch(`${cloudUrl}/o/oauth2/v2/auth?${query}`);
  const html = await page.text();
  const request = /name="request" value="([^"]+)"/.exec(html)?.[1];
  if (!page.ok || !request) throw new Error(`chooser did not open (${page.status}): ${html.slice(0, 300)}`);
  const form: Record<string, string> =
    'sub' in account
      ? { request, action: 'choose', account: account.sub }
      : { request, action: 'create', name: account.name, email: account.email };
  const answer = await fetch(`${cloudUrl}/o/oauth2/v2/auth`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(form),
    redirect: 'manual',
  });
  const location = answer.headers.get('location') ?? '';
  const back = new URL(location, cloudUrl);
  const code = back.searchParams.get('code');
  if (!code || back.searchParams.get('state') !== state) throw new Error(`no code in ${location} (${answer.status})`);
  const token = await fetch(`${cloudUrl}/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({
      grant_type: 'authorization_code',
      code,
      client_id: DESKTOP_CLIENT.id,
      client_secret: DESKTOP_CLIENT.secret,
      redirect_uri: redirectUri,
      code_verifier: verifier,
    }),
  });
  const body = (await token.json()) as { id_token?: string; access_token?: string };
  if (!token.ok || !body.id_token) throw new Error(`token exchange failed (${token.status}): ${JSON.stringify(body)}`);
  return { id_token: body.id_token, access_token: body.access_token ?? null, sub: String(jwtPayload(body.id_token).sub) };
}

/**
 * Signs in to the local cloud's Firebase Auth with the tokens, over HTTP as
 * the SDK would, and gives the account's Firebase uid (made on first use).
 */
export async function firebaseUidFor(cloudUrl: string, tokens: GoogleTokens): Promise<string> {
  const res = await fetch(`${cloudUrl}/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=localcloud-web-key`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      postBody: `id_token=${tokens.id_token}&providerId=google.com`,
      requestUri: 'http://localhost',
      returnSecureToken: true,
    }),
  });
  const body = (await res.json()) as { localId?: string };
  if (!res.ok || !body.localId) throw new Error(`signInWithIdp failed (${res.status}): ${JSON.stringify(body)}`);
  return body.localId;
}
