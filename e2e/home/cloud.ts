// Reads and writes the signed-in student's own documents through the local
// cloud's REST endpoints, with the ID token the app itself holds, so the
// product's access rules apply exactly as they do to the app.
import type { Page } from 'playwright-core';

const PROJECT = 'demo-mossbright';
const DOCS = `projects/${PROJECT}/databases/(default)/documents`;

export interface Student {
  uid: string;
  token: string;
}

/** The uid and ID token of the student signed in on this page. */
export function studentOf(page: Page): Promise<Student> {
  return page.evaluate(
    () =>
      new Promise<{ uid: string; token: string }>((resolve, reject) => {
        const open = indexedDB.open('firebaseLocalStorageDb');
        open.onerror = () => reject(new Error('no auth storage'));
        open.onsuccess = () => {
          const all = open.result.transaction('firebaseLocalStorage').objectStore('firebaseLocalStorage').getAll();
          all.onsuccess = () => {
            const user = (all.result as { value?: { uid?: string; stsTokenManager?: { accessToken?: string } } }[])
              .map((r) => r.value)
              .find((v) => v?.uid && v.stsTokenManager?.accessToken);
            if (user) resolve({ uid: user.uid!, token: user.stsTokenManager!.accessToken! });
            else reject(new Error('nobody signed in'));
          };
        };
      }),
  );
}

async function call(cloudUrl: string, who: Student, parent: string, method: string, body: unknown): Promise<unknown> {
  const res = await fetch(`${cloudUrl}/v1/${parent}:${method}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${who.token}` },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} failed: ${res.status} ${await res.text()}`);
  return res.json();
}

/** Adds an open planner task with a fixed id, as the planner would. */
export async function addTask(cloudUrl: string, who: Student, id: string, title: string, createdAt: number): Promise<void> {
  await call(cloudUrl, who, DOCS, 'commit', {
    writes: [
      {
        update: {
          name: `${DOCS}/users/${who.uid}/tasks/${id}`,
          fields: {
            title: { stringValue: title },
            done: { booleanValue: false },
            spentSeconds: { integerValue: '0' },
            estMin: { integerValue: '0' },
            due: { stringValue: '' },
            createdAt: { integerValue: String(createdAt) },
          },
        },
      },
    ],
  });
}

type Fields = Record<string, { stringValue?: string; integerValue?: string; doubleValue?: number; booleanValue?: boolean }>;

/** A document's plain values (numbers, texts and switches). */
function plain(fields: Fields | undefined): Record<string, string | number | boolean> {
  const out: Record<string, string | number | boolean> = {};
  for (const [k, v] of Object.entries(fields ?? {})) {
    if (v.stringValue !== undefined) out[k] = v.stringValue;
    else if (v.integerValue !== undefined) out[k] = Number(v.integerValue);
    else if (v.doubleValue !== undefined) out[k] = v.doubleValue;
    else if (v.booleanValue !== undefined) out[k] = v.booleanValue;
  }
  return out;
}

/** Every document of one of the student's own collections. */
export async function listOwn(cloudUrl: string, who: Student, collection: 'sessions' | 'tasks') {
  const rows = (await call(cloudUrl, who, `${DOCS}/users/${who.uid}`, 'runQuery', {
    structuredQuery: { from: [{ collectionId: collection }] },
  })) as { document?: { name: string; fields?: Fields } }[];
  return rows.filter((r) => r.document).map((r) => ({ id: r.document!.name.split('/').pop()!, ...plain(r.document!.fields) }));
}

/** Sets number fields of the student's own profile, as a save would leave them. */
export async function setProfileNumbers(cloudUrl: string, who: Student, numbers: Record<string, number>, texts: Record<string, string> = {}): Promise<void> {
  const fields: Fields = {};
  for (const [k, v] of Object.entries(numbers)) fields[k] = { integerValue: String(v) };
  for (const [k, v] of Object.entries(texts)) fields[k] = { stringValue: v };
  await call(cloudUrl, who, DOCS, 'commit', {
    writes: [{ update: { name: `${DOCS}/users/${who.uid}`, fields }, updateMask: { fieldPaths: Object.keys(fields) } }],
  });
}
