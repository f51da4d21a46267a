// Durability of localcloud under load, driven by bench/localcloud-durability.
//
// The main process starts localcloud on a data folder, forks writer
// processes (each with several Firebase SDK app instances writing new
// documents at a steady pace) and one listener process (an onSnapshot kept
// attached for the whole run), then kill -9s the server at random moments and
// starts it again on the same port and folder. After each kill it checks the
// database files with `PRAGMA integrity_check`, and after each restart that
// every write a client saw acknowledged is stored with its contents and that
// the listener shows a value written after the restart.
//
// The SDK runs from its browser build (WebChannel over fetch): the node build
// speaks gRPC, which localcloud does not serve. One SDK instance keeps at
// most ten writes unacknowledged, which caps it near a hundred commits/s, so
// the default of 2 processes x 8 instances is what reaches 1,000/s.
import { execFileSync, fork, spawn } from 'node:child_process';
import { appendFileSync, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const PROJECT = 'demo-mossbright';
const DB = `projects/${PROJECT}/databases/(default)`;
const sdkUrl = new URL('../node_modules/@firebase/firestore/dist/index.esm.js', import.meta.url);
const env = (name, fallback) => Number(process.env[name] ?? fallback);

async function sdk(port, name) {
  const { initializeApp } = await import('@firebase/app');
  const F = await import(sdkUrl.href);
  F.setLogLevel('silent');
  const app = initializeApp({ projectId: PROJECT, apiKey: 'durability', appId: '1:1:web:1' }, name);
  const db = F.initializeFirestore(app, { useFetchStreams: true });
  F.connectFirestoreEmulator(db, '127.0.0.1', port);
  return { F, db };
}

// ---- writer process: MB_APPS SDK instances, each writing new documents ----
async function writer(index) {
  const port = Number(process.env.DURABILITY_PORT);
  const apps = env('MB_APPS', 8);
  const perApp = env('DURABILITY_RATE', 1000) / apps; // commits/s of one instance
  const maxInFlight = 400;
  let stopping = false;
  let acked = [];
  const flush = () => {
    if (acked.length) process.send({ type: 'acked', writes: acked });
    acked = [];
  };
  const flusher = setInterval(flush, 100);
  const instances = [];
  for (let a = 0; a < apps; a++) {
    const { F, db } = await sdk(port, `w${index}a${a}`);
    instances.push({ F, db, name: `p${index}a${a}`, seq: 0, inFlight: 0, pending: new Set() });
  }
  const start = performance.now();
  const pump = setInterval(() => {
    if (stopping) return;
    const due = ((performance.now() - start) / 1000) * perApp;
    for (const w of instances) {
      while (w.seq < due && w.inFlight < maxInFlight) {
        const id = `${w.name}n${w.seq}`;
        const value = { w: w.name, n: w.seq, v: Math.random().toString(36).slice(2, 12) };
        w.seq++;
        w.inFlight++;
        const p = w.F.setDoc(w.F.doc(w.db, 'acked', id), value).then(
          () => acked.push([id, value]),
          (e) => process.send({ type: 'error', message: `write ${id} failed: ${e}` }),
        );
        w.pending.add(p);
        p.finally(() => { w.inFlight--; w.pending.delete(p); });
      }
      if (w.seq < due) w.seq = Math.max(w.seq, Math.floor(due - perApp)); // behind by over a second: skip, don't burst
    }
  }, 10);
  process.on('message', async (m) => {
    if (m.type !== 'stop') return;
    stopping = true;
    clearInterval(pump);
    const settle = Promise.all(instances.flatMap((w) => [...w.pending]));
    await Promise.race([settle, new Promise((ok) => setTimeout(ok, 30_000))]);
    clearInterval(flusher);
    flush();
    process.send({ type: 'stopped', unsettled: instances.reduce((n, w) => n + w.inFlight, 0) });
    setTimeout(() => process.exit(0), 100);
  });
  process.send({ type: 'ready' });
}

// ---- listener process: one onSnapshot for the whole run ----
async function listener() {
  const { F, db } = await sdk(Number(process.env.DURABILITY_PORT), 'listener');
  F.onSnapshot(
    F.doc(db, 'marks/current'),
    (snap) => {
      if (!snap.metadata.fromCache) process.send({ type: 'mark', mark: snap.data()?.mark ?? null });
    },
    (e) => process.send({ type: 'error', message: `listener failed: ${e}` }),
  );
  process.send({ type: 'ready' });
}

// ---- main process ----
function freePort() {
  return new Promise((ok) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => ok(port)); });
  });
}

