// Optimistic transactions from two browser tabs on one counter.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startRig, type Rig } from './harness';

let rig: Rig;

beforeAll(async () => {
  rig = await startRig({ memory: true });
});
afterAll(async () => rig?.close());

it('loses no increment when two tabs run 50 transactions at once', async () => {
  const a = await rig.client();
  const b = await rig.client();
  await a.evaluate(async () => {
    const { F, db } = window as any;
    await F.setDoc(F.doc(db, 'users/u1'), { totalSeconds: 0, username: 'ada' });
  });
  const run = async (count: number) => {
    const { F, db } = window as any;
    const ref = F.doc(db, 'users/u1');
    const results = await Promise.allSettled(
      Array.from({ length: count }, () =>
        F.runTransaction(
          db,
          async (tx: any) => {
            const snap = await tx.get(ref);
            tx.update(ref, { totalSeconds: snap.data().totalSeconds + 1 });
          },
          { maxAttempts: 100 },
        ),
      ),
    );
    return results.filter((r) => r.status === 'fulfilled').length;
  };
  const [okA, okB] = await Promise.all([a.evaluate(run, 25), b.evaluate(run, 25)]);
  const total = await a.evaluate(async () => {
    const { F, db } = window as any;
    return (await F.getDocFromServer(F.doc(db, 'users/u1'))).data().totalSeconds;
  });
  expect({ okA, okB, total }).toEqual({ okA: 25, okB: 25, total: 50 });
  expect(rig.assertions).toEqual([]);
}, 180_000);

it('claims a username once and refuses a transaction that reads a taken claim', async () => {
  const a = await rig.client();
  const claim = async (u: string) => {
    const { F, db } = window as any;
    return F.runTransaction(db, async (tx: any) => {
      const ref = F.doc(db, 'usernames', 'ada');
      const snap = await tx.get(ref);
      if (snap.exists()) throw new Error('taken');
      tx.set(ref, { uid: u });
      tx.set(F.doc(db, 'users', u), { username: 'ada' });
    }).then(
      () => 'ok',
      (e: any) => e.message,
    );
  };
  const first = await a.evaluate(claim, 'x');
  const second = await a.evaluate(claim, 'y');
  const owner = await a.evaluate(async () => {
    const { F, db } = window as any;
    return (await F.getDocFromServer(F.doc(db, 'usernames/ada'))).data().uid;
  });
  expect({ first, second, owner }).toEqual({ first: 'ok', second: 'taken', owner: 'x' });
});
