// Composite indexes through the SDK: with firebase/firestore.indexes.json
// required (as every e2e cloud runs), a query that needs an undeclared
// composite index fails as in Firestore, with failed-precondition and
// "The query requires an index."; declared, it runs; the app's own queries
// need none (the rest of the suite runs them with indexes required).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launchChromium, type Browser } from '../support/browser';
import { startLocalcloud, type Localcloud, type LocalcloudOptions } from '../support/localcloud';
import { serveSdkPage, type SdkPages } from '../support/sdk-page';
import { connectApp } from './flow';

let browser: Browser;
let pages: SdkPages;
let dir = '';
const clouds: Localcloud[] = [];

beforeAll(async () => {
  browser = await launchChromium();
  pages = await serveSdkPage();
  dir = mkdtempSync(join(tmpdir(), 'mb-indexes-'));
});

afterAll(async () => {
  for (const c of clouds) await c.stop();
  await browser?.close();
  await pages?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function device(options: LocalcloudOptions): Promise<Page> {
  const cloud = await startLocalcloud({ memory: true, ...options, args: ['--open-access', ...(options.args ?? [])] });
  clouds.push(cloud);
  const page = await pages.open(await browser.newContext());
  await connectApp(page, cloud.url);
  // Two desks of a room: documents the queries below can find.
  await page.evaluate(async () => {
    const { F, db } = window as any;
    await F.setDoc(F.doc(db, 'rooms/r1/members/a'), { studying: true, lastSeen: 2, name: 'A' });
    await F.setDoc(F.doc(db, 'rooms/r1/members/b'), { studying: true, lastSeen: 1, name: 'B' });
  });
  return page;
}

/** Runs a query of the room's desks: ids found, or the error's code and message. */
function deskQuery(page: Page, kind: 'equal-and-order' | 'equalities' | 'one-field'): Promise<{ ids?: string[]; code?: string; message?: string }> {
  return page.evaluate(async (k) => {
    const { F, db } = window as any;
    const desks = F.collection(db, 'rooms/r1/members');
    const constraints =
      k === 'equal-and-order'
        ? [F.where('studying', '==', true), F.orderBy('lastSeen', 'desc')]
        : k === 'equalities'
          ? [F.where('studying', '==', true), F.where('name', '==', 'A')]
          : [F.where('lastSeen', '>', 0), F.orderBy('lastSeen')];
    try {
      const snap = await F.getDocsFromServer(F.query(desks, ...constraints));
      return { ids: snap.docs.map((d: any) => d.id) };
    } catch (e: any) {
      return { code: String(e?.code), message: String(e?.message) };
    }
  }, kind);
}

describe('indexes required, as in Firestore', () => {
  test('a query needing an undeclared composite index fails with its index named', async () => {
    const page = await device({});
    const refused = await deskQuery(page, 'equal-and-order');
    expect(refused.code).toBe('failed-precondition');
    expect(refused.message).toMatch(/^The query requires an index\./);
    expect(refused.message).toContain('"collectionGroup":"members"');
    expect(refused.message).toContain('{"fieldPath":"studying","order":"ASCENDING"},{"fieldPath":"lastSeen","order":"DESCENDING"}');
    // Equalities merge single-field indexes; one field needs only its own.
    expect(await deskQuery(page, 'equalities')).toEqual({ ids: ['a'] });
    expect(await deskQuery(page, 'one-field')).toEqual({ ids: ['b', 'a'] });
  });

  test('the same query runs once its index is declared', async () => {
    const file = join(dir, 'firestore.indexes.json');
    writeFileSync(file, JSON.stringify({
      indexes: [{ collectionGroup: 'members', queryScope: 'COLLECTION', fields: [
        { fieldPath: 'studying', order: 'ASCENDING' }, { fieldPath: 'lastSeen', order: 'DESCENDING' }] }],
      fieldOverrides: [],
    }));
    const page = await device({ args: ['--indexes', file] });
    expect(await deskQuery(page, 'equal-and-order')).toEqual({ ids: ['a', 'b'] });
  });

  test('without the requirement every query runs', async () => {
    const page = await device({ requireIndexes: false });
    expect(await deskQuery(page, 'equal-and-order')).toEqual({ ids: ['a', 'b'] });
  });
});
