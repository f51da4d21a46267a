// The closing line of the test run, over results written by the runners.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, expect, it } from 'vitest';

const script = join(dirname(fileURLToPath(import.meta.url)), 'test-summary.mjs');
let dir;
afterEach(() => rmSync(dir, { recursive: true, force: true }));

function summarize(files) {
  dir = mkdtempSync(join(tmpdir(), 'mb-summary-'));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
  try {
    return lines(0, execFileSync('node', [script, dir], { encoding: 'utf8' }));
  } catch (e) {
    return lines(e.status, e.stdout);
  }
}

function lines(status, stdout) {
  const all = stdout.trim().split('\n');
  return { status, last: all.at(-1), named: all.filter((l) => l.startsWith('failed: ')) };
}

const vitest = (passed, failed, pending, todo) =>
  JSON.stringify({ numPassedTests: passed, numFailedTests: failed, numPendingTests: pending, numTodoTests: todo, testResults: [] });

it.each([
  [
    'skipped suites and disabled tests are counted apart from passes',
    {
      'unit.json': vitest(5, 0, 2, 1),
      'e2e.json': vitest(3, 0, 4, 0),
      'ctest.xml': '<testsuites><testsuite name="all" tests="6" failures="0" errors="0" skipped="1" disabled="1"></testsuite></testsuites>',
    },
    { status: 0, last: '12 passed, 0 failed, 9 skipped' },
  ],
  [
    'a failing test fails the run',
    { 'unit.json': vitest(5, 1, 0, 0) },
    { status: 1, last: '5 passed, 1 failed, 0 skipped' },
  ],
  [
    'a failed stage without results (the lint stage) counts as one failure',
    { 'unit.json': vitest(2, 0, 0, 0), 'stages-failed': 'stage failed: lint\n' },
    { status: 1, last: '2 passed, 1 failed, 0 skipped' },
  ],
])('%s', (_, files, expected) => {
  const { status, last } = summarize(files);
  expect({ status, last }).toEqual(expected);
});

it('names each failed test with the first line of its message, so the tail of a log says what failed', () => {
  const e2e = {
    numPassedTests: 2,
    numFailedTests: 1,
    testResults: [
      {
        name: '/check/work/main/e2e/social/challenges.e2e.ts',
        status: 'failed',
        assertionResults: [
          { fullName: 'boards stay', status: 'passed', failureMessages: [] },
          { fullName: 'days left', status: 'failed', failureMessages: ['\x1b[31mAssertionError: expected [] to deeply equal [ \'Cara\' ]\x1b[39m\n    at stack'] },
        ],
      },
      { name: '/check/work/main/e2e/home/home.e2e.ts', status: 'failed', message: 'Hook timed out\nmore', assertionResults: [] },
      // A beforeAll that threw: vitest reports the tests skipped and the file failed, with no message.
      {
        name: '/check/work/main/e2e/host/account.e2e.ts',
        status: 'failed',
        message: '',
        assertionResults: [
          { fullName: 'signs in', status: 'skipped', failureMessages: [] },
          { fullName: 'signs out', status: 'skipped', failureMessages: [] },
        ],
      },
      // An afterAll that threw after its tests passed.
      {
        name: '/check/work/main/e2e/rooms/lobby.e2e.ts',
        status: 'failed',
        message: '',
        assertionResults: [{ fullName: 'lists rooms', status: 'passed', failureMessages: [] }],
      },
    ],
  };
  const ctest =
    '<testsuite tests="2" failures="1"><testcase name="store_test" status="run"/>' +
    '<testcase name="wire_test" status="fail"><failure message="Failed"/></testcase></testsuite>';
  // The stage's own output names the hook error of account.e2e.ts (vitest's
  // colours and all); lobby.e2e.ts has none there.
  const e2eLog =
    '\x1b[41m\x1b[1m FAIL \x1b[22m\x1b[49m host/account.e2e.ts\x1b[2m > \x1b[22mdesktop account\n' +
    '\x1b[31m\x1b[1mError\x1b[22m: timed out waiting for the notification daemon\nmore\x1b[39m\n';
  expect(summarize({ 'e2e.json': JSON.stringify(e2e), 'e2e.log': e2eLog, 'ctest.xml': ctest })).toEqual({
    status: 1,
    last: '3 passed, 5 failed, 0 skipped',
    named: [
      'failed: wire_test: Failed',
      "failed: e2e/social/challenges.e2e.ts › days left: AssertionError: expected [] to deeply equal [ 'Cara' ]",
      'failed: e2e/home/home.e2e.ts: Hook timed out',
      'failed: e2e/host/account.e2e.ts: Error: timed out waiting for the notification daemon; its 2 tests did not run',
      'failed: e2e/rooms/lobby.e2e.ts: a hook failed (its error is in the log above)',
    ],
  });
});
