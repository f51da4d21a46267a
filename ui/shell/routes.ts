// The app's routes: one static page each, all loading the same bundle.
// The build writes an index.html for every path here (see build/pages.ts).
export const ROUTES = [
  '/',
  '/rooms/',
  '/challenges/',
  '/friends/',
  '/planner/',
  '/stats/',
  '/scenes/',
  '/settings/',
  '/auth-bridge/',
] as const;

export type RoutePath = (typeof ROUTES)[number];

export const APP_TITLE = 'Mossbright';
export const NOT_FOUND_TITLE = '404: This page could not be found.';
export const NOT_FOUND_TEXT = 'This page could not be found.';
