import { ROUTES, type RoutePath } from './routes';

/**
 * The route a path belongs to: "/" only for exactly "/", any other route for
 * its own path with or without the trailing slash and for every path below it.
 */
export function matchRoute(path: string): RoutePath | null {
  if (path === '/' || path === '' || path === '/index.html') return '/';
  for (const route of ROUTES) {
    if (route === '/') continue;
    const bare = route.slice(0, -1);
    if (path === bare || path.startsWith(route)) return route;
  }
  return null;
}
