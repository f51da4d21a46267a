// Firestore semantics the SDK relies on, checked through the real SDK:
// commits that change nothing, delete-then-update, membership filters,
// reserved and numeric ids, vectors, and the service's query refusals.
import { describe, expect, it } from 'vitest';
import { useRig } from './harness';

const used = useRig();

/** Runs `body` in the page with F (the SDK) and db; a rejection becomes { error: code, message }. */
function run<T>(body: string): Promise<T | { error: string; message: string }> {
  return used.page.evaluate(async (code) => {
    const { F, db } = window as any;
    try {
      return await new Function('F', 'db', `return (async () => { ${code} })()`)(F, db);
    } catch (e: any) {
      return { error: String(e.code), message: String(e.message) };
    }
  }, body);
}

describe('commits', () => {
  it('refuses an update after a delete of the same document in one transaction', async () => {
    const got = await run(`
      const ref = F.doc(db, 'c/d');
      await F.setDoc(ref, { n: 1 });
      await F.runTransaction(db, async (tx) => { tx.delete(ref); tx.update(ref, { n: 2 }); });
    `);
    expect(got).toMatchObject({ error: 'invalid-argument' });
    // Other orders still commit.
    const after = await run(`
      const ref = F.doc(db, 'c/d');
      await F.runTransaction(db, async (tx) => { tx.update(ref, { n: 3 }); tx.delete(ref); });
      await F.runTransaction(db, async (tx) => { tx.delete(ref); tx.set(ref, { n: 4 }); });
      return (await F.getDocFromServer(ref)).data();
    `);
    expect(after).toEqual({ n: 4 });
  });

  it('keeps the version a transaction read when another write changes nothing', async () => {
    const attempts = await run(`
      const ref = F.doc(db, 'c/same');
      await F.setDoc(ref, { n: 1 });
      let attempts = 0;
      await F.runTransaction(db, async (tx) => {
        attempts++;
        await tx.get(ref);
        if (attempts === 1) await F.setDoc(ref, { n: 1 });
        tx.set(F.doc(db, 'c/other'), { seen: true });
      });
      return attempts;
    `);
    expect(attempts).toBe(1);
  });
});

describe('queries', () => {
  it('matches arrays inside in and not-in, never null or NaN through in and array-contains-any', async () => {
    const got = await run(`
      const col = F.collection(db, 'places');
      await F.setDoc(F.doc(col, 'pair'), { zip: [98101, 98102], v: 1, tags: [null] });
      await F.setDoc(F.doc(col, 'one'), { zip: 98101, v: null, tags: [NaN] });
      await F.setDoc(F.doc(col, 'other'), { zip: 98103, v: NaN, tags: ['x'] });
      const ids = async (...c) => (await F.getDocsFromServer(F.query(col, ...c))).docs.map((d) => d.id);
      const count = async (...c) => (await F.getCountFromServer(F.query(col, ...c))).data().count;
      return {
        in: await ids(F.where('zip', 'in', [98101, [98101, 98102]])),
        notIn: await ids(F.where('zip', 'not-in', [98103, [98101, 98102]])),
        inNullNan: await count(F.where('v', 'in', [null, NaN, 1])),
        anyNullNan: await count(F.where('tags', 'array-contains-any', [null, NaN])),
        isNull: await count(F.where('v', '==', null)),
      };
    `);
    expect(got).toEqual({ in: ['one', 'pair'], notIn: ['one'], inNullNan: 1, anyNullNan: 0, isNull: 1 });
  });

  it('orders numeric ids as the SDK does in document-id ranges', async () => {
    const got = await run(`
      const col = F.collection(db, 'nums');
      for (const id of ['__id10__', '__id-3__', '__id9__', 'a', '__id2__']) await F.setDoc(F.doc(col, id), { x: 1 });
      const ids = async (...c) => (await F.getDocsFromServer(F.query(col, ...c))).docs.map((d) => d.id);
      return { all: await ids(), after: await ids(F.where(F.documentId(), '>', '__id9__')),
               before: await ids(F.where(F.documentId(), '<', '__id9__')) };
    `);
    expect(got).toEqual({
      all: ['__id-3__', '__id2__', '__id9__', '__id10__', 'a'],
      after: ['__id10__', 'a'],
      before: ['__id-3__', '__id2__'],
    });
  });

  it('compares vectors only with vectors, shorter first', async () => {
    const got = await run(`
      const col = F.collection(db, 'vecs');
      await F.setDoc(F.doc(col, 'long'), { v: F.vector([1, 1, 1]) });
      await F.setDoc(F.doc(col, 'big'), { v: F.vector([9]) });
      await F.setDoc(F.doc(col, 'small'), { v: F.vector([2]) });
      await F.setDoc(F.doc(col, 'map'), { v: { a: 1 } });
      const snap = await F.getDocsFromServer(F.query(col, F.where('v', '>', F.vector([5]))));
      return snap.docs.map((d) => d.id);
    `);
    expect(got).toEqual(['big', 'long']);
  });

  it('refuses what the service refuses, with its messages', async () => {
    const got = await run(`
      const col = F.collection(db, 'q');
      await F.setDoc(F.doc(col, 'doc1'), { key: 1, a: 2, b: 3 });
      const fail = async (p) => { try { await p; return 'ok'; } catch (e) { return e.code + ': ' + e.message; } };
      const agg = {};
      for (const f of ['a', 'b', 'c', 'd', 'e', 'f']) agg[f] = F.sum(f);
      return {
        aggregations: await fail(F.getAggregateFromServer(col, agg)),
        five: await fail(F.getAggregateFromServer(col, { a: F.sum('a'), b: F.sum('b'), c: F.count(), d: F.average('a'), e: F.sum('key') })),
        afterKey: await fail(F.getDocsFromServer(F.query(col, F.where('a', '>', 1), F.where('b', '>', 1), F.orderBy(F.documentId())))),
        keyEquality: await fail(F.getDocsFromServer(F.query(col, F.where('key', '!=', 42), F.where(F.documentId(), '==', 'doc1')))),
      };
    `);
    expect(got).toEqual({
      aggregations: expect.stringMatching(/^invalid-argument: .*maximum number of aggregations/),
      five: 'ok',
      afterKey: 'invalid-argument: order by clause cannot contain more fields after the key',
      keyEquality:
        'invalid-argument: Equality on key is not allowed if there are other inequality fields and key does not appear in inequalities.',
    });
  });
});

describe('ids', () => {
  it('refuses reserved ids for writes, reads and listens, but not numeric ones', async () => {
    const got = await run(`
      const fail = async (p) => { try { await p; return 'ok'; } catch (e) { return e.code; } };
      const listen = (ref) => new Promise((ok) => {
        const stop = F.onSnapshot(ref, () => { stop(); ok('ok'); }, (e) => ok(e.code));
      });
      return {
        write: await fail(F.setDoc(F.doc(db, 'c/__x__'), { n: 1 })),
        collection: await fail(F.setDoc(F.doc(db, '__c__/d'), { n: 1 })),
        read: await fail(F.getDocFromServer(F.doc(db, 'c/__x__'))),
        query: await fail(F.getDocsFromServer(F.collection(db, '__c__'))),
        listen: await listen(F.doc(db, 'c/__x__')),
        numeric: await fail(F.setDoc(F.doc(db, 'c/__id7__'), { n: 1 })),
      };
    `);
    expect(got).toEqual({
      write: 'invalid-argument',
      collection: 'invalid-argument',
      read: 'invalid-argument',
      query: 'invalid-argument',
      listen: 'invalid-argument',
      numeric: 'ok',
    });
  });
});
