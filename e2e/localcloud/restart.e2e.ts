// Listeners survive a localcloud restart, and acknowledged writes survive
// both a clean restart and kill -9.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startRig, type Page, type Rig } from './harness';

let rig: Rig;
let listener: Page;
let writer: Page;

beforeAll(async () => {
  rig = await startRig();
  listener = await rig.client();
  writer = await rig.client();
});
afterAll(async () => rig?.close());

const write = (code: string) =>
  writer.evaluate(async (c) => {
    const { F, db } = window as any;
    await new Function('F', 'db', `return (async () => { ${c} })()`)(F, db);
  }, code);

const members = () => listener.evaluate(() => (window as any).members.at(-1));
const waitMembers = (expected: string) =>
  listener.waitForFunction((e) => (window as any).members.at(-1) === e, expected, { timeout: 60_000 });

it('resumes a listener after a restart and shows what changed meanwhile', async () => {
  await listener.evaluate(() => {
    const { F, db } = window as any;
    const w = window as any;
    w.members = [];
    F.onSnapshot(F.query(F.collection(db, 'rooms/r1/members'), F.orderBy('name')), (snap: any) => {
      if (!snap.metadata.fromCache) w.members.push(snap.docs.map((d: any) => d.id).join(','));
    });
  });
  await write(`await F.setDoc(F.doc(db, 'rooms/r1/members/a'), { name: 'a' });
               await F.setDoc(F.doc(db, 'rooms/r1/members/b'), { name: 'b' });`);
  await waitMembers('a,b');

  await rig.cloud.restart();
  // Changed while the listener's old session is gone: b leaves, c joins.
  await write(`await F.deleteDoc(F.doc(db, 'rooms/r1/members/b'));
               await F.setDoc(F.doc(db, 'rooms/r1/members/c'), { name: 'c' });`);
  await waitMembers('a,c');
  expect(await members()).toBe('a,c');
});

it('keeps an acknowledged write through kill -9', async () => {
  await write(`await F.setDoc(F.doc(db, 'rooms/r1/members/d'), { name: 'd' });`);
  await waitMembers('a,c,d');
  await rig.cloud.kill9();
  await rig.cloud.restart();
  const stored = await writer.evaluate(async () => {
    const { F, db } = window as any;
    const snap = await F.getDocFromServer(F.doc(db, 'rooms/r1/members/d'));
    return snap.exists() ? snap.data().name : 'missing';
  });
  expect(stored).toBe('d');
  // The listener reconnects to the new process and keeps receiving changes.
  await write(`await F.setDoc(F.doc(db, 'rooms/r1/members/e'), { name: 'e' });`);
  await waitMembers('a,c,d,e');
  expect(rig.assertions).toEqual([]);
});
