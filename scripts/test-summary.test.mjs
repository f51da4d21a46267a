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
    return { status: 0, last: execFileSync('node', [script, dir], { encoding: 'utf8' }).trim().split('\n').at(-1) };
  } catch (e) {
    return { status: e.status, last: e.stdout.trim().split('\n').at(-1) };
  }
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
  expect(summarize(files)).toEqual(expected);
});
