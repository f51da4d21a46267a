// Random operations and queries over a small mixed value domain, so cross-type ordering is exercised.
import { isInequality } from './query';
import type { Random } from './random';
import type { AggregationPlan, Cursor, Op, QueryPlan, WData, WVal, WhereOp, WriteOp } from './steps';
import type { Store } from './store';
import { getField, type Val } from './values';

export const COLLECTIONS = ['a', 'b', 'a/d1/a'] as const;
const IDS = ['d0', 'd1', 'd2', 'd3', 'd4', 'd5'];

const TIMES: Val[] = [{ t: 0 }, { t: -86_400_000_000 }, { t: 1_700_000_000_000_000 }, { t: 1_700_000_000_001_000 }];
const STRINGS: Val[] = ['', 'a', 'B', 'ab', 'é', 'ä', '～', '😀', 'a😀'];
// Doubles, integers and -0; NaN only where its meaning is settled (stored, ordered, `== NaN`).
const NUMBERS: Val[] = [-2, -1, 0, 1, 3, 0.5, -1.5, 2.25, -0, 1000];
const ELEMENTS: Val[] = [1, 2, 2.5, 'a', 'b', null, true];
const ARRAYS: Val[] = [[], [1], [1, 'a'], ['a'], [2, 1], [null], [1, 2]];
const MAPS: Val[] = [{ m: {} }, { m: { a: 1 } }, { m: { a: 1, b: 'x' } }, { m: { b: 0 } }, { m: { a: 'z' } }];
const MIXED: Val[] = [null, false, true, ...NUMBERS, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY, ...STRINGS.slice(0, 5), ...TIMES.slice(0, 3), ...ARRAYS.slice(0, 4), ...MAPS];

/** Values each field of a document takes. */
const FIELD_VALUES: Record<string, Val[]> = {
  x: MIXED,
  n: [...NUMBERS, Number.NaN],
  s: [...STRINGS, 7],
  tags: [...ARRAYS, 'a', 1],
  t: TIMES,
  'm.x': MIXED,
  'm.y': [1, 2, -1, 'y'],
  m: MAPS,
};
const ORDER_FIELDS = ['x', 'n', 's', 't', 'm.x', 'tags', 'm'];
const FILTER_FIELDS = ['x', 'n', 's', 'tags', 't', 'm.x', 'm'];
const UPDATE_PATHS = ['x', 'n', 's', 'tags', 't', 'm', 'm.x', 'm.y', 'm.z.w'];

export interface GeneratorOptions {
  /**
   * Queries may put inequalities on several fields (the SDK then orders by each
   * of them). Off, the random sequence of a seed is the one it always was.
   */
  multiInequality?: boolean;
}

export class Generator {
  constructor(
    private readonly rnd: Random,
    private readonly options: GeneratorOptions = {},
  ) {}

  docPath(coll = this.rnd.pick(COLLECTIONS)): string {
    return `${coll}/${this.rnd.pick(IDS)}`;
  }

  private value(field: string): Val {
    return structuredClone(this.rnd.pick(FIELD_VALUES[field] ?? MIXED));
  }

  /** A transform that fits the field, or a plain value. */
  private fieldWrite(field: string, allowDelete: boolean): WVal {
    const r = this.rnd;
    if (allowDelete && r.chance(0.08)) return { del: true };
    if (r.chance(0.3)) {
      if (field === 'n' || field === 'm.y') return { inc: r.pick([1, -2, 0.5]) };
      if (field === 'tags') return r.chance(0.5) ? { union: r.some(ELEMENTS, 3) } : { remove: r.some(ELEMENTS, 2) };
      if (field === 't') return { st: true };
    }
    return this.value(field);
  }

  private data(merge: boolean): WData {
    const r = this.rnd;
    const data: WData = {};
    for (const f of ['x', 'n', 's', 'tags', 't']) if (r.chance(merge ? 0.35 : 0.7)) data[f] = this.fieldWrite(f, merge);
    if (r.chance(0.5)) {
      if (r.chance(0.2)) data.m = this.value('m');
      else {
        const inner: { [k: string]: WVal } = {};
        if (r.chance(0.7)) inner.x = this.fieldWrite('m.x', merge);
        if (r.chance(0.5)) inner.y = this.fieldWrite('m.y', merge);
        data.m = { m: inner };
      }
    }
    return data;
  }

  private write(kinds: WriteOp['k'][]): WriteOp {
    const r = this.rnd;
    const path = this.docPath();
    const k = r.pick(kinds);
    if (k === 'delete') return { k, path };
    if (k === 'set') {
      const merge = r.chance(0.4);
      return { k, path, data: this.data(merge), merge };
    }
    // Update paths must not contain one another.
    const paths: string[] = [];
    for (const p of r.some(UPDATE_PATHS, 3))
      if (!paths.some((q) => q.startsWith(`${p}.`) || p.startsWith(`${q}.`))) paths.push(p);
    return { k, path, fields: paths.map((p) => [p, this.fieldWrite(p, true)] as [string, WVal]) };
  }

  op(): Op {
    const r = this.rnd;
    const roll = r.next();
    if (roll < 0.15) {
      const writes: WriteOp[] = [];
      for (let n = 2 + r.int(3); n > 0; n--) {
        const w = this.write(['set', 'set', 'update', 'delete']);
        // An update after a delete of the same document in one commit has no
        // documented outcome (localcloud refuses it), so batches avoid it.
        if (w.k === 'update' && writes.some((p) => p.k === 'delete' && p.path === w.path)) continue;
        writes.push(w);
      }
      return { k: 'batch', writes };
    }
    if (roll < 0.25) return { k: 'create', path: this.docPath(), data: this.data(false) };
    return this.write(['set', 'set', 'set', 'update', 'update', 'delete']);
  }

