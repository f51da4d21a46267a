// A damaged database in the data folder stops localcloud at start with a
// message naming the file, and the folder is left byte for byte as found.
// Fixtures are real databases: a folder with documents is backed up and each
// case restores it into a fresh folder (all pages in the database file, no
// write-ahead log) before damaging it.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { LOCALCLOUD_BIN, startLocalcloud } from '../support/localcloud';

const PROJECT = 'demo-mossbright';
const DB = `projects/${PROJECT}/databases/(default)`;
const PAGE = 4096;

let work: string;
let backup: string;

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), 'mb-damaged-'));
  const source = join(work, 'source');
  const cloud = await startLocalcloud({ dataDir: source, args: ['--open-access'] });
  // Enough documents that the database spans many pages.
  const writes = Array.from({ length: 300 }, (_, i) => ({
    update: { name: `${DB}/documents/notes/n${i}`, fields: { text: { stringValue: `note ${i} `.repeat(30) } } },
  }));
  const res = await fetch(`${cloud.url}/v1/${DB}/documents:commit`, { method: 'POST', body: JSON.stringify({ writes }) });
  expect(res.status).toBe(200);
  await cloud.stop();
  backup = join(work, 'source.backup');
  expect(run(['--data', source, '--backup', backup]).status).toBe(0);
}, 60_000);
afterAll(() => rmSync(work, { recursive: true, force: true }));

function run(args: string[]) {
  return spawnSync(LOCALCLOUD_BIN, args, { encoding: 'utf8', timeout: 20_000 });
}

/** Deterministic noise, so a failing case fails the same way every time. */
function noise(length: number, seed: number): Buffer {
  const out = Buffer.alloc(length);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < length; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    out[i] = x & 0xff;
  }
  return out;
}

function overwrite(file: string, offset: number, bytes: Buffer) {
  const body = readFileSync(file);
  bytes.copy(body, offset);
  writeFileSync(file, body);
}

const snapshot = (dir: string) =>
  Object.fromEntries(readdirSync(dir).sort().map((f) => [f, readFileSync(join(dir, f)).toString('base64')]));

interface Case {
  name: string;
  /** Leave a write-ahead log with a commit in it, as a kill -9 does, before the damage. */
  withLog?: boolean;
  damage: (dir: string) => void;
  /** The file the refusal names; undefined when the server is to start. */
  refused?: string;
  why?: RegExp;
}

const firestore = (dir: string) => join(dir, 'firestore.sqlite3');
const pages = (file: string) => Math.floor(statSync(file).size / PAGE);

const cases: Case[] = [
  {
    name: 'truncated in the middle of a page',
    damage: (d) => truncateSync(firestore(d), Math.floor(pages(firestore(d)) / 2) * PAGE + 1000),
    refused: 'firestore.sqlite3',
    why: /malformed|btreeInitPage|invalid page|never used/i,
  },
  {
    name: 'garbage over the header',
    damage: (d) => overwrite(firestore(d), 0, noise(100, 7)),
    refused: 'firestore.sqlite3',
    why: /not a database/,
  },
  {
    name: 'random bytes over pages in the middle',
    damage: (d) => overwrite(firestore(d), Math.floor(pages(firestore(d)) / 2) * PAGE, noise(2 * PAGE, 11)),
    refused: 'firestore.sqlite3',
  },
  {
    name: 'a write-ahead log of garbage',
    damage: (d) => writeFileSync(`${firestore(d)}-wal`, noise(5000, 13)),
    refused: 'firestore.sqlite3',
    why: /write-ahead log/,
  },
  {
    name: 'garbage over the header of the account database',
    damage: (d) => overwrite(join(d, 'auth.db'), 0, noise(100, 17)),
    refused: 'auth.db',
    why: /not a database/,
  },
  {
    name: 'a write-ahead log whose header fails its checksum',
    withLog: true,
    damage: (d) => overwrite(`${firestore(d)}-wal`, 16, noise(4, 19)),
    refused: 'firestore.sqlite3',
    why: /checksum/,
  },
  {
    // What a crash in the middle of writing a commit leaves: SQLite drops the
    // unfinished frame, which was never acknowledged.
    name: 'a write-ahead log cut off inside its last frame',
    withLog: true,
    damage: (d) => truncateSync(`${firestore(d)}-wal`, statSync(`${firestore(d)}-wal`).size - 100),
  },
  {
    // Zero bytes hold nothing to lose, and the server creates its files
    // before SQLite writes their first page: such a file is a new database.
    name: 'an empty database file',
    damage: (d) => writeFileSync(firestore(d), ''),
  },
];

for (const c of cases) {
  it(`${c.refused ? 'refuses' : 'starts with'} ${c.name}`, async () => {
    const dir = join(work, c.name.replace(/\W+/g, '-'));
    expect(run(['--data', dir, '--restore', backup]).status).toBe(0);
    if (c.withLog) {
      const cloud = await startLocalcloud({ dataDir: dir, args: ['--open-access'] });
      const write = { update: { name: `${DB}/documents/notes/late`, fields: { text: { stringValue: 'late' } } } };
      const res = await fetch(`${cloud.url}/v1/${DB}/documents:commit`, { method: 'POST', body: JSON.stringify({ writes: [write] }) });
      expect(res.status).toBe(200);
      await cloud.kill9();
      expect(statSync(`${firestore(dir)}-wal`).size).toBeGreaterThan(PAGE);
    }
    c.damage(dir);
    if (!c.refused) {
      const cloud = await startLocalcloud({ dataDir: dir, args: ['--open-access'] });
      if (c.withLog) {
        // The restored documents are still there.
        const res = await fetch(`${cloud.url}/v1/${DB}/documents:batchGet`, {
          method: 'POST',
          body: JSON.stringify({ documents: [`${DB}/documents/notes/n299`] }),
        });
        expect(JSON.stringify(await res.json())).toContain('"found"');
      }
      await cloud.kill9();
      return;
    }
    const before = snapshot(dir);
    const result = run(['--data', dir, '--port', '0', '--open-access']);
    expect(result.status).toBe(1);
    expect(result.stderr).toContain(`${join(dir, c.refused)} is damaged`);
    expect(result.stderr).toContain('left untouched');
    if (c.why) expect(result.stderr).toMatch(c.why);
    expect(result.stderr).not.toContain('listening');
    // Nothing written, nothing added beside it (no log, no index file).
    expect(snapshot(dir)).toEqual(before);
  });
}
