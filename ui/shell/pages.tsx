import type { ComponentType } from 'react';
import { HomeScreen } from '../timer/home/HomeScreen';
import type { RoutePath } from './routes';
import { PlannerPage } from '../planning/planner/PlannerPage';
import { StatsPage } from '../planning/stats/StatsPage';
import { RoomsPage } from '../social/rooms/RoomsPage';
import { ChallengesPage } from '../social/challenges/ChallengesPage';
import { FriendsPage } from '../social/friends/FriendsPage';
import { SettingsPage } from './settings/SettingsPage';
import { ScenesScreen } from '../scenes/ScenesScreen';

/**
 * The screen drawn inside the shell for each route. Each screen lives in its
 * own folder and is plugged in here with one line.
 */
export const PAGES: Partial<Record<RoutePath, ComponentType>> = {
  '/': HomeScreen,
  '/planner/': PlannerPage,
  '/stats/': StatsPage,
  '/rooms/': RoomsPage,
  '/challenges/': ChallengesPage,
  '/friends/': FriendsPage,
  '/settings/': SettingsPage,
  '/scenes/': ScenesScreen,
};
