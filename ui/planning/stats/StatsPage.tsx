// The statistics screen: figures from the sessions of the last 90 days
// (read once per opening) and from the live profile.
import { useCallback, useMemo, useState } from 'react';
import { useProfile } from '../../cloud/ProfileContext';
import type { SessionRecord } from '../../cloud/sessionRecord';
import type { UserProfile } from '../../cloud/types';
import { isStoredDayKey } from '../../cloud/storedFields';
import { currentStreak, dayKey, levelInfo } from '../../base/time';
import { achievementStatus } from '../../timer/recording';
import { ExportPanel } from '../export/ExportPanel';
import { PageHead } from '../../pixel/kit';
import '../planning.css';
import { dayList, heatMap, largestSubjects, recentSessions, sessionTotals, weekBars, weekChange } from './figures';
import {
  AchievementsPanel,
  CharacterPanel,
  DayPanel,
  FigureCards,
  HeatMapPanel,
  PickDayPanel,
  RecentTable,
  SubjectsPanel,
  WeekBarsPanel,
} from './StatsPanels';
import { useRecentSessions } from './useRecentSessions';

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function StatsPage() {
  const { profile } = useProfile();
  const { sessions, loaded } = useRecentSessions(profile?.uid ?? null);
  if (!profile) return null;
  return <StatsView profile={profile} sessions={sessions} loaded={loaded} />;
}

export interface StatsViewProps {
  profile: UserProfile;
  sessions: SessionRecord[];
  loaded: boolean;
}

/** The screen for a profile and its loaded sessions; every figure is derived here. */
export function StatsView({ profile, sessions, loaded }: StatsViewProps) {
  const uid = profile.uid;
  const now = new Date();
  const today = dayKey(now);
  const [picked, setPicked] = useState(today);
  const onPick = useCallback((day: string) => {
    if (isStoredDayKey(day)) setPicked(day);
  }, []);

  // Figures of the loaded sessions change only with the list or the day;
  // achievements also with the day, as streaks lapse.
  const sums = useMemo(() => sessionTotals(sessions), [sessions]);
  const totals = sums.byDay;
  const dayFigures = useMemo(() => {
    const at = new Date();
    return { bars: weekBars(totals, at), change: weekChange(totals, at), heat: heatMap(totals, at) };
  }, [totals, today]);
  const subjects = useMemo(() => largestSubjects(sums.bySubject), [sums]);
  const recent = useMemo(() => recentSessions(sessions), [sessions]);
  const entries = useMemo(() => dayList(sessions, picked), [sessions, picked]);
  const achievements = useMemo(() => achievementStatus(profile), [profile, today]);

  const totalSeconds = count(profile.totalSeconds);
  const level = levelInfo(totalSeconds);
  return (
    <div className="mb-stats">
      <PageHead eyebrow="Progress" title="Stats" />
      <FigureCards
        streak={currentStreak(profile, now)}
        change={dayFigures.change}
        totalSeconds={totalSeconds}
        longestSession={count(profile.longestSession)}
      />
      <div className="mb-grid mb-stats-grid">
        <WeekBarsPanel bars={dayFigures.bars} week={dayFigures.change.week} />
        <CharacterPanel uid={uid} level={level.level} pct={level.pct} />
        <PickDayPanel picked={picked} today={today} onPick={onPick} />
        <DayPanel title={picked === today ? 'Today' : picked} entries={entries} loaded={loaded} />
        <HeatMapPanel cells={dayFigures.heat} />
        <SubjectsPanel subjects={subjects} loaded={loaded} />
      </div>
      <AchievementsPanel list={achievements} />
      <RecentTable rows={recent} loaded={loaded} />
      <ExportPanel uid={uid} />
    </div>
  );
}
