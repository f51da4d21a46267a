// Runs the model test's operations and queries through the real SDK: writes and
// transactions through the full SDK, one-shot queries and aggregations through
// the lite SDK (server order, no local cache), listeners on a second full
// instance (memory cache) and, when asked, on a third whose cache persists in
// IndexedDB, which also answers getDocs from its cache and the server together.
import * as app from 'firebase/app';
import * as F from 'firebase/firestore';
import * as L from 'firebase/firestore/lite';
import {
  isSentinel,
  type AggResult,
  type AggregationPlan,
  type Op,
  type OpResult,
  type QueryResult,
  type QueryPlan,
  type Rows,
  type WData,
  type WVal,
  type WriteOp,
} from '../model/steps';
import { canon, isMap, isTs, type MapVal, type Val } from '../model/values';

type Sdk = typeof F | typeof L;

function toSdk(sdk: Sdk, v: Val): unknown {
  if (Array.isArray(v)) return v.map((x) => toSdk(sdk, x));
  if (isTs(v)) {
    const seconds = Math.floor(v.t / 1e6);
    return new sdk.Timestamp(seconds, (v.t - seconds * 1e6) * 1000);
  }
  if (isMap(v)) return Object.fromEntries(Object.entries(v.m).map(([k, x]) => [k, toSdk(sdk, x)]));
  return v;
}

function toSdkWrite(v: WVal): unknown {
  if (isSentinel(v)) {
    if ('inc' in v) return F.increment(v.inc);
    if ('union' in v) return F.arrayUnion(...v.union.map((x) => toSdk(F, x)));
    if ('remove' in v) return F.arrayRemove(...v.remove.map((x) => toSdk(F, x)));
    if ('st' in v) return F.serverTimestamp();
    return F.deleteField();
  }
  if (isMap(v)) return Object.fromEntries(Object.entries(v.m).map(([k, x]) => [k, toSdkWrite(x as WVal)]));
  return toSdk(F, v as Val);
}

const toSdkData = (d: WData) => Object.fromEntries(Object.entries(d).map(([k, v]) => [k, toSdkWrite(v)]));

function fromSdk(v: unknown): Val {
  if (v === null || typeof v === 'boolean' || typeof v === 'number' || typeof v === 'string') return v;
  if (Array.isArray(v)) return v.map(fromSdk);
  if (v instanceof F.Timestamp || v instanceof L.Timestamp) return { t: v.seconds * 1e6 + Math.floor(v.nanoseconds / 1000) };
  if (typeof v === 'object')
    return { m: Object.fromEntries(Object.entries(v as object).map(([k, x]) => [k, fromSdk(x)])) };
  throw new Error(`unexpected value ${String(v)}`);
}

const fields = (data: unknown): MapVal => fromSdk(data) as MapVal;
const rowsOf = (snap: { docs: { id: string; data(): unknown }[] }): Rows => snap.docs.map((d) => [d.id, fields(d.data())]);
const failure = (e: unknown) => ({
  ok: false as const,
  code: String((e as { code?: string }).code ?? 'thrown'),
  message: String((e as Error).message ?? e),
});

let writer: F.Firestore;
let watcher: F.Firestore;
let reader: L.Firestore;
let keeper: F.Firestore | undefined;
let keepers = 0;
let project = '';
let port = 0;

async function buildQuery(sdk: Sdk, db: F.Firestore | L.Firestore, q: QueryPlan) {
  const s = sdk as typeof F; // both SDKs share these signatures
  const parts: F.QueryConstraint[] = [];
  for (const [f, op, v] of q.where) parts.push(s.where(f, op, toSdk(sdk, v)));
  for (const [f, dir] of q.orderBy) parts.push(s.orderBy(f, dir));
  for (const c of [q.start, q.end]) {
    if (!c) continue;
    const make = s[c.kind] as (...a: unknown[]) => F.QueryConstraint;
    if ('values' in c) parts.push(make(...c.values.map((v) => toSdk(sdk, v))));
    else parts.push(make(await (sdk as typeof L).getDoc((sdk as typeof L).doc(db as L.Firestore, q.coll, c.doc))));
  }
  if (q.limit !== undefined) parts.push(s.limit(q.limit));
  if (q.limitToLast !== undefined) parts.push(s.limitToLast(q.limitToLast));
  return s.query(s.collection(db as F.Firestore, q.coll), ...parts);
}

