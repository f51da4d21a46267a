import { defineConfig } from 'vite';
import { galleryPage } from './build/gallery';
import { kit } from './build/kit';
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
  plugins: [routePages(), kit(), galleryPage()],
});
