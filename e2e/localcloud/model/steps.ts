// Plain-data descriptions of writes and queries, run by the model and by the SDK page alike.
import type { MapVal, Val } from './values';

/** Field transforms and deletes, written where a value would go. */
export type Sentinel = { inc: number } | { union: Val[] } | { remove: Val[] } | { st: true } | { del: true };
/** A value in written data: sentinels may sit at any depth of a map. */
export type WVal = Val | Sentinel | { m: { [key: string]: WVal } };
export type WData = { [field: string]: WVal };

export type WriteOp =
  | { k: 'set'; path: string; data: WData; merge: boolean }
  | { k: 'update'; path: string; fields: [string, WVal][] }
  | { k: 'delete'; path: string };

export type Op =
  | WriteOp
  | { k: 'batch'; writes: WriteOp[] }
  /** Transaction that reads the document and writes it only when absent. */
  | { k: 'create'; path: string; data: WData };

export type OpResult = { ok: true; created?: boolean } | { ok: false; code: string };

export type WhereOp =
  | '=='
  | '!='
  | '<'
  | '<='
  | '>'
  | '>='
  | 'in'
  | 'not-in'
  | 'array-contains'
  | 'array-contains-any';

export type CursorKind = 'startAt' | 'startAfter' | 'endAt' | 'endBefore';
/** A cursor by field values, or by the snapshot of a document of the collection. */
export type Cursor = { kind: CursorKind; values: Val[] } | { kind: CursorKind; doc: string };

export interface QueryPlan {
  coll: string;
  where: [string, WhereOp, Val][];
  orderBy: [string, 'asc' | 'desc'][];
  limit?: number;
  limitToLast?: number;
  start?: Cursor;
  end?: Cursor;
}

export interface AggregationPlan {
  query: QueryPlan;
  sum?: string;
  avg?: string;
}

/** Documents of a query result in order, as [id, fields]. */
export type Rows = [string, MapVal][];
export type QueryResult = { ok: true; rows: Rows } | { ok: false; code: string; message: string };
export type AggResult = { ok: true; count: number; sum?: number; avg?: number | null } | { ok: false; code: string; message: string };

export const isSentinel = (v: WVal): v is Sentinel =>
  typeof v === 'object' && v !== null && !Array.isArray(v) && ('inc' in v || 'union' in v || 'remove' in v || 'st' in v || 'del' in v);
