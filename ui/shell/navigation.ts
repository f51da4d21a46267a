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
