import { defineConfig } from 'vitest/config';

// Unit tests of the UI and kit: pure logic in Node, DOM-bound code opts into
// jsdom per file with `// @vitest-environment jsdom`.
export default defineConfig({
  test: {
    include: ['ui/**/*.test.{ts,tsx}', 'kit/**/*.test.{ts,js,mjs}', 'scripts/**/*.test.mjs'],
    exclude: ['**/node_modules/**', '**/dist/**'],
    environment: 'node',
  },
});
