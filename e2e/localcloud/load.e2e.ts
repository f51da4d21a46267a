// localcloud under a flood, at the usual 1024-descriptor limit: 10,000
// WebChannel handshakes that never open a back channel and 2,100 idle TCP
// connections. Afterwards a signed-in client still connects and listens
// within 2 s, and the server's memory stays under 200 MB throughout.
import { readFileSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { connect, type Socket } from 'node:net';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { startLocalcloud, type Localcloud } from '../support/localcloud';
import { googleTokensFor } from '../support/oauth';

const PROJECT = 'demo-mossbright';
const DATABASE = `projects/${PROJECT}/databases/(default)`;

let cloud: Localcloud;
let pid = 0;
let peakRss = 0;
let sampler: NodeJS.Timeout | undefined;

function rssBytes(): number {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)?.[1] ?? 0) * 1024;
}

const channelUrl = (stream: string) =>
  `/google.firestore.v1.Firestore/${stream}/channel?database=${encodeURIComponent(DATABASE)}&VER=8&RID=1&CVER=22&t=1`;

/** A POST with a body, or a GET without one. */
function send(agent: Agent, path: string, body?: string): Promise<{ status: number; text: string }> {
  return new Promise((ok, fail) => {
    const method = body === undefined ? 'GET' : 'POST';
    const req = request(
      { host: '127.0.0.1', port: cloud.port, path, method, agent, headers: { 'Content-Type': 'application/x-www-form-urlencoded' } },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (c: string) => (text += c));
        res.on('end', () => ok({ status: res.statusCode ?? 0, text }));
      },
    );
    req.on('error', fail);
    req.end(body);
  });
}

beforeAll(async () => {
  // prlimit sets the limit and then becomes the server (exec), keeping its pid.
  cloud = await startLocalcloud({ memory: true, wrapper: ['prlimit', '--nofile=1024:1024'] });
  pid = cloud.pid();
  peakRss = rssBytes();
  sampler = setInterval(() => {
    try {
      peakRss = Math.max(peakRss, rssBytes());
    } catch {
      // the process is gone; the test reports it
    }
  }, 50);
});

afterAll(async () => {
  if (sampler) clearInterval(sampler);
  await cloud?.stop();
});

test('a flood of handshakes and idle connections does not lock out a signed-in client', async () => {
  expect(readFileSync(`/proc/${pid}/limits`, 'utf8')).toMatch(/Max open files\s+1024\s+1024/);
  const google = await googleTokensFor(cloud.url, { name: 'Load Tester', email: 'load@example.com' });
  const signIn = await fetch(`${cloud.url}/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=k`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ postBody: `id_token=${google.id_token}&providerId=google.com`, requestUri: 'http://localhost', returnSecureToken: true }),
  });
  const { idToken, localId } = (await signIn.json()) as { idToken: string; localId: string };

  // 10,000 anonymous handshakes, each leaving a session that never opens a back channel.
  const agent = new Agent({ keepAlive: true, maxSockets: 32 });
  const refused = { count: 0 };
  for (let done = 0; done < 10_000; done += 200) {
    const batch = Array.from({ length: 200 }, () =>
      send(agent, channelUrl('Listen'), 'count=1&ofs=0&req0___data__=' + encodeURIComponent(JSON.stringify({ database: DATABASE }))).then(
        (r) => {
          if (r.status !== 200) refused.count++;
        },
      ),
    );
    await Promise.all(batch);
  }
  agent.destroy();

  // 2,100 connections that send nothing.
  const idle: Socket[] = [];
  await Promise.all(
    Array.from({ length: 2100 }, () =>
      new Promise<void>((ok) => {
        const s = connect(cloud.port, '127.0.0.1', () => ok());
        s.on('error', () => ok());
        s.on('close', () => ok());
        idle.push(s);
      }),
    ),
  );

  // The signed-in student now connects and listens, on new connections: a
  // kept-alive one from before the flood may be among those the server shed.
  const fresh = new Agent({ keepAlive: false });
  const started = Date.now();
  const headers = encodeURIComponent(`Authorization:Bearer ${idToken}\r\n`);
  const target = { database: DATABASE, addTarget: { targetId: 2, documents: { documents: [`${DATABASE}/documents/users/${localId}`] } } };
  const handshake = await send(fresh, channelUrl('Listen'), `headers=${headers}&count=1&ofs=0&req0___data__=${encodeURIComponent(JSON.stringify(target))}`);
  expect(handshake.status).toBe(200);
  const sid = /\["c","([^"]+)"/.exec(handshake.text)?.[1];
  expect(sid).toBeTruthy();
  const seen = (await send(fresh, `${channelUrl('Listen')}&SID=${sid}&AID=0&TYPE=xmlhttp&CI=1`)).text;
  const elapsed = Date.now() - started;

  for (const s of idle) s.destroy();
  expect(seen).toContain('CURRENT');
  expect(elapsed).toBeLessThan(2000);
  expect(refused.count).toBe(0);
  expect(peakRss).toBeLessThan(200 * 1024 * 1024);
  console.log(`load: signed-in listen after the flood took ${elapsed} ms; peak RSS ${(peakRss / 1048576).toFixed(1)} MB`);
}, 90_000);
