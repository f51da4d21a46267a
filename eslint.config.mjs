// The UI's architecture, held by the linter: Firebase only inside ui/cloud,
// stores free of React, and no layer importing one above it. Nothing else is
// checked here; style is left to the reviewers.
//
// Layers, lowest first; each imports only layers below it:
//   base     ui/base: clock, time, storage, router, Link, the plain study shapes; imports nothing of the product
//   look     ui/pixel (kit helpers, icons, avatar, scene art, styles): imports base only
//   cloud    ui/cloud: imports base only
//   timer    the timer engine (ui/timer, not home/): imports base and the look; never the cloud,
//            which it hands plain data (ui/base/study.ts); the screens and the shell join the two
//   screens  ui/timer/home, ui/social, ui/planning, ui/scenes, the galleries
//   shell    ui/shell: the frame, routes and start-up; its services (the host bridge, routes,
//            preferences, the mute hook) are open to the timer and the screens
import tsParser from '@typescript-eslint/parser';
import importPlugin from 'eslint-plugin-import';

const root = import.meta.dirname;

const BASE = ['ui/base/**'];
const LOOK = ['ui/pixel/kit/**', 'ui/pixel/icons/**', 'ui/pixel/avatar/**', 'ui/pixel/scenes/**', 'ui/pixel/styles/**'];
const CLOUD = ['ui/cloud/**'];
const TIMER = ['ui/timer/*', 'ui/timer/!(home)/**'];
const SCREENS = ['ui/timer/home/**', 'ui/social/**', 'ui/planning/**', 'ui/scenes/**', 'ui/pixel/gallery/**', 'ui/gallery/**'];
const SHELL = ['ui/shell/**'];

/** Shell modules the timer and the screens may use: the host bridge, routes, navigation, preferences, the mute hook. */
const SHELL_SERVICES = ['host/**', 'routes.ts', 'navigation.ts', 'prefs.ts', 'mute.ts'];

const forbid = (target, from, message) => ({ target, from, message });

/** Every import from a layer above (and between the cloud and the timer) is refused. */
const LAYER_ZONES = [
  forbid(BASE, [...LOOK, ...CLOUD, 'ui/timer/**', ...SCREENS, ...SHELL], 'The base layer (ui/base) imports nothing of the product.'),
  forbid(LOOK, [...CLOUD, 'ui/timer/**', ...SCREENS, ...SHELL], 'The look layer (ui/pixel) does not import the cloud, the timer, screens or the shell.'),
  forbid(CLOUD, TIMER, 'The cloud layer does not import the timer: the timer hands it plain data (ui/base/study.ts).'),
  forbid(CLOUD, SCREENS, 'The cloud layer does not import screens.'),
  forbid(TIMER, CLOUD, 'The timer engine does not import the cloud: it takes plain data (ui/base/study.ts); the screens and the shell join the two.'),
  forbid(TIMER, SCREENS, 'The timer engine does not import screens.'),
  {
    ...forbid([...CLOUD, 'ui/timer/**', ...SCREENS], SHELL, 'Only the shell draws the frame; other layers use its services (host bridge, routes, navigation, prefs, mute) only.'),
    except: SHELL_SERVICES.map((p) => `**/ui/shell/${p}`),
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