function writeInto(batch: F.WriteBatch, w: WriteOp): void {
  const ref = F.doc(writer, w.path);
  if (w.k === 'delete') batch.delete(ref);
  else if (w.k === 'set') batch.set(ref, toSdkData(w.data), { merge: w.merge });
  else {
    const [field, value, ...rest] = w.fields.flatMap(([p, v]) => [p, toSdkWrite(v)]);
    batch.update(ref, field as string, value, ...rest);
  }
}

async function runWrite(op: Op): Promise<OpResult> {
  try {
    if (op.k === 'create') {
      const ref = F.doc(writer, op.path);
      const created = await F.runTransaction(writer, async (tx) => {
        if ((await tx.get(ref)).exists()) return false;
        tx.set(ref, toSdkData(op.data));
        return true;
      });
      return { ok: true, created };
    }
    if (op.k === 'set') await F.setDoc(F.doc(writer, op.path), toSdkData(op.data), { merge: op.merge });
    else if (op.k === 'delete') await F.deleteDoc(F.doc(writer, op.path));
    else if (op.k === 'update') {
      const [field, value, ...rest] = op.fields.flatMap(([p, v]) => [p, toSdkWrite(v)]);
      await F.updateDoc(F.doc(writer, op.path), field as string, value, ...rest);
    } else {
      const batch = F.writeBatch(writer);
      for (const w of op.writes) writeInto(batch, w);
      await batch.commit();
    }
    return { ok: true };
  } catch (e) {
    lastError = failure(e).message;
    return { ok: false, code: failure(e).code };
  }
}
let lastError = '';

interface Listener {
  latest?: string;
  error?: string;
  stop: () => void;
}
let listeners: Listener[] = [];
let wake: (() => void)[] = [];

const make = (name: string) =>
  app.initializeApp({ projectId: project, apiKey: 'fake-api-key', appId: '1:123:web:abc' }, name);

