// Plain JSON documents in and out of a local cloud over the Firestore REST
// endpoints, with no SDK: for preparing and inspecting the data of a cloud
// started with --open-access.
const PROJECT = 'demo-mossbright';
const DOCS = `projects/${PROJECT}/databases/(default)/documents`;

export type Plain = null | boolean | number | string | Plain[] | { [key: string]: Plain };

/** A plain value in REST form; whole numbers are stored as integers, as the SDK does. */
export function restValue(v: Plain): Record<string, unknown> {
  if (v === null) return { nullValue: null };
  if (typeof v === 'boolean') return { booleanValue: v };
  if (typeof v === 'number') return Number.isInteger(v) ? { integerValue: String(v) } : { doubleValue: v };
  if (typeof v === 'string') return { stringValue: v };
  if (Array.isArray(v)) return { arrayValue: { values: v.map(restValue) } };
  return { mapValue: { fields: restFields(v) } };
}

export function restFields(fields: { [key: string]: Plain }): Record<string, unknown> {
  return Object.fromEntries(Object.entries(fields).map(([k, x]) => [k, restValue(x)]));
}

/** A REST value as plain JSON; a timestamp becomes its text and a reference its path. */
export function plainValue(v: Record<string, any>): Plain {
  if ('nullValue' in v) return null;
  if ('booleanValue' in v) return v.booleanValue;
  if ('integerValue' in v) return Number(v.integerValue);
  if ('doubleValue' in v) return Number(v.doubleValue);
  if ('stringValue' in v) return v.stringValue;
  if ('timestampValue' in v) return v.timestampValue;
  if ('referenceValue' in v) return v.referenceValue;
  if ('arrayValue' in v) return ((v.arrayValue.values ?? []) as Record<string, any>[]).map(plainValue);
  if ('mapValue' in v) return plainFields(v.mapValue.fields ?? {});
  throw new Error(`unexpected value ${JSON.stringify(v)}`);
}

export function plainFields(fields: Record<string, Record<string, any>>): { [key: string]: Plain } {
  return Object.fromEntries(Object.entries(fields).map(([k, x]) => [k, plainValue(x)]));
}

async function call(cloudUrl: string, method: string, body: unknown): Promise<unknown> {
  const res = await fetch(`${cloudUrl}/v1/${DOCS}:${method}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} failed: ${res.status} ${await res.text()}`);
  return res.json();
}

/** Writes every document (path below the database's documents → fields) in one commit. */
export async function writeDocuments(cloudUrl: string, docs: Record<string, { [key: string]: Plain }>): Promise<void> {
  const writes = Object.entries(docs).map(([path, fields]) => ({ update: { name: `${DOCS}/${path}`, fields: restFields(fields) } }));
  await call(cloudUrl, 'commit', { writes });
}

/** Every document in a collection of one of these ids, at any depth: path → fields. */
export async function readCollectionGroups(cloudUrl: string, ids: string[]): Promise<Record<string, { [key: string]: Plain }>> {
  const all: Record<string, { [key: string]: Plain }> = {};
  for (const collectionId of ids) {
    const answer = (await call(cloudUrl, 'runQuery', {
      structuredQuery: { from: [{ collectionId, allDescendants: true }] },
    })) as { document?: { name: string; fields?: Record<string, Record<string, any>> } }[];
    for (const { document } of answer) {
      if (document) all[document.name.slice(DOCS.length + 1)] = plainFields(document.fields ?? {});
    }
  }
  return all;
}
