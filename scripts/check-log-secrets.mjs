// Reads the logs the products wrote during a test run (localcloud's and the
// desktop host's standard error) and fails when any of them holds something
// that grants access: an ID token or other JWT, an OAuth code or token, or
// the host's instance token. Prints where (with the secret masked) and ends
// with "secrets: N".
//   node scripts/check-log-secrets.mjs LOG...
import { createReadStream, existsSync } from 'node:fs';
import { createInterface } from 'node:readline';

const PATTERNS = [
  ['a JWT', /eyJ[A-Za-z0-9_-]{8,}\.eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]*/],
  ['an OAuth code', /\bcode=[A-Za-z0-9_%-]{16,}/],
  ['an OAuth token', /\b(?:id|access|refresh)_?[Tt]oken["'=:\s]+[A-Za-z0-9._-]{16,}/],
  ['the instance token', /instance[-_ ]token[=:\s"]+[0-9a-f]{32,}/i],
];

const mask = (line, re) => line.replace(re, (m) => `${m.slice(0, 12)}…(${m.length} chars)`).slice(0, 300);

let found = 0;
let lines = 0;
for (const file of process.argv.slice(2)) {
  if (!existsSync(file)) {
    console.log(`${file}: no log (nothing ran that writes it)`);
    continue;
  }
  let n = 0;
  for await (const line of createInterface({ input: createReadStream(file, 'utf8'), crlfDelay: Infinity })) {
    n++;
    for (const [what, re] of PATTERNS) {
      if (re.test(line)) {
        found++;
        console.log(`${file}:${n}: ${what}: ${mask(line, re)}`);
      }
    }
  }
  lines += n;
  console.log(`${file}: ${n} lines read`);
}
console.log(`lines: ${lines}`);
console.log(`secrets: ${found}`);
process.exit(found === 0 ? 0 : 1);
