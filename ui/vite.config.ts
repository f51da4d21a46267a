import { defineConfig } from 'vite';
import { routePages } from './build/pages';

export default defineConfig({
  root: '.',
  base: '/',
  publicDir: 'public',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    sourcemap: false,
  },
  plugins: [routePages()],
});
