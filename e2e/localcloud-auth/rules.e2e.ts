// The access rules through the real SDK, with two signed-in students (Alice
// and Bob, each on a page of their own) and one visitor who is not signed in.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import { startLocalcloud, type Localcloud } from '../support/localcloud';
import { googleTokensFor } from '../support/oauth';
import { serveSdkPage, type SdkPages } from '../support/sdk-page';
import { attempt, connectApp, signIn } from './flow';

let cloud: Localcloud;
let pages: SdkPages;
let browser: LaunchedBrowser;
let alice: Page, bob: Page, visitor: Page;
let A = '', B = '';

async function student(name: string, email: string): Promise<[Page, string]> {
  const page = await pages.open(browser.context);
  await connectApp(page, cloud.url, name);
  const uid = await signIn(page, await googleTokensFor(cloud.url, { name, email }));
  return [page, uid];
}

beforeAll(async () => {
  pages = await serveSdkPage();
  cloud = await startLocalcloud({ memory: true, allowOrigins: [pages.server.url] });
  browser = await launchBrowser();
  [alice, A] = await student('Alice', 'alice@example.com');
  [bob, B] = await student('Bob', 'bob@example.com');
  visitor = await pages.open(browser.context);
  await connectApp(visitor, cloud.url, 'visitor');
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await cloud?.stop();
});

const ok = 'ok';
const denied = 'permission-denied';

describe('profiles, sessions and claims', () => {
  test('each student writes only her own profile; anyone signed in reads any', async () => {
    expect(await attempt(alice, `await F.setDoc(F.doc(db, 'users', uid), { username: 'alice', displayName: 'Alice' });`)).toBe(ok);
    expect(await attempt(bob, `await F.setDoc(F.doc(db, 'users', '${A}'), { displayName: 'Mallory' });`)).toBe(denied);
    expect(await attempt(bob, `const s = await F.getDocFromServer(F.doc(db, 'users', '${A}')); if (s.data().displayName !== 'Alice') throw new Error('changed');`)).toBe(ok);
    expect(await attempt(bob, `await F.getDocs(F.query(F.collection(db, 'users'), F.where(F.documentId(), 'in', ['${A}', '${B}'])));`)).toBe(ok);
    expect(await attempt(visitor, `await F.getDocFromServer(F.doc(db, 'users', '${A}'));`)).toBe(denied);
  });

  test('sessions belong to their student', async () => {
    expect(await attempt(alice, `await F.addDoc(F.collection(db, 'users', uid, 'sessions'), { seconds: 60 });`)).toBe(ok);
    expect(await attempt(bob, `await F.getDocs(F.collection(db, 'users', '${A}', 'sessions'));`)).toBe(denied);
    expect(await attempt(bob, `await F.addDoc(F.collection(db, 'users', '${A}', 'sessions'), { seconds: 6000 });`)).toBe(denied);
  });

  test('a username is claimed only while free and released only by its owner', async () => {
    expect(await attempt(alice, `await F.setDoc(F.doc(db, 'usernames', 'alice'), { uid });`)).toBe(ok);
    expect(await attempt(bob, `await F.setDoc(F.doc(db, 'usernames', 'alice'), { uid });`)).toBe(denied);
    expect(await attempt(bob, `await F.deleteDoc(F.doc(db, 'usernames', 'alice'));`)).toBe(denied);
    expect(await attempt(bob, `const s = await F.getDocFromServer(F.doc(db, 'usernames', 'alice')); if (s.data().uid !== '${A}') throw new Error('lost');`)).toBe(ok);
    // The claim-and-profile transaction a first sign-in runs.
    expect(await attempt(bob, `await F.runTransaction(db, async (t) => {
      const claim = F.doc(db, 'usernames', 'bob');
      if ((await t.get(claim)).exists()) throw new Error('taken');
      t.set(claim, { uid });
      t.set(F.doc(db, 'users', uid), { username: 'bob', displayName: 'Bob' });
    });`)).toBe(ok);
  });

  test('friend links are written on both sides by either friend', async () => {
    expect(await attempt(alice, `const b = F.writeBatch(db);
      b.set(F.doc(db, 'users', uid, 'friends', '${B}'), { username: 'bob', displayName: 'Bob', addedAt: 1 });
      b.set(F.doc(db, 'users', '${B}', 'friends', uid), { username: 'alice', displayName: 'Alice', addedAt: 1 });
      await b.commit();`)).toBe(ok);
    expect(await attempt(bob, `const b = F.writeBatch(db);
      b.delete(F.doc(db, 'users', uid, 'friends', '${A}'));
      b.delete(F.doc(db, 'users', '${A}', 'friends', uid));
      await b.commit();`)).toBe(ok);
    expect(await attempt(bob, `await F.setDoc(F.doc(db, 'users', '${A}', 'friends', 'carol'), { username: 'carol' });`)).toBe(denied);
  });
});

