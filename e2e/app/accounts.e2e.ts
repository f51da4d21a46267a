// Profiles and usernames through the app's own cloud code, against a real
// local cloud, as students on several devices.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launchChromium, type Browser } from '../support/browser';
import { startLocalcloud, type Localcloud } from '../support/localcloud';
import { googleTokensFor, type GoogleTokens } from '../support/oauth';
import { buildTestPage, serveSdkPage, type SdkPages } from '../support/sdk-page';

const here = dirname(fileURLToPath(import.meta.url));
let cloud: Localcloud;
let pages: SdkPages;
let browser: Browser;

beforeAll(async () => {
  cloud = await startLocalcloud({ memory: true });
  pages = await serveSdkPage(await buildTestPage(join(here, 'cloud-page'), [resolve(here, '../../ui/cloud')]));
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await cloud?.stop();
});

let deviceCount = 0;

/** A device: a page with its own Firebase app, signed in with the tokens. */
async function device(tokens: GoogleTokens): Promise<Page> {
  // Each device gets its own context: its own storage and connection pool.
  const page = await pages.open(await browser.newContext());
  await page.evaluate(
    async ({ url, idToken, accessToken, name }) => {
      const { app, auth, firestore } = (window as any).fb;
      const a = app.initializeApp({ apiKey: 'localcloud-web-key', projectId: 'demo-mossbright' }, name);
      const au = auth.initializeAuth(a, { persistence: auth.inMemoryPersistence });
      auth.connectAuthEmulator(au, url, { disableWarnings: true });
      const db = firestore.getFirestore(a);
      const { hostname, port } = new URL(url);
      firestore.connectFirestoreEmulator(db, hostname, Number(port));
      await auth.signInWithCredential(au, auth.GoogleAuthProvider.credential(idToken, accessToken));
      Object.assign(window as any, { db, au });
    },
    { url: cloud.url, idToken: tokens.id_token, accessToken: tokens.access_token, name: `device-${deviceCount++}` },
  );
  return page;
}

/** Runs ensureProfile for the signed-in account; `email` overrides the account's address. */
function ensure(page: Page, email?: string | null) {
  return page.evaluate(async (override) => {
    const w = window as any;
    const u = w.au.currentUser;
    const user = { uid: u.uid, email: override === undefined ? u.email : override, displayName: u.displayName };
    return w.mb.ensureProfile(w.db, user);
  }, email);
}

function readProfile(page: Page) {
  return page.evaluate(async () => {
    const w = window as any;
    const { doc, getDoc } = w.fb.firestore;
    const snap = await getDoc(doc(w.db, 'users', w.au.currentUser.uid));
    return snap.exists() ? { ...snap.data(), createdAt: snap.data().createdAt ? 'set' : null } : null;
  });
}

/** The owner of a username claim, or null when the name is free (claims are read one at a time). */
function claimOwner(page: Page, name: string) {
  return page.evaluate(async (n) => {
    const w = window as any;
    const { doc, getDoc } = w.fb.firestore;
    const snap = await getDoc(doc(w.db, 'usernames', n));
    return snap.exists() ? (snap.data().uid as string) : null;
  }, name);
}

const uidOf = (page: Page) => page.evaluate(() => (window as any).au.currentUser.uid as string);

function changeName(page: Page, typed: string) {
  return page.evaluate(async (t) => {
    const w = window as any;
    const { doc, getDoc } = w.fb.firestore;
    const uid = w.au.currentUser.uid;
    const profile = { uid, ...(await getDoc(doc(w.db, 'users', uid))).data() };
    try {
      return { ok: await w.mb.changeUsername(w.db, profile, t) };
    } catch (e: any) {
      return { error: e.message as string };
    }
  }, typed);
}

let accountCount = 0;
const uniq = () => `${Date.now().toString(36)}${accountCount++}`;

