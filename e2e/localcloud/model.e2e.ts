// A seeded random sequence of writes, queries, aggregations and live listeners,
// run against localcloud through the SDK and against the in-memory model in
// ./model, compared after every step. MB_MODEL_SEEDS ("7,8" or "100-199") and
// MB_MODEL_STEPS run more; MB_MODEL_CACHED_SEEDS more of the runs that also
// go through the SDK's persistent cache.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import { startLocalcloud, type Localcloud } from '../support/localcloud';
import { buildTestPage, serveSdkPage, type SdkPages } from '../support/sdk-page';
import { clearData, PROJECT } from './harness';
import { Generator } from './model/generate';
import { runAggregation, runQuery } from './model/query';
import { Random } from './model/random';
import { Store } from './model/store';
import type { OpResult } from './model/steps';
import { canon, isTs, type MapVal, type Val } from './model/values';

const here = dirname(fileURLToPath(import.meta.url));

/** Seeds run by default. */
const SEEDS = [1, 2];
const STEPS = Number(process.env.MB_MODEL_STEPS ?? 30);
/** Seeds that once showed a disagreement, run up to the step that showed it. */
const FOUND: { seed: number; steps: number; what: string }[] = [
  // `!= null` orders by its field, so a snapshot cursor carries its value too;
  // aggregations send only the explicit orderBy and the server refused the cursor.
  { seed: 14, steps: 31, what: 'count under != null with a snapshot cursor' },
  { seed: 30, steps: 34, what: 'sum and average under != null with a snapshot cursor' },
  // A listener on `n in [0]` while a document holds -0: the SDK's own matching
  // of listener results tells 0 from -0 and 0.0, so listeners keep numbers out of in-lists.
  { seed: 72, steps: 34, what: 'a listener on in [0] while a document holds -0' },
];
const LISTENERS = 4;
const QUERIES_PER_STEP = 2;
/**
 * Seeds run with queries that put inequalities on several fields, half the
 * listeners and one getDocs per step going through a persistent cache (which
 * keeps documents between queries and resumes targets with a token).
 */
const CACHED_SEEDS = [3, 4];
/** How long a getDocs through the persistent cache may take before it counts as unanswered. */
const CACHED_QUERY_MS = 15_000;

function seedsFromEnv(text: string | undefined, seeds: number[]): number[] {
  if (!text) return seeds;
  return text.split(',').flatMap((part) => {
    const [from, to] = part.split('-').map(Number);
    return to === undefined ? [from!] : Array.from({ length: to - from! + 1 }, (_, i) => from! + i);
  });
}

let pages: SdkPages;
let cloud: Localcloud;
let browser: LaunchedBrowser;
let page: Page;
const assertions: string[] = [];

beforeAll(async () => {
  pages = await serveSdkPage(await buildTestPage(join(here, 'model-page'), [join(here, 'model')]));
  // Random queries, many of which would need composite indexes in Firestore:
  // what is held to the model here is their answers, not the index policy.
  cloud = await startLocalcloud({ memory: true, allowOrigins: [pages.server.url], requireIndexes: false, args: ['--open-access'] });
  browser = await launchBrowser();
  page = await pages.open(browser.context);
  page.on('console', (m) => {
    if (/INTERNAL ASSERTION FAILED/.test(m.text())) assertions.push(m.text());
  });
  await page.evaluate(({ port, project }) => (window as any).modelRig.init(port, project), { port: cloud.port, project: PROJECT });
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await cloud?.stop();
});

/** JSON that keeps NaN, -0 and infinities readable in failure messages. */
const show = (v: unknown) =>
  JSON.stringify(v, (_, x) =>
    typeof x === 'number' && !Number.isFinite(x) ? String(x) : Object.is(x, -0) ? '-0' : x,
  );

const sameNumber = (a: number | null | undefined, b: number | null | undefined) =>
  a === b ||
  (typeof a === 'number' && typeof b === 'number' &&
    ((Number.isNaN(a) && Number.isNaN(b)) || Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(a))));

/** What a run covered, printed with MB_MODEL_VERBOSE=1. */
const covered = { steps: 0, refused: 0, created: 0, serverTimes: 0, queries: 0, nonEmpty: 0, listenRows: 0 };

/**
 * Runs one seed; returns a description of the first disagreement, or '' when
 * none. `cached`: multi-inequality queries, and the persistent cache in use.
 */
