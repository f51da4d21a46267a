// Sums the results of every test runner into the one closing line
// "N passed, N failed, N skipped". A stage that failed without reporting tests counts
// as one failure so a broken build can never look green.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;
// Each failed test by name with the first line of its message, printed just
// above the closing line so the tail of a CI log says what failed.
const failures = [];
const firstLine = (text) => String(text ?? '').replace(/\x1b\[[0-9;]*m/g, '').trim().split('\n')[0].slice(0, 200);

function junit(file) {
  const xml = readFileSync(file, 'utf8');
  for (const m of xml.matchAll(/<testsuite\b[^>]*>/g)) {
    const attr = (n) => Number((m[0].match(new RegExp(`\\b${n}="(\\d+)"`)) ?? [])[1] ?? 0);
    const total = attr('tests');
    const bad = attr('failures') + attr('errors');
    const notRun = attr('skipped') + attr('disabled');
    passed += Math.max(0, total - bad - notRun);
    failed += bad;
    skipped += notRun;
  }
  for (const m of xml.matchAll(/<testcase\b([^>]*?)(?:\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const bad = (m[2] ?? '').match(/<(?:failure|error)\b(?:[^>]*\bmessage="([^"]*)")?/);
    const name = (m[1].match(/\bname="([^"]*)"/) ?? [])[1];
    if (bad) failures.push(`${name}: ${firstLine(bad[1])}`);
  }
}

// vitest keeps a describe block's hook error out of its JSON; its own
// output (the stage's log beside the JSON) has it under " FAIL  <file> > <block>".
function hookErrorsFromLog(logFile) {
  const errors = new Map();
  if (!existsSync(logFile)) return errors;
  const lines = readFileSync(logFile, 'utf8').replace(/\x1b\[[0-9;]*m/g, '').split('\n');
  lines.forEach((line, i) => {
    const m = /^\s*FAIL\s+(\S+)/.exec(line);
    const error = lines.slice(i + 1).find((l) => l.trim() !== '');
    if (m && error && !errors.has(m[1])) errors.set(m[1], error.trim().slice(0, 200));
  });
  return errors;
}

function vitestJson(file) {
  const r = JSON.parse(readFileSync(file, 'utf8'));
  const logged = hookErrorsFromLog(file.replace(/\.json$/, '.log'));
  const loggedFor = (name) => [...logged].find(([path]) => name.endsWith(`/${path}`))?.[1];
  passed += r.numPassedTests ?? 0;
  failed += r.numFailedTests ?? 0;
  // describe.skip / skipIf / it.todo
  skipped += (r.numPendingTests ?? 0) + (r.numTodoTests ?? 0);
  // A file that failed with no failed test failed outside its tests: it did
  // not load, or a beforeAll hook threw and its tests were reported skipped.
  // Each such file counts as one failure.
  for (const s of r.testResults ?? []) {
    const file = String(s.name ?? '').replace(/^.*?\/(e2e|ui|kit|scripts|bench)\//, '$1/');
    const tests = s.assertionResults ?? [];
    if (s.status === 'failed' && !tests.some((t) => t.status === 'failed')) {
      failed += 1;
      const why = firstLine(s.message) || loggedFor(String(s.name ?? '')) || 'a hook failed (its error is in the log above)';
      const noneRan = tests.length > 0 && tests.every((t) => t.status !== 'passed');
      failures.push(`${file}: ${why}${noneRan ? `; its ${tests.length} tests did not run` : ''}`);
    }
    for (const t of tests) {
      if (t.status === 'failed') failures.push(`${file} › ${t.fullName}: ${firstLine(t.failureMessages?.[0])}`);
    }
  }
}

for (const name of existsSync(dir) ? readdirSync(dir) : []) {
  const file = join(dir, name);
  try {
    if (name.endsWith('.xml')) junit(file);
    else if (name.endsWith('.json')) vitestJson(file);
  } catch (e) {
    console.error(`could not read ${name}: ${e.message}`);
    failed += 1;
  }
}

const stageFailures = existsSync(join(dir, 'stages-failed'))
  ? readFileSync(join(dir, 'stages-failed'), 'utf8').trim().split('\n').filter(Boolean)
  : [];
// Stages whose own results were read already carry their failures; only
// stages that produced no result file add one failure each.
const reported = new Set(readdirSync(dir).map((n) => n.replace(/\.(xml|json)$/, '')));
for (const line of stageFailures) {
  const stage = line.replace('stage failed: ', '');
  const resultName = { ctest: 'ctest', fuzz: 'fuzz', windows: 'windows-ctest', unit: 'unit', e2e: 'e2e' }[stage];
  if (!resultName || !reported.has(resultName)) failed += 1;
}
for (const line of failures.slice(0, 40)) console.log(`failed: ${line}`);
if (failures.length > 40) console.log(`failed: … and ${failures.length - 40} more`);
if (stageFailures.length) console.log(stageFailures.join('\n'));
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed > 0 || stageFailures.length > 0 ? 1 : 0);
