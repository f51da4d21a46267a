import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Plugin } from 'vite';
import { ROUTES } from '../shell/routes';

// Every route is a real page on disk (the host and static servers resolve
// "/rooms/" to "/rooms/index.html"), and "/404.html" answers unknown paths.
// All of them are the same document: the bundle's router picks the screen.
export function routePages(): Plugin {
  let outDir = 'dist';
  return {
    name: 'mossbright-route-pages',
    apply: 'build',
    configResolved(config) {
      outDir = config.build.outDir;
    },
    closeBundle() {
      const index = join(outDir, 'index.html');
      const targets = ROUTES.filter((r) => r !== '/').map((r) => join(outDir, r, 'index.html'));
      targets.push(join(outDir, '404.html'));
      for (const target of targets) {
        mkdirSync(dirname(target), { recursive: true });
        copyFileSync(index, target);
      }
    },
  };
}
