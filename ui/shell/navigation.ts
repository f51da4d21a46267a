import type { RoutePath } from './routes';

export interface NavItem {
  label: string;
  route: RoutePath;
  icon: string;
}

export interface NavGroup {
  title: string;
  items: NavItem[];
}

/** The sidebar's groups and items, in order; icons are names of the pixel icon set. */
export const NAVIGATION: NavGroup[] = [
  {
    title: 'Study',
    items: [
      { label: 'Timer', route: '/', icon: 'timer' },
      { label: 'Study rooms', route: '/rooms/', icon: 'rooms' },
      { label: 'Challenges', route: '/challenges/', icon: 'trophy' },
    ],
  },
  {
    title: 'You',
    items: [
      { label: 'Friends', route: '/friends/', icon: 'friends' },
      { label: 'Planner', route: '/planner/', icon: 'planner' },
      { label: 'Stats', route: '/stats/', icon: 'stats' },
      { label: 'Scenes', route: '/scenes/', icon: 'image' },
    ],
  },
  { title: 'App', items: [{ label: 'Settings', route: '/settings/', icon: 'settings' }] },
];

/** How long a new screen may take to draw its heading before focus stays where it is. */
const HEADING_WAIT_MS = 3000;

/**
 * What moving to another screen does to the main area: the new screen opens
 * at its top, and focus moves to its heading (made focusable from script
 * only), as a screen reader user expects after following a link. A screen
 * that has put focus inside the main area itself keeps it. A heading drawn a
 * little later is waited for. Returns a function that stops waiting.
 */
export function arriveAtPage(main: HTMLElement, win: Window = window): () => void {
  main.scrollTop = 0;
  win.scrollTo?.(0, 0);
  const settle = (): boolean => {
    const heading = main.querySelector<HTMLElement>('h1');
    if (!heading) return false;
    const doc = main.ownerDocument;
    if (doc.activeElement && doc.activeElement !== doc.body && main.contains(doc.activeElement)) return true;
    if (!heading.hasAttribute('tabindex')) heading.tabIndex = -1;
    heading.focus({ preventScroll: true });
    return true;
  };
  if (settle()) return () => undefined;
  const observer = new MutationObserver(() => {
    if (settle()) stop();
  });
  const timer = win.setTimeout(() => stop(), HEADING_WAIT_MS);
  function stop() {
    observer.disconnect();
    win.clearTimeout(timer);
  }
  observer.observe(main, { childList: true, subtree: true });
  return stop;
}
