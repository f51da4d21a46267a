// The matrix can tell: the shipped rules with faults planted in them (each a
// mistake one could make while editing firebase/firestore.rules) run the
// same rows, and exactly the rows each fault should change come out the
// other way. The faulty copy is made from the shipped file at run time, so a
// fault that no longer applies fails here instead of passing silently.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { applyWrite, runRow, withUids, writesOf } from './rules-ops';
import { openRig, SHIPPED_RULES, type Rig } from './rules-rig';
import { MATRIX } from './rules-table';

interface Fault {
  what: string;
  from: string;
  to: string;
  /** Every row whose outcome the fault turns round: "<collection>: <why>". */
  flips: string[];
}

const FAULTS: Fault[] = [
  {
    what: 'sessions open to every student',
    from: 'match /sessions/{session} {\n        allow read, write: if signedIn() && uid == me();',
    to: 'match /sessions/{session} {\n        allow read, write: if signedIn();',
    flips: [
      "users/{uid}/sessions: another's session",
      "users/{uid}/sessions: another's, all of them",
      "users/{uid}/sessions: another's since a day",
      "users/{uid}/sessions: another's, live",
      "users/{uid}/sessions: counting another's",
      "users/{uid}/sessions: into another's",
      "users/{uid}/sessions: another's",
      "app flows (batch, transaction): reading another's session in a transaction",
    ],
  },
  {
    what: 'the username claim read before the request instead of after it',
    from: '&& getAfter(/databases/$(database)/documents/usernames/$(name)).data.uid == me();',
    to: '&& get(/databases/$(database)/documents/usernames/$(name)).data.uid == me();',
    flips: [
      'app flows (batch, transaction): her first sign-in: profile and username at once (ensureProfile)',
      'app flows (batch, transaction): changing her username (changeUsername)',
    ],
  },
  {
    what: 'messages ten times longer',
    from: '&& text(message.text, 300)',
    to: '&& text(message.text, 3000)',
    flips: ['rooms/{id}/messages: a message of 301 characters'],
  },
  {
    what: 'the café forgotten among the built-in rooms',
    from: "return id in ['cafe', 'library', 'night'];",
    to: "return id in ['library', 'night'];",
    flips: ["rooms: a room under a built-in room's id"],
  },
  {
    what: "a desk's studying of any type",
    from: "&& desk.get('studying', false) is bool\n",
    to: '\n',
    flips: ['rooms/{id}/members: his own desk whose studying is not a bool'],
  },
  {
    what: 'a challenge update may change more than its participants',
    from: "&& changedKeys().hasOnly(['participants'])\n",
    to: '\n',
    flips: [
      'challenges: renaming',
      'challenges: joining while renaming',
      'challenges: rewriting the whole challenge',
      'challenges: renaming her own',
    ],
  },
];

let rig: Rig;
let dir = '';

beforeAll(async () => {
  let text = readFileSync(SHIPPED_RULES, 'utf8');
  for (const f of FAULTS) {
    expect(text.includes(f.from), `the fault "${f.what}" no longer applies to firestore.rules`).toBe(true);
    text = text.replace(f.from, f.to);
  }
  dir = mkdtempSync(join(tmpdir(), 'mb-faulty-rules-'));
  const faulty = join(dir, 'firestore.rules');
  writeFileSync(faulty, text);
  rig = await openRig(faulty);
});

afterAll(async () => {
  await rig?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('the planted faults turn round exactly the rows they should', async () => {
  const flipped: string[] = [];
  for (const [collection, rows] of Object.entries(MATRIX)) {
    for (const tableRow of rows) {
      const r = withUids(tableRow, rig.uids);
      const result = await runRow(rig.devices[r.who], r);
      if (result.code === 'ok') for (const w of writesOf(r, result.added)) applyWrite(rig.state, w);
      if (result.code !== r.expect) flipped.push(`${collection}: ${tableRow.why}`);
    }
  }
  const expected = FAULTS.flatMap((f) => f.flips);
  expect([...new Set(flipped)].sort()).toEqual([...new Set(expected)].sort());
});
