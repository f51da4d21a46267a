// The product's queries and live listeners through the real SDK.
import { beforeAll, describe, expect, it } from 'vitest';
import { useRig, type Page } from './harness';

const used = useRig();
let writer: Page;

beforeAll(async () => {
  writer = await used.rig.client({ longPolling: true });
});

describe('queries', () => {
  it('finds users by document id in runs of 10', async () => {
    const got = await used.page.evaluate(async () => {
      const { F, db } = window as any;
      const ids = Array.from({ length: 23 }, (_, i) => `u${String(i).padStart(2, '0')}`);
      const batch = F.writeBatch(db);
      for (const id of ids) batch.set(F.doc(db, 'users', id), { displayName: id.toUpperCase() });
      batch.set(F.doc(db, 'users/other'), { displayName: 'nope' });
      await batch.commit();
      const found: string[] = [];
      for (let i = 0; i < ids.length; i += 10) {
        const run = ids.slice(i, i + 10);
        const snap = await F.getDocs(F.query(F.collection(db, 'users'), F.where(F.documentId(), 'in', run)));
        found.push(...snap.docs.map((d: any) => d.data().displayName));
      }
      return found;
    });
    expect(got).toEqual(Array.from({ length: 23 }, (_, i) => `U${String(i).padStart(2, '0')}`));
  });

  it('filters by array-contains, equality with limit, and day >= key', async () => {
    const got = await used.page.evaluate(async () => {
      const { F, db } = window as any;
      const batch = F.writeBatch(db);
      batch.set(F.doc(db, 'challenges/a'), { participants: ['u1', 'u2'], code: 'ABC234' });
      batch.set(F.doc(db, 'challenges/b'), { participants: ['u2'], code: 'ZZZ999' });
      batch.set(F.doc(db, 'challenges/c'), { participants: ['u1'], code: 'ABC234' });
      batch.set(F.doc(db, 'challenges/d'), { participants: 'u1', code: 5 });
      for (const [id, day] of [['s1', '2026-09-01'], ['s2', '2026-12-01'], ['s3', '2026-12-15'], ['s4', '2025-01-01']])
        batch.set(F.doc(db, 'users/u1/sessions', id), { day, seconds: 60 });
      batch.set(F.doc(db, 'users/u2/sessions/x'), { day: '2026-12-31', seconds: 60 });
      await batch.commit();
      const ids = (snap: any) => snap.docs.map((d: any) => d.id);
      const contains = ids(
        await F.getDocs(F.query(F.collection(db, 'challenges'), F.where('participants', 'array-contains', 'u1'))),
      );
      const code = ids(
        await F.getDocs(F.query(F.collection(db, 'challenges'), F.where('code', '==', 'ABC234'), F.limit(1))),
      );
      const recent = ids(
        await F.getDocs(F.query(F.collection(db, 'users/u1/sessions'), F.where('day', '>=', '2026-09-17'))),
      );
      return { contains, code, recent };
    });
    expect(got).toEqual({ contains: ['a', 'c'], code: ['a'], recent: ['s2', 's3'] });
  });

  it('orders by createdAt descending with limit and limitToLast', async () => {
    const got = await used.page.evaluate(async () => {
      const { F, db } = window as any;
      const batch = F.writeBatch(db);
      for (let i = 0; i < 60; i++)
        batch.set(F.doc(db, 'rooms/cafe/messages', `m${i}`), { text: `t${i}`, createdAt: 1000 + ((i * 37) % 60) });
      await batch.commit();
      const col = F.collection(db, 'rooms/cafe/messages');
      const newest = await F.getDocs(F.query(col, F.orderBy('createdAt', 'desc'), F.limit(50)));
      const last = await F.getDocs(F.query(col, F.orderBy('createdAt'), F.limitToLast(3)));
      return {
        count: newest.size,
        first: newest.docs.slice(0, 3).map((d: any) => d.data().createdAt),
        end: newest.docs[49].data().createdAt,
        last: last.docs.map((d: any) => d.data().createdAt),
      };
    });
    expect(got).toEqual({ count: 50, first: [1059, 1058, 1057], end: 1010, last: [1057, 1058, 1059] });
  });
});

