import { defineConfig } from 'vite';
import { localCloudCsp } from './build/csp';
import { galleryPage } from './build/gallery';
import { hostSettings } from './build/hostSettings';
import { kit } from './build/kit';
import { routePages } from './build/pages';

export default defineConfig({
  root: '.',
  base: '/',
  publicDir: 'public',
  build: {
    // MB_UI_OUT lets parallel work trees of one checkout build side by side.
    outDir: process.env.MB_UI_OUT ?? 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    sourcemap: false,
  },
  // The gallery build is the test build: only there does the page hand its
  // stores to end-to-end tests (window.mbTest). Production output has none.
  define: { __MB_TEST_SEAMS__: JSON.stringify(process.env.MB_GALLERY === '1') },
  plugins: [routePages(), kit(), galleryPage(), hostSettings(), localCloudCsp()],
});
