// `--static DIR` serves a built UI folder next to the cloud endpoints.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { request } from 'node:http';
import { join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startLocalcloud, type Localcloud } from '../support/localcloud';

const SCRIPT = Array.from({ length: 3000 }, (_, i) => `export const v${i} = ${i * 3};`).join('\n');
const PAGE = `<!doctype html><title>Planner</title>${'<div class="row"></div>'.repeat(500)}`;

let cloud: Localcloud;
let dir: string;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'mb-static-'));
  mkdirSync(join(dir, 'rooms'));
  writeFileSync(join(dir, 'index.html'), 'home');
  writeFileSync(join(dir, '404.html'), 'not here');
  writeFileSync(join(dir, 'rooms/index.html'), 'rooms');
  mkdirSync(join(dir, 'assets'));
  writeFileSync(join(dir, 'assets/app-AbCd12_9.js'), SCRIPT);
  writeFileSync(join(dir, 'planner.html'), PAGE);
  cloud = await startLocalcloud({ memory: true, staticDir: dir, args: ['--allow-reset'] });
});
afterAll(async () => {
  await cloud?.stop();
  rmSync(dir, { recursive: true, force: true });
});

it('serves pages, falls back to 404.html and keeps the cloud routes', async () => {
  const get = async (path: string) => {
    const res = await fetch(cloud.url + path);
    return `${res.status} ${await res.text()}`;
  };
  expect(await get('/')).toBe('200 home');
  expect(await get('/rooms/')).toBe('200 rooms');
  expect(await get('/rooms')).toBe('200 rooms');
  expect(await get('/nowhere/')).toBe('404 not here');
  expect(await get('/%2e%2e/%2e%2e/etc/passwd')).toBe('404 not here');
  const clear = await fetch(`${cloud.url}/emulator/v1/projects/demo-mossbright/databases/(default)/documents`, {
    method: 'DELETE',
  });
  expect(clear.status).toBe(200);
});

// The raw answer, undecoded, so the encoding and headers can be checked.
function rawGet(path: string, headers: Record<string, string>) {
  return new Promise<{ status: number; headers: Record<string, string | string[] | undefined>; body: Buffer }>(
    (ok, fail) => {
      const req = request(cloud.url + path, { headers }, (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (c: Buffer) => chunks.push(c));
        res.on('end', () => ok({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(chunks) }));
      });
      req.on('error', fail);
      req.end();
    },
  );
}

it('sends compressed files, caches hashed assets for good and revalidates the rest', async () => {
  const br = await rawGet('/assets/app-AbCd12_9.js', { 'accept-encoding': 'gzip, deflate, br' });
  expect(br.status).toBe(200);
  expect(br.headers['content-encoding']).toBe('br');
  expect(br.headers['cache-control']).toBe('public, max-age=31536000, immutable');
  expect(br.headers['vary']).toBe('Accept-Encoding');
  expect(brotliDecompressSync(br.body).toString()).toBe(SCRIPT);
  expect(br.body.length).toBeLessThan(SCRIPT.length / 4);

  const gz = await rawGet('/planner', { 'accept-encoding': 'gzip, deflate' });
  expect(gz.headers['content-encoding']).toBe('gzip');
  expect(gz.headers['cache-control']).toBe('no-cache');
  expect(gunzipSync(gz.body).toString()).toBe(PAGE);
  const etag = gz.headers['etag'];
  expect(etag).toMatch(/^"[0-9a-f]{32}"$/);

  const again = await rawGet('/planner', { 'accept-encoding': 'gzip', 'if-none-match': String(etag) });
  expect(again.status).toBe(304);
  expect(again.body.length).toBe(0);
  const plain = await rawGet('/planner', {});
  expect(plain.headers['content-encoding']).toBeUndefined();
  expect(plain.body.toString()).toBe(PAGE);
});
