// The UI's architecture, held by the linter: Firebase only inside ui/cloud,
// stores free of React, and no layer importing one above it. Nothing else is
// checked here; style is left to the reviewers.
import tsParser from '@typescript-eslint/parser';
import importPlugin from 'eslint-plugin-import';

const root = import.meta.dirname;

/** Shell modules every layer may use: storage, the host bridge, routing, preferences, the mute hook. */
const SHELL_SERVICES = ['storage.ts', 'host/**', 'router.ts', 'Link.tsx', 'routes.ts', 'routeMatch.ts', 'navigation.ts', 'prefs.ts', 'mute.ts'];

/** Layers from the bottom up: look (pixel), cloud data, timer, the screens, and the shell frame on top. */
const LAYER_ZONES = [
  {
    target: ['ui/pixel/kit/**', 'ui/pixel/icons/**', 'ui/pixel/avatar/**', 'ui/pixel/scenes/**', 'ui/pixel/styles/**'],
    from: ['ui/cloud/**', 'ui/timer/**', 'ui/social/**', 'ui/planning/**', 'ui/shell/**'],
    message: 'The look layer (ui/pixel) does not import the cloud, the timer, screens or the shell.',
  },
  {
    target: 'ui/cloud/**',
    from: ['ui/social/**', 'ui/planning/**', 'ui/timer/home/**'],
    message: 'The cloud layer does not import screens.',
  },
  {
    target: ['ui/timer/*', 'ui/timer/!(home)/**'],
    from: ['ui/social/**', 'ui/planning/**'],
    message: 'The timer engine does not import the social or planning screens.',
  },
  {
    target: ['ui/cloud/**', 'ui/timer/**', 'ui/social/**', 'ui/planning/**', 'ui/pixel/**'],
    from: 'ui/shell/**',
    except: SHELL_SERVICES.map((p) => `**/ui/shell/${p}`),
    message: 'Only the shell draws the frame; other layers use its services (storage, host, router, Link, routes, prefs, mute) only.',
  },
];

/** Stores are plain TypeScript: no React component module behind them either. */
const STORE_ZONE = { target: 'ui/**', from: 'ui/**/*.tsx', message: 'Stores stay free of React: no .tsx module here.' };

const FIREBASE = {
  paths: [{ name: 'firebase', message: 'All cloud access goes through ui/cloud.' }],
  patterns: [{ group: ['firebase/*', '@firebase/*'], message: 'All cloud access goes through ui/cloud.' }],
};
const REACT = {
  paths: ['react', 'react-dom'].map((name) => ({ name, message: 'Stores stay free of React.' })),
  patterns: [{ group: ['react/*', 'react-dom/*'], message: 'Stores stay free of React.' }],
};

const restrictedPaths = (zones) => ['error', { basePath: root, zones }];
const restrictedImports = (...sets) => [
  'error',
  { paths: sets.flatMap((s) => s.paths), patterns: sets.flatMap((s) => s.patterns) },
];

// Store modules: every *Store.ts, and the non-component modules of the timer
// and the cloud. Hooks (use*.ts) and tests are React-side by nature.
const STORE_FILES = ['ui/**/*Store.ts', 'ui/timer/**/*.ts', 'ui/cloud/**/*.ts'];
const NOT_STORES = ['**/*.test.ts', '**/use*.ts', 'ui/base/testing/**'];

export default [
  { ignores: ['**/node_modules/**', '**/dist/**', '**/dist-*/**'] },
  {
    files: ['ui/**/*.{ts,tsx}'],
    languageOptions: { parser: tsParser, parserOptions: { ecmaFeatures: { jsx: true }, sourceType: 'module' } },
    plugins: { import: importPlugin },
    settings: { 'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js', '.mjs', '.d.ts'] } } },
    rules: {
      'no-restricted-imports': restrictedImports(FIREBASE),
      'import/no-restricted-paths': restrictedPaths(LAYER_ZONES),
    },
  },
  {
    // A screen that lives with the pixel art (the scenes screen and editor) is
    // a screen: it may use the timer and the cloud like any other.
    files: ['ui/pixel/**/*Screen.tsx', 'ui/pixel/**/*Page.tsx'],
    rules: { 'import/no-restricted-paths': restrictedPaths(LAYER_ZONES.slice(1)) },
  },
  {
    files: ['ui/cloud/**/*.{ts,tsx}'],
    rules: { 'no-restricted-imports': 'off' },
  },
  {
    files: STORE_FILES,
    ignores: [...NOT_STORES, 'ui/cloud/**'],
    rules: {
      'no-restricted-imports': restrictedImports(FIREBASE, REACT),
      'import/no-restricted-paths': restrictedPaths([...LAYER_ZONES, STORE_ZONE]),
    },
  },
  {
    files: ['ui/cloud/**/*.ts'],
    ignores: NOT_STORES,
    rules: {
      'no-restricted-imports': restrictedImports(REACT),
      'import/no-restricted-paths': restrictedPaths([...LAYER_ZONES, STORE_ZONE]),
    },
  },
];