describe('rooms and challenges', () => {
  test('room members and messages are written only by their own student', async () => {
    expect(await attempt(alice, `await F.setDoc(F.doc(db, 'rooms', 'cafe', 'members', uid), { uid, name: 'Alice', studying: true }, { merge: true });`)).toBe(ok);
    expect(await attempt(bob, `await F.setDoc(F.doc(db, 'rooms', 'cafe', 'members', '${A}'), { uid: '${A}', studying: false }, { merge: true });`)).toBe(denied);
    expect(await attempt(bob, `await F.deleteDoc(F.doc(db, 'rooms', 'cafe', 'members', '${A}'));`)).toBe(denied);
    expect(await attempt(bob, `await F.getDocs(F.collection(db, 'rooms', 'cafe', 'members'));`)).toBe(ok);
    expect(await attempt(bob, `await F.addDoc(F.collection(db, 'rooms', 'cafe', 'messages'), { uid, name: 'Bob', text: 'hi', createdAt: 1 });`)).toBe(ok);
    expect(await attempt(bob, `await F.addDoc(F.collection(db, 'rooms', 'cafe', 'messages'), { uid: '${A}', name: 'Alice', text: 'fake', createdAt: 1 });`)).toBe(denied);
    expect(await attempt(alice, `await F.deleteDoc(F.doc(db, 'rooms', 'cafe', 'members', uid));`)).toBe(ok);
  });

  test("challenges: join and leave only oneself, delete only one's own", async () => {
    const created = await alice.evaluate(async () => {
      const w = window as any;
      const F = w.F;
      const ref = await F.addDoc(F.collection(w.db, 'challenges'), {
        type: 'goal', title: 'Finals', goalSeconds: 36000, days: 7, startsAt: 1, endsAt: 2,
        createdBy: w.au.currentUser.uid, participants: [w.au.currentUser.uid], code: 'ABC234',
      });
      await F.setDoc(F.doc(w.db, 'challenges', ref.id, 'progress', w.au.currentUser.uid), { uid: w.au.currentUser.uid, seconds: 0 });
      return ref.id as string;
    });
    const c = `F.doc(db, 'challenges', '${created}')`;
    expect(await attempt(bob, `const q = await F.getDocs(F.query(F.collection(db, 'challenges'), F.where('code', '==', 'ABC234'), F.limit(1))); if (q.size !== 1) throw new Error('not found');`)).toBe(ok);
    expect(await attempt(bob, `await F.updateDoc(${c}, { participants: F.arrayUnion(uid) });`)).toBe(ok);
    expect(await attempt(bob, `await F.updateDoc(${c}, { participants: F.arrayUnion('carol') });`)).toBe(denied);
    expect(await attempt(bob, `await F.updateDoc(${c}, { participants: F.arrayRemove('${A}') });`)).toBe(denied);
    expect(await attempt(bob, `await F.updateDoc(${c}, { title: 'Mine now' });`)).toBe(denied);
    expect(await attempt(bob, `await F.setDoc(F.doc(db, 'challenges', '${created}', 'progress', uid), { uid, seconds: 0 }, { merge: true });`)).toBe(ok);
    expect(await attempt(bob, `await F.setDoc(F.doc(db, 'challenges', '${created}', 'progress', '${A}'), { uid: '${A}', seconds: 99999 });`)).toBe(denied);
    expect(await attempt(bob, `await F.updateDoc(${c}, { participants: F.arrayRemove(uid) });`)).toBe(ok);
    expect(await attempt(bob, `await F.deleteDoc(${c});`)).toBe(denied);
    expect(await attempt(alice, `await F.deleteDoc(${c});`)).toBe(ok);
  });

  test("a challenge cannot be created in someone else's name", async () => {
    expect(await attempt(bob, `await F.addDoc(F.collection(db, 'challenges'), { type: 'race', title: 'x', createdBy: '${A}', participants: ['${A}'], code: 'ZZZ222' });`)).toBe(denied);
  });
});