describe('the first sign-in', () => {
  test('creates the profile and its claim together, with the name from the e-mail address', async () => {
    const tag = uniq();
    const page = await device(await googleTokensFor(cloud.url, { name: 'Ada Lovelace', email: `Ab+Cd.e${tag}@x.org` }));
    expect(await ensure(page)).toBe('created');
    const profile = await readProfile(page);
    const username = `abcd.e${tag}`.slice(0, 16);
    expect(profile).toEqual({
      username,
      displayName: 'Ada Lovelace',
      country: 'XX',
      totalSeconds: 0,
      todayKey: '',
      todaySeconds: 0,
      weekKey: '',
      weekSeconds: 0,
      streak: 0,
      lastDay: '',
      longestSession: 0,
      createdAt: 'set',
    });
    expect(await claimOwner(page, username)).toBe(await uidOf(page));
    await page.context().close();
  });

  test('a two-character base is accepted, and a taken base gets 12 characters and three digits', async () => {
    const first = await device(await googleTokensFor(cloud.url, { name: 'Jo', email: 'jo@first.example' }));
    await ensure(first);
    expect((await readProfile(first))?.username).toBe('jo');
    const second = await device(await googleTokensFor(cloud.url, { name: 'Jo Two', email: 'jo@second.example' }));
    await ensure(second);
    expect((await readProfile(second))?.username).toMatch(/^jo\d{3}$/);

    const long1 = await device(await googleTokensFor(cloud.url, { name: 'L', email: 'averyveryverylongname@a.example' }));
    const long2 = await device(await googleTokensFor(cloud.url, { name: 'L', email: 'averyveryverylongname@b.example' }));
    await ensure(long1);
    await ensure(long2);
    expect((await readProfile(long1))?.username).toBe('averyveryverylon');
    expect((await readProfile(long2))?.username).toMatch(/^averyveryver\d{3}$/);
    for (const p of [first, second, long1, long2]) await p.context().close();
  });

  test('an account without an e-mail address is called "student" while that is free', async () => {
    const page = await device(await googleTokensFor(cloud.url, { name: 'Nobody', email: `nobody${uniq()}@x.example` }));
    await ensure(page, null);
    const name = (await readProfile(page))?.username;
    expect(name === 'student' || /^student\d{3}$/.test(name)).toBe(true);
    await page.context().close();
  });

  test('a second device reuses the profile, and two first sign-ins at once claim one name', async () => {
    const local = `twin${uniq()}`;
    const tokens = await googleTokensFor(cloud.url, { name: 'Twin', email: `${local}@x.example` });
    const [a, b] = await Promise.all([device(tokens), device(await googleTokensFor(cloud.url, { sub: tokens.sub }))]);
    const outcomes = await Promise.all([ensure(a), ensure(b)]);
    expect(outcomes.sort()).toEqual(['created', 'exists']);
    // Both tried the base name first; the one that lost must not have gone on
    // to claim a numbered name and overwrite the profile with it.
    const base = local.toLowerCase().slice(0, 16);
    expect((await readProfile(a))?.username).toBe(base);
    expect(await claimOwner(b, base)).toBe(await uidOf(a));
    expect((await readProfile(b))?.username).toBe(base);

    const later = await device(await googleTokensFor(cloud.url, { sub: tokens.sub }));
    expect(await ensure(later)).toBe('exists');
    for (const p of [a, b, later]) await p.context().close();
  });
});

describe('changing the username', () => {
  test('rules, the current name, a taken name, and the old name freed at once', async () => {
    const alice = await device(await googleTokensFor(cloud.url, { name: 'Alice', email: `alice${uniq()}@x.example` }));
    const bob = await device(await googleTokensFor(cloud.url, { name: 'Bob', email: `bob${uniq()}@x.example` }));
    await ensure(alice);
    await ensure(bob);
    const aliceName = (await readProfile(alice))!.username as string;
    const bobName = (await readProfile(bob))!.username as string;
    const rule = 'Use 3-16 characters: a-z, 0-9, "_" or ".".';

    expect(await changeName(alice, 'a'.repeat(17))).toEqual({ error: rule });
    expect(await changeName(alice, 'two words')).toEqual({ error: rule });
    expect(await changeName(alice, `@${aliceName.toUpperCase()}`)).toEqual({ ok: aliceName });
    expect(await claimOwner(alice, aliceName)).toBe(await uidOf(alice));
    expect(await changeName(alice, bobName)).toEqual({ error: 'That username is already taken.' });

    const fresh = `al${uniq()}`.slice(0, 16);
    expect(await changeName(alice, ` @${fresh} `)).toEqual({ ok: fresh });
    expect((await readProfile(alice))?.username).toBe(fresh);
    expect(await claimOwner(alice, fresh)).toBe(await uidOf(alice));
    expect(await claimOwner(alice, aliceName)).toBeNull();
    expect(await changeName(bob, aliceName)).toEqual({ ok: aliceName });
    await alice.context().close();
    await bob.context().close();
  });

  test('two students racing for one name: exactly one wins', async () => {
    const racers = await Promise.all(
      [0, 1, 2].map(async (i) => {
        const page = await device(await googleTokensFor(cloud.url, { name: `R${i}`, email: `racer${i}${uniq()}@x.example` }));
        await ensure(page);
        return page;
      }),
    );
    const wanted = `race${uniq()}`.slice(0, 16);
    const results = await Promise.all(racers.map((p) => changeName(p, wanted)));
    expect(results.filter((r) => 'ok' in r)).toEqual([{ ok: wanted }]);
    expect(results.filter((r) => 'error' in r)).toEqual([
      { error: 'That username is already taken.' },
      { error: 'That username is already taken.' },
    ]);
    for (const p of racers) await p.context().close();
  });
});