describe('listeners', () => {
  it('see adds, changes and removes in order', async () => {
    await used.page.evaluate(() => {
      const { F, db } = window as any;
      const w = window as any;
      w.seen = [];
      w.unsub = F.onSnapshot(
        F.query(F.collection(db, 'rooms/r1/members'), F.where('studying', '==', true)),
        (snap: any) => {
          if (snap.metadata.fromCache) return;
          w.seen.push(snap.docChanges().map((c: any) => `${c.type}:${c.doc.id}:${c.doc.data().level}`).join(','));
        },
      );
    });
    const waitFor = (n: number) => used.page.waitForFunction((k) => (window as any).seen.length >= k, n);
    await waitFor(1);
    const step = async (fn: string, n: number) => {
      await writer.evaluate(async (code) => {
        const { F, db } = window as any;
        await new Function('F', 'db', `return (async () => { ${code} })()`)(F, db);
      }, fn);
      await waitFor(n);
    };
    await step(`await F.setDoc(F.doc(db, 'rooms/r1/members/a'), { studying: true, level: 1 });`, 2);
    await step(`await F.setDoc(F.doc(db, 'rooms/r1/members/b'), { studying: false, level: 2 });
                await F.setDoc(F.doc(db, 'rooms/r1/members/b'), { studying: true, level: 2 }, { merge: true });`, 3);
    await step(`await F.updateDoc(F.doc(db, 'rooms/r1/members/a'), { level: 5 });`, 4);
    await step(`await F.updateDoc(F.doc(db, 'rooms/r1/members/b'), { studying: false });`, 5);
    await step(`await F.deleteDoc(F.doc(db, 'rooms/r1/members/a'));`, 6);
    const seen = await used.page.evaluate(() => {
      const w = window as any;
      w.unsub();
      return w.seen;
    });
    expect(seen).toEqual(['', 'added:a:1', 'added:b:2', 'modified:a:5', 'removed:b:2', 'removed:a:5']);
  });

  it('keeps a limited chat window when new messages push old ones out', async () => {
    await used.page.evaluate(() => {
      const { F, db } = window as any;
      const w = window as any;
      w.windows = [];
      w.unsub = F.onSnapshot(
        F.query(F.collection(db, 'rooms/r2/messages'), F.orderBy('createdAt', 'desc'), F.limit(3)),
        (snap: any) => {
          if (!snap.metadata.fromCache && !snap.metadata.hasPendingWrites)
            w.windows.push(snap.docs.map((d: any) => d.data().text).join(''));
        },
      );
    });
    for (const [i, text] of ['a', 'b', 'c', 'd', 'e'].entries()) {
      await writer.evaluate(
        async ({ i, text }) => {
          const { F, db } = window as any;
          await F.addDoc(F.collection(db, 'rooms/r2/messages'), { text, createdAt: 100 + i });
        },
        { i, text },
      );
      await used.page.waitForFunction((t) => (window as any).windows.at(-1)?.startsWith(t), text);
    }
    await writer.evaluate(async () => {
      const { F, db } = window as any;
      const snap = await F.getDocs(F.query(F.collection(db, 'rooms/r2/messages'), F.where('text', '==', 'e')));
      await F.deleteDoc(snap.docs[0].ref);
    });
    await used.page.waitForFunction(() => (window as any).windows.at(-1) === 'dcb');
    const last = await used.page.evaluate(() => {
      const w = window as any;
      w.unsub();
      return w.windows.at(-1);
    });
    expect(last).toBe('dcb');
  });

  it('reports a document appearing and disappearing', async () => {
    await used.page.evaluate(() => {
      const { F, db } = window as any;
      const w = window as any;
      w.states = [];
      w.unsub = F.onSnapshot(F.doc(db, 'users/u9'), (snap: any) => {
        if (!snap.metadata.fromCache) w.states.push(snap.exists() ? snap.data().totalSeconds : 'none');
      });
    });
    await used.page.waitForFunction(() => (window as any).states.length === 1);
    for (const value of [60, 120]) {
      await writer.evaluate(async (v) => {
        const { F, db } = window as any;
        await F.setDoc(F.doc(db, 'users/u9'), { totalSeconds: v });
      }, value);
      await used.page.waitForFunction((v) => (window as any).states.at(-1) === v, value);
    }
    await writer.evaluate(async () => {
      const { F, db } = window as any;
      await F.deleteDoc(F.doc(db, 'users/u9'));
    });
    await used.page.waitForFunction(() => (window as any).states.at(-1) === 'none');
    const states = await used.page.evaluate(() => {
      const w = window as any;
      w.unsub();
      return w.states;
    });
    expect(states).toEqual(['none', 60, 120, 'none']);
  });
});
