// One row of the access-rules matrix, how a page runs it through the real
// Firebase SDK, and the state the cloud should hold after the rows that went
// through, so a refused write can be shown to have changed nothing.
import type { Page } from 'playwright-core';

export type Who = 'alice' | 'bob' | 'carol' | 'visitor';
/** The operation the rules see (batch and transaction: several writes at once). */
export type Op = 'get' | 'list' | 'create' | 'update' | 'delete' | 'batch' | 'transaction';
export type Outcome = 'ok' | 'permission-denied';

/**
 * Field values as plain JSON, where a one-key object stands for an SDK
 * sentinel: {$union: [...]}, {$remove: [...]}, {$inc: n}, {$now: true},
 * {$delete: true}.
 */
export type Fields = Record<string, unknown>;

/** A query constraint; the field "__id__" means the document id. */
export type Constraint =
  | ['where', string, string, unknown]
  | ['orderBy', string, ('asc' | 'desc')?]
  | ['limit', number];

export interface Write {
  kind: 'set' | 'merge' | 'update' | 'delete';
  path: string;
  data?: Fields;
}

export interface Row {
  who: Who;
  op: Op;
  /** Document path, or collection path for list and add; {A}, {B}, {C} stand for the students' uids. */
  path: string;
  expect: Outcome;
  /** Why this row is allowed or refused, in a few words. */
  why: string;
  /**
   * The SDK call when it is not the plain one (get: getDocFromServer, list:
   * getDocsFromServer, create: setDoc, update: updateDoc): a live listener
   * (watch), a collection-group query (group), a count on the server
   * (count: runAggregationQuery), addDoc (add), setDoc over an
   * existing document (set) or setDoc with merge (merge).
   */
  via?: 'watch' | 'group' | 'count' | 'add' | 'set' | 'merge';
  data?: Fields;
  query?: Constraint[];
  /** batch and transaction: the writes, in order; a transaction reads `reads` first. */
  writes?: Write[];
  reads?: string[];
  /** What an allowed read returns: some fields of a document, or the ids a query finds. */
  sees?: Fields | string[];
}

/** What the page reports back about one row. */
export interface Result {
  code: string;
  /** get: the document's fields (null when missing); list: the ids found; count: {count}. */
  seen?: Fields | null | string[];
  /** add: the path of the new document. */
  added?: string;
}

/** Replaces {A}, {B} and {C} in every string of a value. */
export function withUids<T>(value: T, uids: Record<'A' | 'B' | 'C', string>): T {
  const text = JSON.stringify(value).replace(/\{([ABC])\}/g, (_, k: 'A' | 'B' | 'C') => uids[k]);
  return JSON.parse(text) as T;
}

/** The writes one row makes, with add's new path once known. */
export function writesOf(row: Row, added?: string): Write[] {
  switch (row.op) {
    case 'create':
    case 'update': {
      const kind = row.via === 'merge' ? 'merge' : row.via === 'set' || row.op === 'create' ? 'set' : 'update';
      const path = row.via === 'add' ? (added ?? `${row.path}/?`) : row.path;
      return [{ kind, path, data: row.data ?? {} }];
    }
    case 'delete':
      return [{ kind: 'delete', path: row.path }];
    case 'batch':
    case 'transaction':
      return row.writes ?? [];
    default:
      return [];
  }
}