async function runSeed(seed: number, steps: number, cached = false): Promise<string> {
  const gen = new Generator(new Random(seed), { multiInequality: cached });
  const store = new Store();
  const history: string[] = [];
  const listened = Array.from({ length: LISTENERS }, () => gen.query(store, false));
  // Every other listener through the persistent cache.
  const persistent = listened.map((_, i) => cached && i % 2 === 1);
  await clearData(cloud);
  if (cached) await page.evaluate(() => (window as any).modelRig.newKeeper());
  await page.evaluate(
    ({ plans, persistent }) => (window as any).modelRig.listen(plans, persistent),
    { plans: listened, persistent } as unknown as { plans: unknown[]; persistent: boolean[] },
  );
  let lastCommit = -Infinity;
  const fail = (step: number, what: string, expected: unknown, actual: unknown) =>
    [
      `seed ${seed} step ${step}: ${what}`,
      `expected: ${show(expected)}`,
      `actual:   ${show(actual)}`,
      'steps so far:',
      ...history.slice(-12),
    ].join('\n');
  try {
    for (let step = 0; step < steps; step++) {
      const op = gen.op();
      history.push(`  ${step}: ${show(op)}`);
      const want = store.apply(op);
      const { result, readback, error } = (await page.evaluate((o) => (window as any).modelRig.op(o), op as unknown)) as {
        result: OpResult;
        readback: Record<string, MapVal | null>;
        error: string;
      };
      if (show(result) !== show(want)) return fail(step, `write outcome ${error}`, want, result);
      covered.steps++;
      if (!want.ok) covered.refused++;
      if (want.ok && want.created) covered.created++;

      // Server timestamps: present, one per commit, never going back, near the wall clock.
      const times: (Val | undefined)[] = [];
      for (const [path, stored] of Object.entries(readback)) times.push(...store.settleServerTimes(path, stored?.m ?? null));
      for (const t of times) {
        if (!isTs(t) || t.t < lastCommit || Math.abs(t.t / 1000 - Date.now()) > 300_000 || canon(t) !== canon(times[0]))
          return fail(step, `server timestamp (previous commit ${lastCommit})`, 'one commit time', times);
      }
      if (isTs(times[0])) lastCommit = times[0].t;
      covered.serverTimes += times.length;
      for (const [path, stored] of Object.entries(readback)) {
        const model = store.docs.get(path);
        const expected = model ? canon({ m: model }) : 'missing';
        const actual = stored ? canon(stored) : 'missing';
        if (actual !== expected) return fail(step, `document ${path}`, model ?? null, stored);
      }

      const queries = Array.from({ length: QUERIES_PER_STEP }, () => gen.query(store, true));
      // Read through the SDK's own matching too, so no snapshot cursors and no numbers in in-lists.
      const cachedQuery = cached ? gen.query(store, false) : undefined;
      const aggregation = gen.aggregation(store);
      const expectedListens = listened.map((q) => canon(runQuery(store, q) as unknown as Val));
      covered.listenRows += listened.reduce((n, q) => n + runQuery(store, q).length, 0);
      const got = await page.evaluate(
        async ({ queries, aggregation, expectedListens, cachedQuery, cachedMs }) => {
          const rig = (window as any).modelRig;
          const [agg, cachedResult, ...results] = await Promise.all([
            rig.aggregate(aggregation),
            cachedQuery ? rig.cachedQuery(cachedQuery, cachedMs) : undefined,
            ...queries.map((q: unknown) => rig.query(q)),
          ]);
          const listens = await rig.settle(expectedListens, 5000);
          return { results, agg, listens, cachedResult };
        },
        { queries, aggregation, expectedListens, cachedQuery, cachedMs: CACHED_QUERY_MS } as unknown as {
          queries: unknown[];
          aggregation: unknown;
          expectedListens: string[];
          cachedQuery: unknown;
          cachedMs: number;
        },
      );
      for (const [i, q] of queries.entries()) {
        const expected = runQuery(store, q);
        covered.queries++;
        if (expected.length) covered.nonEmpty++;
        const actual = got.results[i]!;
        if (!actual.ok || canon(actual.rows as unknown as Val) !== canon(expected as unknown as Val))
          return fail(step, `query ${show(q)}`, expected, actual);
      }
      if (cachedQuery) {
        const expected = runQuery(store, cachedQuery);
        const actual = got.cachedResult!;
        if (!actual.ok || canon(actual.rows as unknown as Val) !== canon(expected as unknown as Val))
          return fail(step, `query through the persistent cache ${show(cachedQuery)}`, expected, actual);
      }
      const wantAgg = runAggregation(store, aggregation);
      const agg = got.agg;
      if (!agg.ok || agg.count !== wantAgg.count || !sameNumber(agg.sum, wantAgg.sum) || !sameNumber(agg.avg, wantAgg.avg))
        return fail(step, `aggregation ${show(aggregation)}`, wantAgg, agg);
      if (!got.listens.ok) {
        const i = got.listens.actual.findIndex((a: string | undefined, k: number) => a !== expectedListens[k]);
        return fail(
          step,
          `listener ${i}${persistent[i] ? ' (persistent cache)' : ''} of ${show(listened)} ${got.listens.errors.join('; ')}`,
          expectedListens,
          got.listens.actual,
        );
      }
    }
    return '';
  } finally {
    await page.evaluate(() => (window as any).modelRig.stopListening());
  }
}

for (const { seed, steps, what } of FOUND) {
  it(`agrees with the model where seed ${seed} once did not: ${what}`, async () => {
    expect(await runSeed(seed, steps)).toBe('');
    expect(assertions).toEqual([]);
  });
}

for (const seed of seedsFromEnv(process.env.MB_MODEL_SEEDS, SEEDS)) {
  it(`agrees with the model over ${STEPS} random steps (seed ${seed})`, async () => {
    expect(await runSeed(seed, STEPS)).toBe('');
    expect(assertions).toEqual([]);
  }, 120_000);
}

for (const seed of seedsFromEnv(process.env.MB_MODEL_CACHED_SEEDS, CACHED_SEEDS)) {
  it(`agrees with the model over ${STEPS} steps of multi-inequality queries, persistent cache too (seed ${seed})`, async () => {
    expect(await runSeed(seed, STEPS, true)).toBe('');
    expect(assertions).toEqual([]);
  }, 180_000);
}

afterAll(() => {
  if (process.env.MB_MODEL_VERBOSE) console.log(`model run: ${show(covered)}`);
});
