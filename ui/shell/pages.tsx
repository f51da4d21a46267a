import type { ComponentType } from 'react';
import { TimerPanel } from '../timer/TimerPanel';
import type { RoutePath } from './routes';
import { RoomsPage } from '../social/rooms/RoomsPage';
import { PlannerPage } from '../planning/planner/PlannerPage';
import { StatsPage } from '../planning/stats/StatsPage';

/**
 * The screen drawn inside the shell for each route. Each screen lives in its
 * own folder and is plugged in here with one line.
 */
export const PAGES: Partial<Record<RoutePath, ComponentType>> = {
  '/': TimerPanel,
  '/planner/': PlannerPage,
  '/stats/': StatsPage,
  '/rooms/': RoomsPage,
};
