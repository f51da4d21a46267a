// The model's documents and how each write changes them.
import { isSentinel, type Op, type OpResult, type Sentinel, type WData, type WVal, type WriteOp } from './steps';
import { cloneVal, getField, isMap, isTs, valuesEqual, type MapVal, type Val } from './values';

export type Fields = { [key: string]: Val };

/** A server timestamp the model cannot know until the server reports its commit time. */
export const PENDING_TIME: Val = { t: Number.NaN };
const isPending = (v: Val | undefined): boolean => isTs(v) && Number.isNaN(v.t);

class NotFound extends Error {}

export class Store {
  docs = new Map<string, Fields>();

  clone(): Store {
    const s = new Store();
    for (const [k, v] of this.docs) s.docs.set(k, structuredClone(v));
    return s;
  }

  /** Applies an operation atomically; a failed one changes nothing. */
  apply(op: Op): OpResult {
    if (op.k === 'create') {
      if (this.docs.has(op.path)) return { ok: true, created: false };
      this.write({ k: 'set', path: op.path, data: op.data, merge: false });
      return { ok: true, created: true };
    }
    const writes = op.k === 'batch' ? op.writes : [op];
    const next = this.clone();
    try {
      for (const w of writes) next.write(w);
    } catch (e) {
      if (e instanceof NotFound) return { ok: false, code: 'not-found' };
      throw e;
    }
    this.docs = next.docs;
    return { ok: true };
  }

  private write(w: WriteOp): void {
    if (w.k === 'delete') {
      this.docs.delete(w.path);
      return;
    }
    if (w.k === 'set') {
      const base: Fields = w.merge ? (this.docs.get(w.path) ?? {}) : {};
      const transforms: [string[], Sentinel][] = [];
      mergeData(base, [], w.data, !w.merge, transforms);
      for (const [path, s] of transforms) applySentinel(base, path, s);
      this.docs.set(w.path, base);
      return;
    }
    const doc = this.docs.get(w.path);
    if (!doc) throw new NotFound(w.path);
    // Plain values first, then transforms, as the server applies them.
    for (const [path, v] of w.fields) if (!isSentinel(v) || 'del' in v) applyValue(doc, path.split('.'), v);
    for (const [path, v] of w.fields) if (isSentinel(v) && !('del' in v)) applySentinel(doc, path.split('.'), v);
  }

  /**
   * Replaces the model's placeholders for server timestamps in a document with
   * the times the server stored; returns those times (missing ones as undefined).
   */
  settleServerTimes(path: string, stored: Fields | null): (Val | undefined)[] {
    const doc = this.docs.get(path);
    if (!doc) return [];
    const found: (Val | undefined)[] = [];
    const walk = (fields: Fields, prefix: string) => {
      for (const [k, v] of Object.entries(fields)) {
        const p = prefix ? `${prefix}.${k}` : k;
        if (isPending(v)) {
          const got = stored ? getField(stored, p) : undefined;
          found.push(got);
          if (got !== undefined) fields[k] = cloneVal(got);
        } else if (isMap(v)) walk(v.m, p);
      }
    };
    walk(doc, '');
    return found;
  }
}

/** Writes the data of a set: maps are merged leaf by leaf when merging (an empty map is a leaf). */
function mergeData(target: Fields, prefix: string[], data: WData, replace: boolean, transforms: [string[], Sentinel][]): void {
  for (const [k, v] of Object.entries(data)) {
    const path = [...prefix, k];
    if (isSentinel(v)) {
      if ('del' in v) applyValue(target, path, v);
      else transforms.push([path, v]);
    } else if (!replace && isMap(v) && Object.keys(v.m).length > 0) {
      mergeData(target, path, (v as { m: WData }).m, false, transforms);
    } else if (replace && isMap(v)) {
      // A replaced map still may carry transforms inside it.
      const plain: Fields = {};
      ensureMap(target, path);
      setAt(target, path, { m: plain });
      mergeData(target, path, (v as { m: WData }).m, false, transforms);
    } else {
      setAt(target, path, cloneVal(v as Val));
    }
  }
}

function ensureMap(doc: Fields, path: string[]): void {
  let cur = doc;
  for (const part of path.slice(0, -1)) {
    const next = cur[part];
    if (!isMap(next)) cur[part] = { m: {} };
    cur = (cur[part] as MapVal).m;
  }
}

function setAt(doc: Fields, path: string[], v: Val): void {
  ensureMap(doc, path);
  let cur = doc;
  for (const part of path.slice(0, -1)) cur = (cur[part] as MapVal).m;
  cur[path[path.length - 1]!] = v;
}

function applyValue(doc: Fields, path: string[], v: WVal): void {
  if (isSentinel(v) && 'del' in v) {
    let cur: Fields | undefined = doc;
    for (const part of path.slice(0, -1)) {
      const next: Val | undefined = cur[part];
      cur = isMap(next) ? next.m : undefined;
      if (!cur) return;
    }
    delete cur[path[path.length - 1]!];
    return;
  }
  setAt(doc, path, cloneVal(v as Val));
}

function dedupe(list: Val[]): Val[] {
  const out: Val[] = [];
  for (const x of list) if (!out.some((y) => valuesEqual(x, y))) out.push(cloneVal(x));
  return out;
}

function applySentinel(doc: Fields, path: string[], s: Sentinel): void {
  const cur = getField(doc, path.join('.'));
  let next: Val;
  if ('inc' in s) next = typeof cur === 'number' ? cur + s.inc : s.inc;
  else if ('union' in s) {
    const base = Array.isArray(cur) ? cloneVal(cur) : [];
    for (const x of dedupe(s.union)) if (!base.some((y) => valuesEqual(x, y))) base.push(x);
    next = base;
  } else if ('remove' in s) {
    next = Array.isArray(cur) ? cur.filter((x) => !s.remove.some((y) => valuesEqual(x, y))).map(cloneVal) : [];
  } else next = cloneVal(PENDING_TIME);
  setAt(doc, path, next);
}
