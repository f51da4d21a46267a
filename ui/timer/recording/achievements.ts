// The built-in achievements. They are never stored: each is computed from the
// profile whenever it is needed. Table order is the order of display and of
// announcement.
import { currentStreak, levelInfo } from '../../base/time';

export interface AchievementProfile {
  totalSeconds?: number;
  streak?: number;
  lastDay?: string;
  longestSession?: number;
}

type Measure = 'total' | 'streak' | 'longest' | 'level';

export interface Achievement {
  id: string;
  title: string;
  desc: string;
  /** A name of the pixel icon set. */
  icon: string;
  goal: number;
  measure: Measure;
}

export const ACHIEVEMENTS: readonly Achievement[] = Object.freeze([
  { id: 'first', title: 'First steps', desc: 'Study for 10 minutes in total', icon: 'star', goal: 600, measure: 'total' },
  { id: 'h10', title: 'Warming up', desc: 'Study for 10 hours in total', icon: 'coffee', goal: 36000, measure: 'total' },
  { id: 'h50', title: 'Dedicated', desc: 'Study for 50 hours in total', icon: 'target', goal: 180000, measure: 'total' },
  { id: 'h100', title: 'Century', desc: 'Study for 100 hours in total', icon: 'trophy', goal: 360000, measure: 'total' },
  { id: 'h500', title: 'Legend', desc: 'Study for 500 hours in total', icon: 'moon', goal: 1800000, measure: 'total' },
  { id: 's3', title: 'On a roll', desc: 'Reach a 3-day streak', icon: 'flame', goal: 3, measure: 'streak' },
  { id: 's7', title: 'One full week', desc: 'Reach a 7-day streak', icon: 'flame', goal: 7, measure: 'streak' },
  { id: 's30', title: 'Unstoppable', desc: 'Reach a 30-day streak', icon: 'flame', goal: 30, measure: 'streak' },
  { id: 'm1', title: 'Deep dive', desc: 'Finish a 1-hour session', icon: 'timer', goal: 3600, measure: 'longest' },
  { id: 'm3', title: 'Marathon', desc: 'Finish a 3-hour session', icon: 'timer', goal: 10800, measure: 'longest' },
  { id: 'l10', title: 'Level 10', desc: 'Reach level 10 (glasses)', icon: 'friends', goal: 10, measure: 'level' },
  { id: 'l50', title: 'Level 50', desc: 'Reach level 50 (cap)', icon: 'friends', goal: 50, measure: 'level' },
  { id: 'l100', title: 'Max level', desc: 'Reach level 100 (halo)', icon: 'trophy', goal: 100, measure: 'level' },
] as const);

export interface AchievementStatus {
  id: string;
  title: string;
  desc: string;
  icon: string;
  value: number;
  goal: number;
  done: boolean;
}

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

function measured(profile: AchievementProfile, measure: Measure, now: Date): number {
  switch (measure) {
    case 'total':
      return count(profile.totalSeconds);
    case 'streak':
      return currentStreak({ lastDay: profile.lastDay ?? '', streak: count(profile.streak) }, now);
    case 'longest':
      return count(profile.longestSession);
    case 'level':
      return levelInfo(count(profile.totalSeconds)).level;
  }
}

/** One entry per achievement, in table order; streaks and levels as of `now`. */
export function achievementStatus(profile: AchievementProfile, now: Date = new Date()): AchievementStatus[] {
  return ACHIEVEMENTS.map(({ measure, ...a }) => {
    const value = measured(profile, measure, now);
    return { ...a, value: Math.min(value, a.goal), done: value >= a.goal };
  });
}

/** Titles done for `after` and not for `before`, in table order. */
export function newAchievementTitles(
  before: AchievementProfile,
  after: AchievementProfile,
  now: Date = new Date(),
): string[] {
  const was = achievementStatus(before, now);
  return achievementStatus(after, now)
    .filter((a, i) => a.done && !was[i]?.done)
    .map((a) => a.title);
}
