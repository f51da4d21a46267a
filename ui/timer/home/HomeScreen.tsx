// The "/" screen: where a student runs the timer. It keeps almost no state of
// its own (only today's quote); everything else lives in the long-lived stores
// and the live task list.
import { useState } from 'react';
import { useProfile } from '../../cloud/ProfileContext';
import type { PlannerTask } from '../../cloud/tasks';
import type { UserProfile } from '../../cloud/types';
import { useTasks } from '../../planning/planner/useTasks';
import { AmbientPanel } from './AmbientPanel';
import { HomeHead } from './HomeHead';
import { quoteOfTheDay } from './homeModel';
import { RecentActivity } from './RecentActivity';
import { ScenePanel } from './ScenePanel';
import { StudyingPanel } from './StudyingPanel';
import { TimerCard } from './TimerCard';
import { TodayPanel } from './TodayPanel';
import './home.css';

export function HomeScreen() {
  const { profile } = useProfile();
  const tasks = useTasks(profile?.uid ?? null);
  const [quote] = useState(() => quoteOfTheDay());
  if (!profile) return null;
  return <HomeView profile={profile} tasks={tasks} quote={quote} />;
}

export interface HomeViewProps {
  profile: UserProfile;
  /** The student's planner tasks, offered for linking. */
  tasks: PlannerTask[];
  quote: string;
}

/** The screen for a profile and a task list, with the timer of the TimerProvider above it. */
export function HomeView({ profile, tasks, quote }: HomeViewProps) {
  return (
    <div className="mb-home">
      <HomeHead />
      <div className="mb-timer-grid">
        <TimerCard quote={quote} />
        <div>
          <StudyingPanel tasks={tasks} />
          <AmbientPanel />
          <TodayPanel profile={profile} />
          <ScenePanel />
          <RecentActivity />
        </div>
      </div>
    </div>
  );
}
