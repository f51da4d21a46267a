import { expect, it } from 'vitest';
import { matchRoute } from './routeMatch';

it.each([
  ['/', '/'],
  ['/rooms', '/rooms/'],
  ['/rooms/', '/rooms/'],
  ['/rooms/abc/def', '/rooms/'],
  ['/roomsx', null],
  ['/stats/', '/stats/'],
  ['/auth-bridge/', '/auth-bridge/'],
  ['/nowhere', null],
])('%s belongs to %s', (path, route) => expect(matchRoute(path)).toBe(route));
