// The access rules as one matrix, through the real SDK: three signed-in
// students on devices of their own and one visitor who is not signed in try
// every operation on every collection (rules-table.ts). The accounts and the
// starting documents are made over HTTP while the cloud runs with the rules
// off; the same data folder is then served with the rules on. At the end the
// rules are off again and every document must be what the allowed writes made
// of the start, so a refused write is shown to change nothing, not even the
// other half of its batch.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launchChromium, type Browser } from '../support/browser';
import { startLocalcloud, type Localcloud } from '../support/localcloud';
import { readCollectionGroups, writeDocuments, type Plain } from '../support/firestore-rest';
import { firebaseUidFor, googleTokensFor } from '../support/oauth';
import { serveSdkPage, type SdkPages } from '../support/sdk-page';
import { connectApp, signIn } from './flow';
import { applyWrite, matchesExpected, runRow, withUids, writesOf, type Row, type State, type Who } from './rules-ops';
import { MATRIX, SEED } from './rules-table';

const STUDENTS = [
  { who: 'alice', key: 'A', name: 'Alice', email: 'alice@example.com' },
  { who: 'bob', key: 'B', name: 'Bob', email: 'bob@example.com' },
  { who: 'carol', key: 'C', name: 'Carol', email: 'carol@example.com' },
] as const;

let dataDir = '';
let pages: SdkPages;
let browser: Browser;
let cloud: Localcloud | undefined;
const devices = {} as Record<Who, Page>;
const uids = { A: '', B: '', C: '' };
/** What the cloud should hold: the start plus every write it accepted. */
const state: State = new Map();

/** The same data folder with the rules off (seeding, checking) or on. */
async function startCloud(openAccess: boolean): Promise<Localcloud> {
  await cloud?.stop();
  cloud = await startLocalcloud({ dataDir, args: openAccess ? ['--open-access'] : [] });
  return cloud;
}

beforeAll(async () => {
  dataDir = mkdtempSync(join(tmpdir(), 'mb-rules-matrix-'));
  pages = await serveSdkPage();
  browser = await launchChromium();

  // Rules off: the accounts, and the documents every row starts from.
  const open = await startCloud(true);
  const subs: Record<string, string> = {};
  for (const s of STUDENTS) {
    const tokens = await googleTokensFor(open.url, { name: s.name, email: s.email });
    subs[s.who] = tokens.sub;
    uids[s.key] = await firebaseUidFor(open.url, tokens);
  }
  const seed = withUids(SEED, uids);
  await writeDocuments(open.url, seed as Record<string, Record<string, Plain>>);
  for (const [path, fields] of Object.entries(seed)) state.set(path, fields);

  // Rules on: each student on a device of her own, signed in through the SDK.
  const ruled = await startCloud(false);
  const device = async (name: string) => {
    const page = await pages.open(await browser.newContext());
    await connectApp(page, ruled.url, name);
    return page;
  };
  for (const s of STUDENTS) {
    devices[s.who] = await device(s.name);
    const uid = await signIn(devices[s.who], await googleTokensFor(ruled.url, { sub: subs[s.who]! }));
    expect(uid).toBe(uids[s.key]);
  }
  devices.visitor = await device('visitor');
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await cloud?.stop();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

const title = (r: Row) =>
  `${r.who} ${r.op}${r.via ? ` (${r.via})` : ''} ${r.path}: ${r.why} → ${r.expect === 'ok' ? 'allowed' : 'denied'}`;
const sorted = (ids: string[]) => [...ids].sort();

for (const [collection, rows] of Object.entries(MATRIX)) {
  describe(collection, () => {
    test.each(rows.map((r) => [title(r), r] as const))('%s', async (_, tableRow) => {
      const r = withUids(tableRow, uids);
      // The rules tell a create from an update by whether the document exists.
      if (r.op === 'create' && r.via !== 'add') expect(state.has(r.path), `${r.path} exists already`).toBe(false);
      if (r.op === 'update') expect(state.has(r.path), `${r.path} does not exist`).toBe(true);

      const result = await runRow(devices[r.who], r);
      if (result.code === 'ok') for (const w of writesOf(r, result.added)) applyWrite(state, w);
      expect(result.code).toBe(r.expect);
      if (Array.isArray(r.sees)) expect(sorted(result.seen as string[])).toEqual(sorted(r.sees));
      else if (r.sees) expect(result.seen).toMatchObject(r.sees);
    });
  });
}

describe('afterwards', () => {
  test('the cloud holds the start changed by exactly the writes it allowed', async () => {
    const open = await startCloud(true);
    // Every collection id any row or starting document names, read at any depth.
    const paths = [
      ...Object.keys(SEED),
      ...Object.values(MATRIX).flatMap((rows) => rows.flatMap((r) => [r.path, ...(r.writes ?? []).map((w) => w.path)])),
    ];
    const ids = [...new Set(withUids(paths, uids).flatMap((p) => p.split('/').filter((_, i) => i % 2 === 0)))];
    const stored = await readCollectionGroups(open.url, ids);

    const differences: string[] = [];
    for (const path of new Set([...Object.keys(stored), ...state.keys()])) {
      const actual = stored[path];
      const expected = state.get(path);
      if (!actual) differences.push(`${path} is missing`);
      else if (!expected) differences.push(`${path} should not exist: ${JSON.stringify(actual)}`);
      else if (!matchesExpected(actual, expected)) differences.push(`${path} is ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
    }
    expect(differences).toEqual([]);
  });
});
