// The access rules as one matrix, through the real SDK: three signed-in
// students on devices of their own and one visitor who is not signed in try
// every operation on every collection (rules-table.ts) against the shipped
// firebase/firestore.rules (the rig is in rules-rig.ts). At the end the
// rules are off again and every document must be what the allowed writes made
// of the start, so a refused write is shown to change nothing, not even the
// other half of its batch.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { readCollectionGroups } from '../support/firestore-rest';
import { applyWrite, matchesExpected, runRow, withUids, writesOf } from './rules-ops';
import { openRig, SHIPPED_RULES, title, type Rig } from './rules-rig';
import { MATRIX, SEED } from './rules-table';

let rig: Rig;

// The file a real project deploys, read from disk: what is proved here is
// what `firebase deploy` publishes.
beforeAll(async () => {
  rig = await openRig(SHIPPED_RULES);
});

afterAll(async () => {
  await rig?.close();
});

const sorted = (ids: string[]) => [...ids].sort();

for (const [collection, rows] of Object.entries(MATRIX)) {
  describe(collection, () => {
    test.each(rows.map((r) => [title(r), r] as const))('%s', async (_, tableRow) => {
      const { devices, state, uids } = rig;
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
    const { state, uids } = rig;
    const open = await rig.startCloud(true);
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
