// The friends leaderboard: the period values and the order of the rows.
import type { UserProfile } from '../../cloud/types';
import { dayKey, weekKey } from '../../base/time';
import { byValueDescending } from '../places';

export type Period = 'today' | 'week' | 'total';

export const PERIODS: readonly { period: Period; label: string }[] = [
  { period: 'today', label: 'Today' },
  { period: 'week', label: 'This week' },
  { period: 'total', label: 'All time' },
];

export const FIRST_PERIOD: Period = 'week';

type Counters = Pick<UserProfile, 'todayKey' | 'todaySeconds' | 'weekKey' | 'weekSeconds' | 'totalSeconds'>;

/** A profile's time in the period; day and week counters of an earlier day or week count as 0. */
export function periodValue(profile: Counters, period: Period, now: Date): number {
  switch (period) {
    case 'today':
      return profile.todayKey === dayKey(now) ? profile.todaySeconds : 0;
    case 'week':
      return profile.weekKey === weekKey(now) ? profile.weekSeconds : 0;
    case 'total':
      return profile.totalSeconds;
  }
}

export interface LeaderboardRow {
  profile: UserProfile;
  value: number;
  me: boolean;
}

/** The student followed by the friends, largest value first; the student comes first among equals. */
export function leaderboardRows(
  own: UserProfile,
  friends: readonly UserProfile[],
  period: Period,
  now: Date,
): LeaderboardRow[] {
  const rows = [own, ...friends.filter((f) => f.uid !== own.uid)].map((profile) => ({
    profile,
    value: periodValue(profile, period, now),
    me: profile.uid === own.uid,
  }));
  return byValueDescending(rows, (r) => r.value);
}
