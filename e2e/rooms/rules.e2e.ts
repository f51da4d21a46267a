// The local cloud's access rules for rooms, through the real SDK: a student
// writes only her own desk, posts only as herself, and cannot change rooms or
// messages once they exist.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { attempt, connectApp, signIn } from '../localcloud-auth/flow';
import { launchChromium, type Browser } from '../support/browser';
import { startLocalcloud, type Localcloud } from '../support/localcloud';
import { googleTokensFor } from '../support/oauth';
import { serveSdkPage, type SdkPages } from '../support/sdk-page';

let cloud: Localcloud;
let pages: SdkPages;
let browser: Browser;
let ana: Page, ben: Page, visitor: Page;
let A = '';
let roomId = '';
let messageId = '';

async function device(name: string, email?: string): Promise<[Page, string]> {
  const page = await pages.open(await browser.newContext());
  await connectApp(page, cloud.url, name);
  const uid = email ? await signIn(page, await googleTokensFor(cloud.url, { name, email })) : '';
  return [page, uid];
}

beforeAll(async () => {
  cloud = await startLocalcloud({ memory: true });
  pages = await serveSdkPage();
  browser = await launchChromium();
  [ana, A] = await device('Ana', 'ana@example.com');
  [ben] = await device('Ben', 'ben@example.com');
  [visitor] = await device('visitor');
  roomId = await ana.evaluate(async () => {
    const w = window as any;
    const uid = w.au.currentUser.uid;
    const ref = await w.F.addDoc(w.F.collection(w.db, 'rooms'), { name: 'Den', isPublic: false, code: 'QWE234', ownerId: uid, createdAt: 1 });
    await w.F.setDoc(w.F.doc(w.db, 'rooms', ref.id, 'members', uid), { uid, name: 'Ana', studying: true, since: 1, lastSeen: 2 }, { merge: true });
    const msg = await w.F.addDoc(w.F.collection(w.db, 'rooms', ref.id, 'messages'), { uid, name: 'Ana', text: 'hello', createdAt: 3 });
    return `${ref.id}/${msg.id}`;
  });
  [roomId, messageId] = roomId.split('/') as [string, string];
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await cloud?.stop();
});

const denied = 'permission-denied';

test.each([
  ["setting another student's desk with merge", `await F.setDoc(F.doc(db, 'rooms', ROOM, 'members', A), { uid: A, studying: false, lastSeen: 9 }, { merge: true });`],
  ["updating another student's desk", `await F.updateDoc(F.doc(db, 'rooms', ROOM, 'members', A), { lastSeen: 0 });`],
  ["deleting another student's desk", `await F.deleteDoc(F.doc(db, 'rooms', ROOM, 'members', A));`],
  ["his own desk claiming another student's uid", `await F.setDoc(F.doc(db, 'rooms', 'cafe', 'members', uid), { uid: A, name: 'Ana', lastSeen: 9 });`],
  ["a message in another student's name", `await F.addDoc(F.collection(db, 'rooms', ROOM, 'messages'), { uid: A, name: 'Ana', text: 'fake', createdAt: 4 });`],
  ['a message with no sender', `await F.addDoc(F.collection(db, 'rooms', ROOM, 'messages'), { name: 'Ana', text: 'fake', createdAt: 4 });`],
  ["editing another student's message", `await F.updateDoc(F.doc(db, 'rooms', ROOM, 'messages', MSG), { text: 'edited' });`],
  ["deleting another student's message", `await F.deleteDoc(F.doc(db, 'rooms', ROOM, 'messages', MSG));`],
  ["a room in another student's name", `await F.addDoc(F.collection(db, 'rooms'), { name: 'Mine', isPublic: true, code: 'ABC234', ownerId: A, createdAt: 1 });`],
  ["renaming another student's room", `await F.updateDoc(F.doc(db, 'rooms', ROOM), { name: 'Taken' });`],
  ["making another student's private room public", `await F.updateDoc(F.doc(db, 'rooms', ROOM), { isPublic: true });`],
  ["deleting another student's room", `await F.deleteDoc(F.doc(db, 'rooms', ROOM));`],
])('Ben is refused %s', async (_, op) => {
  const names = `const A = '${A}', ROOM = '${roomId}', MSG = '${messageId}';`;
  expect(await attempt(ben, `${names} ${op}`)).toBe(denied);
});

test("nothing Ben tried changed Ana's desk, message or room", async () => {
  const state = await ana.evaluate(
    async ({ room, msg }) => {
      const w = window as any;
      const uid = w.au.currentUser.uid;
      const desk = (await w.F.getDocFromServer(w.F.doc(w.db, 'rooms', room, 'members', uid))).data();
      const message = (await w.F.getDocFromServer(w.F.doc(w.db, 'rooms', room, 'messages', msg))).data();
      const r = (await w.F.getDocFromServer(w.F.doc(w.db, 'rooms', room))).data();
      return { lastSeen: desk.lastSeen, text: message.text, name: r.name, isPublic: r.isPublic };
    },
    { room: roomId, msg: messageId },
  );
  expect(state).toEqual({ lastSeen: 2, text: 'hello', name: 'Den', isPublic: false });
});

test('Ben may find a private room by code, read its desks and chat, and write his own desk and messages', async () => {
  for (const op of [
    `const q = await F.getDocs(F.query(F.collection(db, 'rooms'), F.where('code', '==', 'QWE234'), F.limit(1))); if (q.size !== 1) throw new Error('not found');`,
    `await F.getDocs(F.collection(db, 'rooms', '${roomId}', 'members'));`,
    `await F.getDocs(F.query(F.collection(db, 'rooms', '${roomId}', 'messages'), F.orderBy('createdAt', 'desc'), F.limit(50)));`,
    `await F.setDoc(F.doc(db, 'rooms', '${roomId}', 'members', uid), { uid, name: 'Ben', studying: false, since: null, lastSeen: 5 }, { merge: true });`,
    `await F.addDoc(F.collection(db, 'rooms', '${roomId}', 'messages'), { uid, name: 'Ben', text: 'hi', createdAt: 6 });`,
    `await F.deleteDoc(F.doc(db, 'rooms', '${roomId}', 'members', uid));`,
  ]) {
    expect(await attempt(ben, op)).toBe('ok');
  }
});

test('a visitor who is not signed in reads and writes nothing of a room', async () => {
  expect(await attempt(visitor, `await F.getDocs(F.collection(db, 'rooms', 'cafe', 'members'));`)).toBe(denied);
  expect(await attempt(visitor, `await F.addDoc(F.collection(db, 'rooms', 'cafe', 'messages'), { uid: 'x', text: 'hi' });`)).toBe(denied);
});
