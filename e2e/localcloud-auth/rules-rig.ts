// The rig the access-rules matrix runs on: three signed-in students on
// devices of their own and one visitor, the accounts and the starting
// documents made over HTTP while the cloud runs with the rules off, then the
// same data folder served with a rules file (`--rules FILE`).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { launchChromium, type Browser } from '../support/browser';
import { startLocalcloud, type Localcloud } from '../support/localcloud';
import { writeDocuments, type Plain } from '../support/firestore-rest';
import { firebaseUidFor, googleTokensFor } from '../support/oauth';
import { serveSdkPage, type SdkPages } from '../support/sdk-page';
import { connectApp, signIn } from './flow';
import { withUids, type Row, type State, type Who } from './rules-ops';
import { SEED } from './rules-table';

const here = dirname(fileURLToPath(import.meta.url));
/** The rules a real project deploys, and the file localcloud builds in. */
export const SHIPPED_RULES = resolve(here, '../../firebase/firestore.rules');

const STUDENTS = [
  { who: 'alice', key: 'A', name: 'Alice', email: 'alice@example.com' },
  { who: 'bob', key: 'B', name: 'Bob', email: 'bob@example.com' },
  { who: 'carol', key: 'C', name: 'Carol', email: 'carol@example.com' },
] as const;

export interface Rig {
  devices: Record<Who, Page>;
  uids: Record<'A' | 'B' | 'C', string>;
  /** What the cloud should hold: the start plus every write it accepted. */
  state: State;
  /** The same data folder with the rules off (checking) or on again. */
  startCloud(openAccess: boolean): Promise<Localcloud>;
  close(): Promise<void>;
}

export async function openRig(rulesFile: string): Promise<Rig> {
  const dataDir = mkdtempSync(join(tmpdir(), 'mb-rules-matrix-'));
  const pages: SdkPages = await serveSdkPage();
  const browser: Browser = await launchChromium();
  let cloud: Localcloud | undefined;
  const startCloud = async (openAccess: boolean) => {
    await cloud?.stop();
    cloud = await startLocalcloud({ dataDir, args: openAccess ? ['--open-access'] : ['--rules', rulesFile] });
    return cloud;
  };
  const devices = {} as Record<Who, Page>;
  const uids = { A: '', B: '', C: '' };
  const state: State = new Map();

  // Rules off: the accounts, and the documents every row starts from.
  const open = await startCloud(true);
  const subs: Record<string, string> = {};
  for (const s of STUDENTS) {
    const tokens = await googleTokensFor(open.url, { name: s.name, email: s.email });
    subs[s.who] = tokens.sub;
    uids[s.key] = await firebaseUidFor(open.url, tokens);
  }
  const seed = withUids(SEED, uids);
  await writeDocuments(open.url, seed as Record<string, Record<string, Plain>>);
  for (const [path, fields] of Object.entries(seed)) state.set(path, fields);

  // Rules on: each student on a device of her own, signed in through the SDK.
  const ruled = await startCloud(false);
  const device = async (name: string) => {
    const page = await pages.open(await browser.newContext());
    await connectApp(page, ruled.url, name);
    return page;
  };
  for (const s of STUDENTS) {
    devices[s.who] = await device(s.name);
    const uid = await signIn(devices[s.who], await googleTokensFor(ruled.url, { sub: subs[s.who]! }));
    expect(uid).toBe(uids[s.key]);
  }
  devices.visitor = await device('visitor');

  return {
    devices,
    uids,
    state,
    startCloud,
    async close() {
      await browser.close();
      await pages.close();
      await cloud?.stop();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

export const title = (r: Row) =>
  `${r.who} ${r.op}${r.via ? ` (${r.via})` : ''} ${r.path}: ${r.why} → ${r.expect === 'ok' ? 'allowed' : 'denied'}`;