/** Runs one row on a page that has `window.F` and `window.db`; never throws. */
export async function runRow(page: Page, row: Row): Promise<Result> {
  return page.evaluate(async (r: Row): Promise<Result> => {
    const w = window as any;
    const F = w.F;
    const db = w.db;
    const value = (v: any): any => {
      if (Array.isArray(v)) return v.map(value);
      if (v === null || typeof v !== 'object') return v;
      if ('$union' in v) return F.arrayUnion(...v.$union);
      if ('$remove' in v) return F.arrayRemove(...v.$remove);
      if ('$inc' in v) return F.increment(v.$inc);
      if ('$now' in v) return F.serverTimestamp();
      if ('$delete' in v) return F.deleteField();
      return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, value(x)]));
    };
    const fields = (d: any) => value(d ?? {});
    const field = (name: string) => (name === '__id__' ? F.documentId() : name);
    const constraints = (r.query ?? []).map((c: any[]) =>
      c[0] === 'where' ? F.where(field(c[1]), c[2], c[3]) : c[0] === 'orderBy' ? F.orderBy(field(c[1]), c[2] ?? 'asc') : F.limit(c[1]),
    );
    const plain = (d: any): any => JSON.parse(JSON.stringify(d ?? null));
    // A listener's first answer from the server, or its error.
    const firstFromServer = (target: any, seen: (snap: any) => any) =>
      new Promise<any>((resolve, reject) => {
        const stop = F.onSnapshot(
          target,
          { includeMetadataChanges: true },
          (snap: any) => {
            if (snap.metadata.fromCache) return;
            stop();
            resolve(seen(snap));
          },
          (error: any) => reject(error),
        );
      });
    const ids = (snap: any) => snap.docs.map((d: any) => d.id);
    const apply = (target: any, write: any) => {
      const ref = F.doc(db, write.path);
      if (write.kind === 'delete') return target.delete(ref);
      if (write.kind === 'update') return target.update(ref, fields(write.data));
      return target.set(ref, fields(write.data), write.kind === 'merge' ? { merge: true } : {});
    };
    try {
      switch (r.op) {
        case 'get': {
          const ref = F.doc(db, r.path);
          if (r.via === 'watch') return { code: 'ok', seen: await firstFromServer(ref, (s: any) => plain(s.data())) };
          return { code: 'ok', seen: plain((await F.getDocFromServer(ref)).data()) };
        }
        case 'list': {
          const base = r.via === 'group' ? F.collectionGroup(db, r.path) : F.collection(db, r.path);
          const q = F.query(base, ...constraints);
          if (r.via === 'watch') return { code: 'ok', seen: await firstFromServer(q, ids) };
          if (r.via === 'count') return { code: 'ok', seen: { count: (await F.getCountFromServer(q)).data().count } };
          return { code: 'ok', seen: ids(await F.getDocsFromServer(q)) };
        }
        case 'create':
        case 'update': {
          if (r.via === 'add') {
            const ref = await F.addDoc(F.collection(db, r.path), fields(r.data));
            return { code: 'ok', added: ref.path };
          }
          const ref = F.doc(db, r.path);
          if (r.via === 'merge') await F.setDoc(ref, fields(r.data), { merge: true });
          else if (r.via === 'set' || r.op === 'create') await F.setDoc(ref, fields(r.data));
          else await F.updateDoc(ref, fields(r.data));
          return { code: 'ok' };
        }
        case 'delete':
          await F.deleteDoc(F.doc(db, r.path));
          return { code: 'ok' };
        case 'batch': {
          const batch = F.writeBatch(db);
          for (const write of r.writes ?? []) apply(batch, write);
          await batch.commit();
          return { code: 'ok' };
        }
        case 'transaction':
          await F.runTransaction(db, async (tx: any) => {
            for (const path of r.reads ?? []) await tx.get(F.doc(db, path));
            for (const write of r.writes ?? []) apply(tx, write);
          });
          return { code: 'ok' };
      }
      return { code: `unknown op ${r.op}` };
    } catch (error: any) {
      return { code: String(error?.code ?? error?.message ?? error) };
    }
  }, row);
}

/** Stands for a server timestamp in expected fields: any stored value will do. */
export const ANY = '<any value>';

/** The documents the cloud should hold: path → fields. */
export type State = Map<string, Fields>;

function fieldAfter(before: unknown, v: unknown): unknown {
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return v;
  const s = v as Record<string, unknown>;
  const list = Array.isArray(before) ? before : [];
  if ('$union' in s) return [...list, ...(s.$union as unknown[]).filter((x) => !list.includes(x))];
  if ('$remove' in s) return list.filter((x) => !(s.$remove as unknown[]).includes(x));
  if ('$inc' in s) return (typeof before === 'number' ? before : 0) + (s.$inc as number);
  if ('$now' in s) return ANY;
  return Object.fromEntries(Object.entries(s).map(([k, x]) => [k, fieldAfter(undefined, x)]));
}

/** Applies one write that the cloud accepted to the expected state. */
export function applyWrite(state: State, write: Write): void {
  if (write.kind === 'delete') {
    state.delete(write.path);
    return;
  }
  const before = write.kind === 'set' ? {} : (state.get(write.path) ?? {});
  const after: Fields = { ...before };
  for (const [key, v] of Object.entries(write.data ?? {})) {
    if (v !== null && typeof v === 'object' && '$delete' in v) delete after[key];
    else after[key] = fieldAfter(before[key], v);
  }
  state.set(write.path, after);
}

/** Stored fields as the SDK reads them, with any server timestamp where the state expects ANY. */
export function matchesExpected(actual: Fields, expected: Fields): boolean {
  const keys = new Set([...Object.keys(actual), ...Object.keys(expected)]);
  for (const key of keys) {
    if (!(key in actual) || !(key in expected)) return false;
    if (expected[key] === ANY) continue;
    if (JSON.stringify(actual[key]) !== JSON.stringify(expected[key])) return false;
  }
  return true;
}
