// What a page says went wrong: uncaught errors, and console errors and
// warnings, except the cloud library's expected report of a stream that a
// reload or navigation cut short.
import type { Page } from 'playwright-core';

/** The Firestore client's warning for a Listen or Write stream ended under it (a reload aborts its request). */
const STREAM_CUT_SHORT = /@firebase\/firestore: .*WebChannelConnection RPC '(Listen|Write)' stream \S+ transport errored/;

/** Records the page's problems into `into` from now on; `levels` says which console levels count. */
export function recordProblems(page: Page, into: string[], levels: readonly string[] = ['error', 'warning']): void {
  page.on('pageerror', (e) => into.push(`pageerror: ${e.message}`));
  page.on('console', (m) => {
    if (!levels.includes(m.type()) || STREAM_CUT_SHORT.test(m.text())) return;
    into.push(`${m.type()}: ${m.text()}`);
  });
}