function launch(bin, port, dir, logFile) {
  const child = spawn(bin, ['--host', '127.0.0.1', '--port', String(port), '--data', dir, '--project', PROJECT, '--open-access'],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = new Promise((ok) => child.once('exit', ok));
  return new Promise((ok, fail) => {
    let text = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (c) => {
      appendFileSync(logFile, c);
      text += c;
      if (/localcloud listening on/.test(text)) ok({ child, exited });
    });
    child.once('exit', (code, signal) => fail(new Error(`localcloud exited (${code ?? signal}): ${text.trim().slice(-400)}`)));
  });
}

async function launchRetrying(bin, port, dir, logFile) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await launch(bin, port, dir, logFile);
    } catch (e) {
      // The old socket may linger a moment; anything else is a real failure.
      if (attempt >= 50 || !/address|in use|bind|listen/i.test(String(e))) throw e;
      await new Promise((ok) => setTimeout(ok, 100));
    }
  }
}

function integrity(file) {
  if (!existsSync(file)) return 'ok';
  try {
    // Read-only: the check must not checkpoint the log the server recovers from.
    return execFileSync('sqlite3', ['-readonly', file, 'PRAGMA integrity_check'], { encoding: 'utf8' }).trim();
  } catch (e) {
    return `sqlite3 failed: ${String(e.stderr ?? e).trim()}`;
  }
}

