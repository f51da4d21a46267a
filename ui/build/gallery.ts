import { resolve } from 'node:path';
import type { Plugin } from 'vite';

// The gallery page (every kit class, widget and mb- component on one page) is
// a development tool: it is only built when MB_GALLERY=1, so production
// output never contains it.
export function galleryPage(): Plugin {
  const on = process.env.MB_GALLERY === '1';
  return {
    name: 'mossbright-gallery',
    config(config) {
      if (!on) return undefined;
      const root = resolve(config.root ?? process.cwd());
      return {
        build: {
          rollupOptions: {
            input: { main: resolve(root, 'index.html'), gallery: resolve(root, 'gallery.html') },
          },
        },
      };
    },
  };
}
