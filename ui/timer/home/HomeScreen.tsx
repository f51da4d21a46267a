// The "/" screen: where a student runs the timer. It keeps almost no state of
// its own (only today's quote); everything else lives in the long-lived stores.
import { useState } from 'react';
import { useProfile } from '../../cloud/ProfileContext';
import { AmbientPanel } from './AmbientPanel';
import { quoteOfTheDay } from './homeModel';
import { PageHead } from './PageHead';
import { RecentActivity } from './RecentActivity';
import { ScenePanel } from './ScenePanel';
import { StudyingPanel } from './StudyingPanel';
import { TimerCard } from './TimerCard';
import { TodayPanel } from './TodayPanel';
import './home.css';

export function HomeScreen() {
  const { profile } = useProfile();
  const [quote] = useState(() => quoteOfTheDay());
  if (!profile) return null;
  return (
    <div className="mb-home">
      <PageHead />
      <div className="mb-timer-grid">
        <TimerCard quote={quote} />
        <div>
          <StudyingPanel uid={profile.uid} />
          <AmbientPanel />
          <TodayPanel profile={profile} />
          <ScenePanel />
          <RecentActivity />
        </div>
      </div>
    </div>
  );
}
