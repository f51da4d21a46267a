// Firestore values as the model sees them, with Firestore's cross-type ordering.
// The same module is bundled into the test page, so both sides encode results alike.

/** A stored value. Integers and doubles are both JS numbers: the SDK erases the difference on read. */
export type Val = null | boolean | number | string | Val[] | MapVal | TsVal;
export interface MapVal {
  m: { [key: string]: Val };
}
/** A timestamp in whole microseconds since the epoch (Firestore keeps microseconds). */
export interface TsVal {
  t: number;
}

export const isMap = (v: unknown): v is MapVal =>
  typeof v === 'object' && v !== null && !Array.isArray(v) && 'm' in v;
export const isTs = (v: unknown): v is TsVal => typeof v === 'object' && v !== null && !Array.isArray(v) && 't' in v;

/** Rank of a value's type in Firestore's ordering (null < bool < number < timestamp < string < array < map). */
export function typeRank(v: Val): number {
  if (v === null) return 0;
  if (typeof v === 'boolean') return 1;
  if (typeof v === 'number') return 2;
  if (isTs(v)) return 3;
  if (typeof v === 'string') return 5;
  if (Array.isArray(v)) return 9;
  return 11;
}

function sign(n: number): number {
  return n < 0 ? -1 : n > 0 ? 1 : 0;
}

/** Strings sort by their UTF-8 bytes, which is code point order (not UTF-16 unit order). */
export function compareStrings(a: string, b: string): number {
  const x = Array.from(a, (c) => c.codePointAt(0)!);
  const y = Array.from(b, (c) => c.codePointAt(0)!);
  for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) return sign(x[i]! - y[i]!);
  return sign(x.length - y.length);
}

/** NaN sorts before every other number; -0 equals 0. */
function compareNumbers(a: number, b: number): number {
  if (Number.isNaN(a)) return Number.isNaN(b) ? 0 : -1;
  if (Number.isNaN(b)) return 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

export function compareValues(a: Val, b: Val): number {
  const ra = typeRank(a);
  const rb = typeRank(b);
  if (ra !== rb) return sign(ra - rb);
  switch (ra) {
    case 0:
      return 0;
    case 1:
      return sign(Number(a) - Number(b));
    case 2:
      return compareNumbers(a as number, b as number);
    case 3:
      return sign((a as TsVal).t - (b as TsVal).t);
    case 5:
      return compareStrings(a as string, b as string);
    case 9: {
      const x = a as Val[];
      const y = b as Val[];
      for (let i = 0; i < Math.min(x.length, y.length); i++) {
        const c = compareValues(x[i]!, y[i]!);
        if (c !== 0) return c;
      }
      return sign(x.length - y.length);
    }
    default: {
      // Maps compare entry by entry in key order: key first, then value.
      const x = sortedEntries((a as MapVal).m);
      const y = sortedEntries((b as MapVal).m);
      for (let i = 0; i < Math.min(x.length, y.length); i++) {
        const k = compareStrings(x[i]![0], y[i]![0]);
        if (k !== 0) return k;
        const c = compareValues(x[i]![1], y[i]![1]);
        if (c !== 0) return c;
      }
      return sign(x.length - y.length);
    }
  }
}

export function sortedEntries(m: { [key: string]: Val }): [string, Val][] {
  return Object.entries(m).sort((p, q) => compareStrings(p[0], q[0]));
}

export const valuesEqual = (a: Val, b: Val): boolean => compareValues(a, b) === 0;

/** One canonical text per value: NaN, -0 and null stay apart from each other and from strings. */
export function canon(v: Val | undefined): string {
  if (v === undefined) return '~';
  if (v === null || typeof v === 'boolean') return String(v);
  if (typeof v === 'number') return `#${Object.is(v, -0) ? 0 : v}`;
  if (typeof v === 'string') return JSON.stringify(v);
  if (Array.isArray(v)) return `[${v.map(canon).join(',')}]`;
  if (isTs(v)) return `@${v.t}`;
  return `{${sortedEntries(v.m)
    .map(([k, x]) => `${JSON.stringify(k)}:${canon(x)}`)
    .join(',')}}`;
}

export function cloneVal<T extends Val>(v: T): T {
  return structuredClone(v);
}

/** Reads a dotted field path ("m.x") from a document's fields. */
export function getField(fields: { [key: string]: Val }, path: string): Val | undefined {
  let cur: Val | undefined = { m: fields };
  for (const part of path.split('.')) {
    if (!isMap(cur) || !(part in cur.m)) return undefined;
    cur = cur.m[part];
  }
  return cur;
}