async function rest(base, method, body) {
  const res = await fetch(`${base}/v1/${DB}/documents:${method}`, { method: 'POST', body: JSON.stringify(body) });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method}: ${res.status} ${text.slice(0, 200)}`);
  return JSON.parse(text);
}

// The acknowledged writes that are not stored with the contents acknowledged.
async function missing(base, writes) {
  const lost = [];
  for (let i = 0; i < writes.length; i += 400) {
    const chunk = writes.slice(i, i + 400);
    const answer = await rest(base, 'batchGet', { documents: chunk.map(([id]) => `${DB}/documents/acked/${id}`) });
    const found = new Map();
    for (const item of Array.isArray(answer) ? answer : [answer]) {
      if (item.found) found.set(item.found.name.split('/').pop(), item.found.fields);
    }
    for (const [id, value] of chunk) {
      const f = found.get(id);
      if (!f || f.v?.stringValue !== value.v || f.n?.integerValue !== String(value.n)) lost.push(id);
    }
  }
  return lost;
}

async function main() {
  const bin = process.env.MB_LOCALCLOUD_BIN;
  const kills = env('MB_KILLS', 100);
  const rate = env('MB_RATE', 1000);
  const writers = env('MB_WRITERS', 2);
  const minGap = env('MB_KILL_MIN_MS', 2000);
  const maxGap = env('MB_KILL_MAX_MS', 5000);
  const work = mkdtempSync(join(tmpdir(), 'mb-durability-'));
  const dir = join(work, 'data');
  const logFile = join(work, 'localcloud.log');
  const ackLog = join(work, 'acked.jsonl');
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  console.log(`data folder ${dir}, acknowledged writes logged to ${ackLog}`);
  console.log(`${writers} writer processes x ${env('MB_APPS', 8)} SDK instances at ${rate} commits/s; ${kills} kills every ${minGap}-${maxGap} ms`);

  let server = await launchRetrying(bin, port, dir, logFile);
  const acks = [];
  const errors = [];
  let marksSeen = [];
  let markWaiter = null;
  const children = [];
  const spawnRole = (role, extra = {}) => {
    const child = fork(new URL(import.meta.url).pathname, [role, String(children.length)], {
      env: { ...process.env, DURABILITY_PORT: String(port), ...extra },
      stdio: ['ignore', 'inherit', 'inherit', 'ipc'],
    });
    children.push(child);
    child.on('message', (m) => {
      if (m.type === 'acked') {
        for (const w of m.writes) acks.push(w);
        appendFileSync(ackLog, m.writes.map((w) => JSON.stringify(w)).join('\n') + '\n');
      } else if (m.type === 'error') {
        if (errors.length < 20) errors.push(m.message);
      } else if (m.type === 'mark') {
        marksSeen.push(m.mark);
        markWaiter?.();
      }
    });
    return new Promise((ok) => child.on('message', (m) => m.type === 'ready' && ok(child)));
  };
  const writerProcs = [];
  for (let i = 0; i < writers; i++) writerProcs.push(await spawnRole('writer', { DURABILITY_RATE: String(rate / writers) }));
  await spawnRole('listener');

  const waitMark = async (mark, ms) => {
    const until = Date.now() + ms;
    while (!marksSeen.includes(mark)) {
      if (Date.now() > until) return false;
      await new Promise((ok) => { markWaiter = ok; setTimeout(ok, 200); });
    }
    return true;
  };

  let verified = 0;
  let lost = [];
  let integrityFaults = [];
  let listenerMisses = 0;
  let listenerChecks = 0;
  let listenerBackInTime = 0; // the listener showed the last mark before the next kill
  let upMs = 0;
  const spent = { restart: 0, verify: 0, listener: 0 };
  let largestLog = 0;
  const started = performance.now();
  for (let k = 1; k <= kills; k++) {
    const gap = minGap + Math.random() * (maxGap - minGap);
    const upSince = performance.now();
    await new Promise((ok) => setTimeout(ok, gap));
    if (k > 1 && marksSeen.includes(k - 1)) listenerBackInTime++;
    server.child.kill('SIGKILL');
    await server.exited;
    upMs += performance.now() - upSince;
    for (const f of ['firestore.sqlite3', 'auth.db']) {
      const answer = integrity(join(dir, f));
      if (answer !== 'ok') integrityFaults.push(`after kill ${k}, ${f}: ${answer.slice(0, 300)}`);
    }
    // A log that is never checkpointed makes every restart slower.
    const log = join(dir, 'firestore.sqlite3-wal');
    if (existsSync(log)) largestLog = Math.max(largestLog, statSync(log).size);
    const t0 = performance.now();
    server = await launchRetrying(bin, port, dir, logFile);
    const t1 = performance.now();
    spent.restart += t1 - t0;
    // Every write acknowledged so far (including acks still on their way to
    // this process when the server died) must be stored.
    const upTo = acks.length;
    const missed = await missing(base, acks.slice(verified, upTo));
    if (missed.length) { lost.push(...missed); console.log(`kill ${k}: ${missed.length} acknowledged writes missing, e.g. ${missed.slice(0, 3).join(', ')}`); }
    verified = upTo;
    const t2 = performance.now();
    spent.verify += t2 - t1;
    await rest(base, 'commit', { writes: [{ update: { name: `${DB}/documents/marks/current`, fields: { mark: { integerValue: String(k) } } } }] });
    // The SDK retries a dropped stream only after several seconds, so most
    // kills land before the listener is back; every tenth kill (and the last)
    // waits for it to show the mark written after the restart.
    if (k % 10 === 0 || k === kills) {
      listenerChecks++;
      if (!(await waitMark(k, 60_000))) { listenerMisses++; console.log(`kill ${k}: the listener did not show mark ${k} within 60 s`); }
    }
    spent.listener += performance.now() - t2;
    marksSeen = marksSeen.filter((m) => m >= k);
    if (k % 10 === 0) console.log(`kill ${k}: ${acks.length} writes acknowledged so far`);
  }
  const upSince = performance.now();
  const stopped = writerProcs.map((c) => new Promise((ok) => c.on('message', (m) => m.type === 'stopped' && ok(m.unsettled))));
  writerProcs.forEach((c) => c.send({ type: 'stop' }));
  const unsettled = (await Promise.all(stopped)).reduce((a, b) => a + b, 0);
  upMs += performance.now() - upSince;
  const elapsed = (performance.now() - started) / 1000;
  // A last pass over everything: a later crash must not have lost earlier writes.
  const lostAtEnd = await missing(base, acks);
  lost = [...new Set([...lost, ...lostAtEnd])];
  server.child.kill('SIGTERM');
  await server.exited;
  for (const f of ['firestore.sqlite3', 'auth.db']) {
    const answer = integrity(join(dir, f));
    if (answer !== 'ok') integrityFaults.push(`at the end, ${f}: ${answer.slice(0, 300)}`);
  }
  children.forEach((c) => c.kill());

  for (const e of errors) console.log(`client error: ${e}`);
  for (const f of integrityFaults) console.log(`integrity fault ${f}`);
  console.log(`commit rate: ${(acks.length / elapsed).toFixed(0)}/s over ${elapsed.toFixed(0)} s, ${(acks.length / (upMs / 1000)).toFixed(0)}/s while the server was up`);
  console.log(`time in restarts ${(spent.restart / 1000).toFixed(1)} s, checking acknowledged writes ${(spent.verify / 1000).toFixed(1)} s, waiting for the listener ${(spent.listener / 1000).toFixed(1)} s`);
  console.log(`largest write-ahead log after a kill: ${(largestLog / 1048576).toFixed(1)} MB`);
  console.log(`writes unsettled at the end: ${unsettled}`);
  console.log(`listener: caught up at ${listenerChecks - listenerMisses} of ${listenerChecks} checks; back before the next kill after ${listenerBackInTime} of ${kills - 1} restarts`);
  console.log(`kills: ${kills}`);
  console.log(`acked: ${acks.length}`);
  console.log(`lost: ${lost.length}`);
  console.log(`integrity: ${integrityFaults.length ? 'FAILED' : 'ok'}`);
  const failed = lost.length > 0 || integrityFaults.length > 0 || listenerMisses > 0 || errors.length > 0;
  if (failed) console.log(`kept for inspection: ${work}`);
  else rmSync(work, { recursive: true, force: true });
  process.exit(failed ? 1 : 0);
}

const [role, index] = process.argv.slice(2);
if (role === 'writer') await writer(Number(index));
else if (role === 'listener') await listener();
else await main();
