// Single-document reads and writes through the real SDK against localcloud.
import { describe, expect, it } from 'vitest';
import { useRig } from './harness';

const used = useRig();

describe('documents', () => {
  it('round-trips every value type', async () => {
    const got = await used.page.evaluate(async () => {
      const { F, db } = window as any;
      const ref = F.doc(db, 'kinds/all');
      const when = new F.Timestamp(1_700_000_000, 123_456_000);
      await F.setDoc(ref, {
        nothing: null,
        yes: true,
        int: 42,
        big: -9007199254740991,
        dbl: 1.5,
        nan: NaN,
        inf: -Infinity,
        when,
        text: 'Zoë 🎉 漢字',
        bytes: F.Bytes.fromUint8Array(new Uint8Array([0, 1, 254, 255])),
        ref: F.doc(db, 'users/u1'),
        geo: new F.GeoPoint(48.1, 11.5),
        list: [1, 'two', { three: 3 }],
        empty: [],
        map: { inner: { deep: 'x' }, none: {} },
      });
      const snap = await F.getDocFromServer(ref);
      const d = snap.data();
      return {
        exists: snap.exists(),
        nothing: d.nothing,
        yes: d.yes,
        int: d.int,
        big: d.big,
        dbl: d.dbl,
        nan: Number.isNaN(d.nan),
        inf: d.inf,
        when: d.when.isEqual(when),
        text: d.text,
        bytes: Array.from(d.bytes.toUint8Array()),
        ref: d.ref.path,
        geo: [d.geo.latitude, d.geo.longitude],
        list: d.list,
        empty: d.empty,
        map: d.map,
      };
    });
    expect(got).toEqual({
      exists: true,
      nothing: null,
      yes: true,
      int: 42,
      big: -9007199254740991,
      dbl: 1.5,
      nan: true,
      inf: -Infinity,
      when: true,
      text: 'Zoë 🎉 漢字',
      bytes: [0, 1, 254, 255],
      ref: 'users/u1',
      geo: [48.1, 11.5],
      list: [1, 'two', { three: 3 }],
      empty: [],
      map: { inner: { deep: 'x' }, none: {} },
    });
  });

  it('sets, merges, updates and deletes', async () => {
    const got = await used.page.evaluate(async () => {
      const { F, db } = window as any;
      const ref = F.doc(db, 'rooms/r1/members/u1');
      const missing = (await F.getDoc(ref)).exists();
      await F.setDoc(ref, { name: 'Ada', level: 3, studying: false, since: null });
      await F.setDoc(ref, { studying: true, since: 1000, nested: { a: 1 } }, { merge: true });
      const merged = (await F.getDocFromServer(ref)).data();
      await F.updateDoc(ref, { level: 4, 'nested.b': 2, since: F.deleteField() });
      const updated = (await F.getDocFromServer(ref)).data();
      await F.setDoc(ref, { only: 'this' });
      const replaced = (await F.getDocFromServer(ref)).data();
      await F.deleteDoc(ref);
      const deleted = (await F.getDocFromServer(ref)).exists();
      await F.deleteDoc(ref); // deleting a missing document succeeds
      let updateMissing = '';
      try {
        await F.updateDoc(F.doc(db, 'rooms/r1/members/nobody'), { level: 1 });
      } catch (e: any) {
        updateMissing = e.code;
      }
      // The write stream keeps working after a refused write.
      await F.setDoc(F.doc(db, 'after/ok'), { ok: true });
      const after = (await F.getDocFromServer(F.doc(db, 'after/ok'))).data();
      return { missing, merged, updated, replaced, deleted, updateMissing, after };
    });
    expect(got).toEqual({
      missing: false,
      merged: { name: 'Ada', level: 3, studying: true, since: 1000, nested: { a: 1 } },
      updated: { name: 'Ada', level: 4, studying: true, nested: { a: 1, b: 2 } },
      replaced: { only: 'this' },
      deleted: false,
      updateMissing: 'not-found',
      after: { ok: true },
    });
  });

  it('applies increment, array union/remove and server time', async () => {
    const got = await used.page.evaluate(async () => {
      const { F, db } = window as any;
      const ref = F.doc(db, 'challenges/c1');
      const before = Date.now();
      await F.setDoc(ref, { participants: ['a'], seconds: 5, createdAt: F.serverTimestamp() });
      await F.updateDoc(ref, { participants: F.arrayUnion('b', 'a', 'c'), seconds: F.increment(60) });
      await F.updateDoc(ref, { participants: F.arrayRemove('a') });
      await F.updateDoc(ref, { fresh: F.increment(2.5), seconds: F.increment(-5) });
      const snap = await F.getDocFromServer(ref);
      const d = snap.data();
      const created = d.createdAt.toMillis();
      return {
        participants: d.participants,
        seconds: d.seconds,
        fresh: d.fresh,
        createdInRange: created >= before - 5000 && created <= Date.now() + 5000,
      };
    });
    expect(got).toEqual({ participants: ['b', 'c'], seconds: 60, fresh: 2.5, createdInRange: true });
  });

  it('commits a batch all or nothing', async () => {
    const got = await used.page.evaluate(async () => {
      const { F, db } = window as any;
      const a = F.doc(db, 'users/a/friends/b');
      const b = F.doc(db, 'users/b/friends/a');
      const batch = F.writeBatch(db);
      batch.set(a, { username: 'bee' });
      batch.set(b, { username: 'ay' });
      await batch.commit();
      const both = [(await F.getDocFromServer(a)).exists(), (await F.getDocFromServer(b)).exists()];
      // The second write fails its precondition, so the first must not land.
      const bad = F.writeBatch(db);
      bad.delete(a);
      bad.update(F.doc(db, 'users/none/friends/x'), { username: 'x' });
      let code = '';
      try {
        await bad.commit();
      } catch (e: any) {
        code = e.code;
      }
      const stillThere = (await F.getDocFromServer(a)).exists();
      return { both, code, stillThere };
    });
    expect(got).toEqual({ both: [true, true], code: 'not-found', stillThere: true });
  });

  it('adds documents with auto ids', async () => {
    const got = await used.page.evaluate(async () => {
      const { F, db } = window as any;
      const ref = await F.addDoc(F.collection(db, 'rooms/cafe/messages'), { text: 'hi', createdAt: 1 });
      const snap = await F.getDocFromServer(ref);
      return { id: ref.id.length, text: snap.data().text };
    });
    expect(got).toEqual({ id: 20, text: 'hi' });
  });
});