  private filterValue(field: string, op: WhereOp): Val {
    const r = this.rnd;
    if (op === 'array-contains') return structuredClone(r.pick(ELEMENTS));
    // A null in an in/not-in/array-contains-any list has no documented meaning
    // (the SDK and localcloud read it differently), so lists hold none.
    if (op === 'array-contains-any') return r.some(ELEMENTS, 3).filter((v) => v !== null);
    if (op === 'in' || op === 'not-in') {
      const list = r.some(FIELD_VALUES[field]!.filter((v) => !(typeof v === 'number' && Number.isNaN(v))), 3);
      const kept = op === 'not-in' || r.chance(0.9) ? list.filter((v) => v !== null || r.chance(0.3)) : list;
      return kept.filter((v) => v !== null);
    }
    if (op === '==' || op === '!=') return r.chance(0.1) ? null : this.value(field);
    // Range operands are never null or NaN (the SDK refuses them).
    let v = this.value(field);
    while (v === null || (typeof v === 'number' && Number.isNaN(v))) v = this.value(field);
    return v;
  }

  query(store: Store, oneShot: boolean): QueryPlan {
    const r = this.rnd;
    const q: QueryPlan = { coll: r.pick(COLLECTIONS), where: [], orderBy: [] };
    let inequalityField: string | undefined;
    let disjunctive = false;
    let notEqual = false;
    const multi = !!this.options.multiInequality;
    const filters = multi ? 1 + r.int(3) : r.int(3);
    for (let i = 0; i < filters; i++) {
      const field = r.pick(FILTER_FIELDS);
      let op: WhereOp =
        field === 'n'
          ? r.pick(['==', 'in'] as const)
          : r.pick(['==', '!=', '<', '<=', '>', '>=', 'in', 'not-in', 'array-contains', 'array-contains-any'] as const);
      // One inequality field unless asked for more; one array/disjunctive filter, one of != and not-in.
      if (!multi && isInequality(op) && inequalityField !== undefined && inequalityField !== field) op = '==';
      if (['in', 'not-in', 'array-contains', 'array-contains-any'].includes(op) && disjunctive) op = '==';
      if ((op === '!=' || op === 'not-in') && notEqual) op = '==';
      if (isInequality(op)) inequalityField = field;
      if (['in', 'not-in', 'array-contains', 'array-contains-any'].includes(op)) disjunctive = true;
      if (op === '!=' || op === 'not-in') notEqual = true;
      let value = this.filterValue(field, op);
      if (op === '==' && field === 'n' && r.chance(0.3)) value = Number.NaN;
      // The SDK filters a listener's documents again itself, and for in/not-in it
      // tells integers from doubles (0 is not 0.0 or -0 there), unlike the server.
      if (!oneShot && (op === 'in' || op === 'not-in')) value = (value as Val[]).filter((v) => typeof v !== 'number');
      if (Array.isArray(value) && value.length === 0) value = op === 'in' || op === 'not-in' ? ['a'] : [1];
      q.where.push([field, op, value]);
    }
    for (const f of r.some(ORDER_FIELDS, 2).slice(0, r.int(3))) q.orderBy.push([f, r.chance(0.5) ? 'asc' : 'desc']);
    if (q.orderBy.length && r.chance(0.2)) q.limitToLast = 1 + r.int(4);
    else if (r.chance(0.3)) q.limit = 1 + r.int(4);
    if (r.chance(0.35)) q.start = this.cursor(store, q, r.pick(['startAt', 'startAfter'] as const), oneShot);
    if (r.chance(0.25)) q.end = this.cursor(store, q, r.pick(['endAt', 'endBefore'] as const), oneShot);
    if (!q.start) delete q.start;
    if (!q.end) delete q.end;
    return q;
  }

  private cursor(store: Store, q: QueryPlan, kind: Cursor['kind'], oneShot: boolean): Cursor | undefined {
    const r = this.rnd;
    if (oneShot && r.chance(0.4)) {
      // By snapshot: a document of the collection that has every ordered field.
      const fields = [...q.orderBy.map(([f]) => f), ...q.where.filter(([, op]) => isInequality(op)).map(([f]) => f)];
      const docs = [...store.docs]
        .filter(([p, d]) => p.startsWith(`${q.coll}/`) && !p.slice(q.coll.length + 1).includes('/'))
        .filter(([, d]) => fields.every((f) => getField(d, f) !== undefined));
      if (docs.length) return { kind, doc: r.pick(docs)[0].slice(q.coll.length + 1) };
    }
    if (!q.orderBy.length) return undefined;
    const n = 1 + r.int(q.orderBy.length);
    return { kind, values: q.orderBy.slice(0, n).map(([f]) => this.filterValue(f, '<')) };
  }

  aggregation(store: Store): AggregationPlan {
    const q = this.query(store, true);
    delete q.limitToLast;
    const plan: AggregationPlan = { query: q };
    if (this.rnd.chance(0.7)) plan.sum = this.rnd.pick(['n', 'x', 'm.y']);
    if (this.rnd.chance(0.7)) plan.avg = this.rnd.pick(['n', 'x', 'm.y']);
    return plan;
  }
}