/** Rejects with `what` when `work` takes longer than `ms`, so a hang is reported, not waited out. */
function within<T>(work: Promise<T>, ms: number, what: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout>;
  const late = new Promise<never>((_, fail) => {
    timer = setTimeout(() => fail(Object.assign(new Error(what), { code: 'no-answer' })), ms);
  });
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

const rig = {
  init(cloudPort: number, projectId: string) {
    port = cloudPort;
    project = projectId;
    writer = F.getFirestore(make('writer'));
    F.connectFirestoreEmulator(writer, '127.0.0.1', port);
    watcher = F.initializeFirestore(make('watcher'), { experimentalForceLongPolling: false });
    F.connectFirestoreEmulator(watcher, '127.0.0.1', port);
    reader = L.getFirestore(make('reader'));
    L.connectFirestoreEmulator(reader, '127.0.0.1', port);
  },

  /** A new instance with a persistent cache, its IndexedDB database its own, so no seed sees another's cache. */
  async newKeeper() {
    if (keeper) await F.terminate(keeper);
    keeper = F.initializeFirestore(make(`keeper${keepers++}`), { localCache: F.persistentLocalCache() });
    F.connectFirestoreEmulator(keeper, '127.0.0.1', port);
  },

  /** getDocs through the persistent cache: the cached documents, brought up to date by the server. */
  async cachedQuery(q: QueryPlan, timeoutMs: number): Promise<QueryResult> {
    try {
      const snap = await within(F.getDocs((await buildQuery(F, keeper!, q)) as F.Query), timeoutMs, `no answer in ${timeoutMs} ms`);
      return { ok: true, rows: rowsOf(snap) };
    } catch (e) {
      return failure(e);
    }
  },

  /** Runs one operation, then reads back every document it touched. */
  async op(op: Op): Promise<{ result: OpResult; readback: Record<string, MapVal | null>; error: string }> {
    lastError = '';
    const result = await runWrite(op);
    const paths = op.k === 'batch' ? op.writes.map((w) => w.path) : [op.path];
    const readback: Record<string, MapVal | null> = {};
    await Promise.all(
      [...new Set(paths)].map(async (p) => {
        const snap = await L.getDoc(L.doc(reader, p));
        readback[p] = snap.exists() ? fields(snap.data()) : null;
      }),
    );
    return { result, readback, error: lastError };
  },

  async query(q: QueryPlan): Promise<QueryResult> {
    try {
      return { ok: true, rows: rowsOf(await L.getDocs((await buildQuery(L, reader, q)) as L.Query)) };
    } catch (e) {
      return failure(e);
    }
  },

  async aggregate(a: AggregationPlan): Promise<AggResult> {
    try {
      const q = (await buildQuery(L, reader, a.query)) as L.Query;
      const fields: Record<string, L.AggregateField<number | null>> = { count: L.count() };
      if (a.sum !== undefined) fields.sum = L.sum(a.sum);
      if (a.avg !== undefined) fields.avg = L.average(a.avg);
      const data = (await L.getAggregate(q, fields)).data() as Record<string, number | null>;
      return { ok: true, count: data.count as number, ...('sum' in data ? { sum: data.sum as number } : {}), ...('avg' in data ? { avg: data.avg } : {}) };
    } catch (e) {
      return failure(e);
    }
  },

  /** Listens to each plan; those marked in `persistent` through the persistent cache. */
  async listen(plans: QueryPlan[], persistent: boolean[] = []): Promise<void> {
    for (const [i, plan] of plans.entries()) {
      const l: Listener = { stop: () => {} };
      const q = (await buildQuery(F, persistent[i] ? keeper! : watcher, plan)) as F.Query;
      // Metadata changes too: a query listened again starts from its cached
      // result, and when the server confirms it unchanged only fromCache flips.
      l.stop = F.onSnapshot(
        q,
        { includeMetadataChanges: true },
        (snap) => {
          if (snap.metadata.fromCache) return;
          l.latest = canon(rowsOf(snap) as unknown as Val);
          for (const w of wake.splice(0)) w();
        },
        (e) => {
          l.error = failure(e).message;
          for (const w of wake.splice(0)) w();
        },
      );
      listeners.push(l);
    }
  },

  /** Resolves once every listener's latest snapshot is the expected one, or with what they show at the deadline. */
  async settle(expected: string[], timeoutMs: number): Promise<{ ok: boolean; actual: (string | undefined)[]; errors: string[] }> {
    const report = (ok: boolean) => ({
      ok,
      actual: listeners.map((l) => l.latest),
      errors: listeners.flatMap((l) => (l.error ? [l.error] : [])),
    });
    const done = () => listeners.every((l, i) => l.latest === expected[i]) || listeners.some((l) => l.error);
    const deadline = Date.now() + timeoutMs;
    while (!done()) {
      const left = deadline - Date.now();
      if (left <= 0) return report(false);
      await new Promise<void>((ok) => {
        wake.push(ok);
        setTimeout(ok, left);
      });
    }
    return report(listeners.every((l, i) => l.latest === expected[i]));
  },

  stopListening() {
    for (const l of listeners) l.stop();
    listeners = [];
    wake = [];
  },
};

(window as unknown as { fb: unknown; modelRig: typeof rig }).fb = { app, F, L };
(window as unknown as { modelRig: typeof rig }).modelRig = rig;
document.title = 'model ready';
