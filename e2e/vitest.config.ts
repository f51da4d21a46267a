import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// End-to-end tests drive real Chromium and real servers; they run one file at
// a time so the two cores of a CI machine are not oversubscribed.
export default defineConfig({
  test: {
    // Only this folder: a Wine prefix under build/ links the whole file system in.
    dir: fileURLToPath(new URL('.', import.meta.url)),
    include: ['**/*.e2e.ts'],
    exclude: ['**/node_modules/**'],
    fileParallelism: false,
    testTimeout: 90_000,
    hookTimeout: 120_000,
    // Live updates cross two pages and a server; a loaded CI machine can take
    // well over the default second to show them.
    expect: { poll: { timeout: 10_000 } },
  },
});
