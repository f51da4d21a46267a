// `--static DIR` serves a built UI folder next to the cloud endpoints.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startLocalcloud, type Localcloud } from '../support/localcloud';

let cloud: Localcloud;
let dir: string;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'mb-static-'));
  mkdirSync(join(dir, 'rooms'));
  writeFileSync(join(dir, 'index.html'), 'home');
  writeFileSync(join(dir, '404.html'), 'not here');
  writeFileSync(join(dir, 'rooms/index.html'), 'rooms');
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
