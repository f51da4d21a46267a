import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import { launchBrowser, type LaunchedBrowser } from '../support/browser';
import { startLocalcloud, type Localcloud, type LocalcloudOptions } from '../support/localcloud';
import { serveSdkPage, type SdkPages } from '../support/sdk-page';

export const PROJECT = 'demo-mossbright';

/** A browser, the SDK page server and a fresh localcloud for one test file. */
export interface Rig {
  cloud: Localcloud;
  browser: LaunchedBrowser;
  pages: SdkPages;
  /** Every console line that shows the SDK hit an internal assertion. */
  assertions: string[];
  /** Opens a tab whose `window.db` is a Firestore instance on localcloud. */
  client(options?: { longPolling?: boolean }): Promise<Page>;
  close(): Promise<void>;
}

export async function startRig(options: LocalcloudOptions = {}): Promise<Rig> {
  const pages = await serveSdkPage();
  // Protocol tests run without the product's access rules; the SDK pages
  // come from their own server, so their origin is allowed explicitly.
  const cloud = await startLocalcloud({
    ...options,
    allowOrigins: [pages.server.url, ...(options.allowOrigins ?? [])],
    args: ['--open-access', ...(options.args ?? [])],
  });
  const browser = await launchBrowser();
  const assertions: string[] = [];
  let count = 0;
  return {
    cloud,
    browser,
    pages,
    assertions,
    async client(opts = {}) {
      const page = await pages.open(browser.context);
      page.on('console', (m) => {
        if (/INTERNAL ASSERTION FAILED/.test(m.text())) assertions.push(m.text());
      });
      await page.evaluate(
        ({ port, name, project, longPolling }) => {
          const w = window as any;
          const { app, firestore } = w.fb;
          const a = app.initializeApp({ projectId: project, apiKey: 'fake-api-key', appId: '1:123:web:abc' }, name);
          const db = longPolling
            ? firestore.initializeFirestore(a, { experimentalForceLongPolling: true })
            : firestore.getFirestore(a);
          firestore.connectFirestoreEmulator(db, '127.0.0.1', port);
          w.db = db;
          w.F = firestore;
        },
        { port: cloud.port, name: `c${count++}`, project: PROJECT, longPolling: !!opts.longPolling },
      );
      return page;
    },
    async close() {
      await browser.close();
      await pages.close();
      await cloud.stop();
    },
  };
}

/**
 * The usual rig of a test file: started before its tests with one tab open,
 * checked for SDK assertions and emptied after each test, closed at the end.
 * The fields are filled in once the file's tests start.
 */
export function useRig(options: LocalcloudOptions = { memory: true }): { rig: Rig; page: Page } {
  const used = {} as { rig: Rig; page: Page };
  beforeAll(async () => {
    used.rig = await startRig(options);
    used.page = await used.rig.client();
  });
  afterAll(async () => used.rig?.close());
  afterEach(async () => {
    expect(used.rig.assertions).toEqual([]);
    await clearData(used.rig.cloud);
  });
  return used;
}

/** Clears every document through the emulator control plane. */
export async function clearData(cloud: Localcloud): Promise<void> {
  const res = await fetch(`${cloud.url}/emulator/v1/projects/${PROJECT}/databases/(default)/documents`, {
    method: 'DELETE',
  });
  if (!res.ok) throw new Error(`clear failed: ${res.status} ${await res.text()}`);
}

export type { BrowserContext, Page };
