import { memo } from 'react';
import type { UserProfile } from '../../cloud/types';
import { PixelAvatar } from '../../pixel/avatar';
import { currentStreak, durationText, levelInfo } from '../../base/time';
import { dailyGoalSeconds, levelLine, percentOf, todayStudySeconds } from './homeModel';
import { useTimerSlice } from '../useTimerSlice';
import { Panel } from '../../pixel/kit';

/** Level, daily goal and the Today / Streak / Total widgets. */
export const TodayPanel = memo(function TodayPanel({ profile }: { profile: UserProfile }) {
  const info = levelInfo(profile.totalSeconds);
  const levelPct = Math.round(100 * info.pct);
  return (
    <Panel id="mb-today-h" title="Today">
      <div className="mb-home-level">
        <PixelAvatar seed={profile.uid} level={info.level} size={72} />
        <div className="mb-home-level-text">
          <b>Level {info.level}</b>
          <Bar className="mb-bar big gold" pct={levelPct} label="Progress to the next level" />
          <p className="velmo-small velmo-muted">{levelLine(info)}</p>
        </div>
      </div>
      <DailyGoal profile={profile} />
      <div className="mb-widgets">
        <div className="velmo-glass-widget">
          <small>Today</small>
          <strong>
            <TodayTime profile={profile} />
          </strong>
        </div>
        <div className="velmo-glass-widget" style={{ ['--velmo-accent' as string]: '#ff9f43' }}>
          <small>Streak</small>
          <strong>{`🔥 ${currentStreak(profile)}`}</strong>
        </div>
        <div className="velmo-glass-widget" style={{ ['--velmo-accent' as string]: '#6cc6ff' }}>
          <small>Total</small>
          <strong>{durationText(profile.totalSeconds)}</strong>
        </div>
      </div>
    </Panel>
  );
});

function Bar({ className, pct, label }: { className: string; pct: number; label: string }) {
  return (
    <div className={className} role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct}>
      <div style={{ width: `${pct}%` }} />
    </div>
  );
}

/**
 * Today's study time as shown: the stored total plus the focus phase under
 * way. The text changes once a minute, so the panel redraws once a minute too,
 * not with every second of the clock.
 */
function useTodayShown(profile: UserProfile, goal: number): { text: string; pct: number } {
  return useTimerSlice((s) => {
    const today = todayStudySeconds(profile, s.phase, s.elapsed);
    return { text: durationText(today), pct: percentOf(today, goal) };
  });
}

function TodayTime({ profile }: { profile: UserProfile }) {
  return <>{useTodayShown(profile, 0).text}</>;
}

function DailyGoal({ profile }: { profile: UserProfile }) {
  const goal = dailyGoalSeconds(useTimerSlice((s) => s.cfg.dailyGoalMin));
  const today = useTodayShown(profile, goal);
  return (
    <div className="mb-home-goal">
      <div className="mb-set-row">
        <b>Daily goal</b>
        <span>{`${today.text} / ${durationText(goal)}`}</span>
      </div>
      <Bar className="mb-bar big" pct={today.pct} label="Daily goal" />
    </div>
  );
}
