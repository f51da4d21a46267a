// Query semantics of the model: filters, implicit ordering, cursors, limits, aggregations.
import type { AggregationPlan, Cursor, QueryPlan, Rows, WhereOp } from './steps';
import type { Fields, Store } from './store';
import { compareStrings, compareValues, getField, typeRank, valuesEqual, type Val } from './values';

const INEQUALITIES: WhereOp[] = ['<', '<=', '>', '>=', '!=', 'not-in'];
export const isInequality = (op: WhereOp) => INEQUALITIES.includes(op);

function matches(fields: Fields, [path, op, want]: [string, WhereOp, Val]): boolean {
  const v = getField(fields, path);
  if (v === undefined) return false;
  switch (op) {
    case '==':
      if (typeof want === 'number' && Number.isNaN(want)) return typeof v === 'number' && Number.isNaN(v);
      return valuesEqual(v, want);
    case '!=':
      return v !== null && !valuesEqual(v, want);
    case '<':
    case '<=':
    case '>':
    case '>=': {
      // Range filters only match values of the operand's own type.
      if (typeRank(v) !== typeRank(want)) return false;
      const c = compareValues(v, want);
      return op === '<' ? c < 0 : op === '<=' ? c <= 0 : op === '>' ? c > 0 : c >= 0;
    }
    case 'in':
      return (want as Val[]).some((w) => valuesEqual(v, w));
    case 'not-in':
      // A null in the list matches nothing; null values are never "not in".
      if ((want as Val[]).includes(null)) return false;
      return v !== null && !(want as Val[]).some((w) => valuesEqual(v, w));
    case 'array-contains':
      return Array.isArray(v) && v.some((x) => valuesEqual(x, want));
    case 'array-contains-any':
      return Array.isArray(v) && v.some((x) => (want as Val[]).some((w) => valuesEqual(x, w)));
  }
}

export const NAME = '__name__';

/** Explicit orderings, then inequality fields not yet ordered, then the document name. */
export function normalizedOrder(q: QueryPlan): [string, 'asc' | 'desc'][] {
  const order = [...q.orderBy];
  const last = order.length ? order[order.length - 1]![1] : 'asc';
  const ineq = [...new Set(q.where.filter(([, op]) => isInequality(op)).map(([f]) => f))]
    .filter((f) => !order.some(([o]) => o === f))
    .sort((a, b) => compareSegments(a.split('.'), b.split('.')));
  for (const f of ineq) order.push([f, last]);
  order.push([NAME, last]);
  return order;
}

function compareSegments(a: string[], b: string[]): number {
  for (let i = 0; i < Math.min(a.length, b.length); i++) {
    const c = compareStrings(a[i]!, b[i]!);
    if (c !== 0) return c;
  }
  return a.length - b.length;
}

interface Row {
  id: string;
  fields: Fields;
}

const keyOf = (row: Row, field: string): Val => (field === NAME ? row.id : getField(row.fields, field)!);

function compareRows(order: [string, 'asc' | 'desc'][], a: Row, b: Row): number {
  for (const [f, dir] of order) {
    // Within one collection names compare by id.
    const c = f === NAME ? compareStrings(a.id, b.id) : compareValues(keyOf(a, f), keyOf(b, f));
    if (c !== 0) return dir === 'asc' ? c : -c;
  }
  return 0;
}

/** Position of a row against a cursor: negative before it, 0 on it (for its given prefix), positive after it. */
function compareToCursor(order: [string, 'asc' | 'desc'][], row: Row, values: Val[]): number {
  for (let i = 0; i < values.length; i++) {
    const [f, dir] = order[i]!;
    const c = f === NAME ? compareStrings(row.id, values[i] as string) : compareValues(keyOf(row, f), values[i]!);
    if (c !== 0) return dir === 'asc' ? c : -c;
  }
  return 0;
}

/** The values a document snapshot stands for as a cursor, or why it cannot be one. */
export function cursorValues(store: Store, q: QueryPlan, cursor: Cursor): Val[] | string {
  if ('values' in cursor) return cursor.values;
  const fields = store.docs.get(`${q.coll}/${cursor.doc}`);
  if (!fields) return 'missing document';
  const out: Val[] = [];
  for (const [f] of normalizedOrder(q)) {
    if (f === NAME) out.push(cursor.doc);
    else {
      const v = getField(fields, f);
      if (v === undefined) return `document lacks ${f}`;
      out.push(v);
    }
  }
  return out;
}

function inCollection(path: string, coll: string): string | undefined {
  if (!path.startsWith(`${coll}/`)) return undefined;
  const id = path.slice(coll.length + 1);
  return id.includes('/') ? undefined : id;
}

export function runQuery(store: Store, q: QueryPlan): Rows {
  const order = normalizedOrder(q);
  let rows: Row[] = [];
  for (const [path, fields] of store.docs) {
    const id = inCollection(path, q.coll);
    if (id === undefined) continue;
    if (!q.where.every((w) => matches(fields, w))) continue;
    // Ordering by a field keeps only documents that have it.
    if (!order.every(([f]) => f === NAME || getField(fields, f) !== undefined)) continue;
    rows.push({ id, fields });
  }
  rows.sort((a, b) => compareRows(order, a, b));
  if (q.start) {
    const values = cursorValues(store, q, q.start) as Val[];
    const inclusive = q.start.kind === 'startAt';
    rows = rows.filter((r) => {
      const c = compareToCursor(order, r, values);
      return inclusive ? c >= 0 : c > 0;
    });
  }
  if (q.end) {
    const values = cursorValues(store, q, q.end) as Val[];
    const inclusive = q.end.kind === 'endAt';
    rows = rows.filter((r) => {
      const c = compareToCursor(order, r, values);
      return inclusive ? c <= 0 : c < 0;
    });
  }
  if (q.limit !== undefined) rows = rows.slice(0, q.limit);
  if (q.limitToLast !== undefined) rows = rows.slice(Math.max(0, rows.length - q.limitToLast));
  return rows.map((r) => [r.id, { m: structuredClone(r.fields) }]);
}

/** count, sum and average over a query's documents; sum and average skip non-numbers. */
export function runAggregation(store: Store, a: AggregationPlan): { count: number; sum?: number; avg?: number | null } {
  const rows = runQuery(store, a.query);
  const numbers = (field: string) =>
    rows.map(([, d]) => getField(d.m, field)).filter((v): v is number => typeof v === 'number');
  const out: { count: number; sum?: number; avg?: number | null } = { count: rows.length };
  if (a.sum !== undefined) out.sum = numbers(a.sum).reduce((s, x) => s + x, 0);
  if (a.avg !== undefined) {
    const ns = numbers(a.avg);
    out.avg = ns.length ? ns.reduce((s, x) => s + x, 0) / ns.length : null;
  }
  return out;
}
