import { expect, test } from 'vitest';
import { inRuns, readProfile, runsOf, usernameToLookUp } from './friends';

test.each([
  ['@Ana_Reyes ', 'ana_reyes'],
  ['  ana.r  ', 'ana.r'],
  ['ANA', 'ana'],
  ['@@ana', null], // only one leading at sign is removed
  ['', null],
  ['   ', null],
  ['@', null],
  ['ana/../../users', null],
  ['ana reyes', null],
  ['..', null],
  ['a'.repeat(17), null],
])('the typed name %j is looked up as %j', (typed, expected) => {
  expect(usernameToLookUp(typed)).toBe(expected);
});

test('25 friends are read in three runs, one after another, in order', async () => {
  const uids = Array.from({ length: 25 }, (_, i) => `u${String(i).padStart(2, '0')}`);
  expect(runsOf(uids).map((r) => r.length)).toEqual([10, 10, 5]);
  const calls: string[][] = [];
  let running = 0;
  const result = await inRuns(uids, async (run) => {
    running += 1;
    expect(running).toBe(1);
    calls.push(run);
    await Promise.resolve();
    running -= 1;
    // A uid without a profile is missing from the answer.
    return run.filter((u) => u !== 'u12');
  });
  expect(calls).toEqual(runsOf(uids));
  expect(result).toEqual(uids.filter((u) => u !== 'u12'));
});

test('no friends means no read at all', async () => {
  let reads = 0;
  expect(await inRuns([], async () => (reads++, []))).toEqual([]);
  expect(reads).toBe(0);
});

test("another student's profile with wrong field types reads with empty values", () => {
  expect(readProfile('u1', { displayName: 5, totalSeconds: '100', todaySeconds: -3, username: 'bo' })).toMatchObject({
    uid: 'u1', displayName: '', username: 'bo', totalSeconds: 0, todaySeconds: 0,
  });
});
