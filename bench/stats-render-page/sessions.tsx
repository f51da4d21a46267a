// A student's sessions spread over the last 90 days, and a profile to go with them.
import type { SessionRecord } from '../../ui/cloud/sessionRecord';
import type { UserProfile } from '../../ui/cloud/types';
import { addDays, dayKey } from '../../ui/base/time';

const SUBJECTS = ['Math', 'Physics', 'Latin', 'History', '', 'Biology', 'Art', 'Chemistry', 'Music'];

export function sessionsFor(count: number, now = new Date()): SessionRecord[] {
  return Array.from({ length: count }, (_, i) => {
    const date = addDays(now, -(i % 90));
    return {
      id: `s${i}`,
      seconds: 600 + ((i * 37) % 5400),
      mode: i % 3 === 0 ? 'pomodoro' : 'focus',
      subject: SUBJECTS[i % SUBJECTS.length] ?? '',
      day: dayKey(date),
      createdAt: date.getTime() - (i % 1000) * 1000,
    };
  });
}

export const profile: UserProfile = {
  uid: 'bench-student',
  username: 'bench',
  displayName: 'Bench',
  country: 'XX',
  totalSeconds: 900_000,
  todayKey: dayKey(),
  todaySeconds: 3600,
  weekKey: '',
  weekSeconds: 0,
  streak: 12,
  lastDay: dayKey(),
  longestSession: 7200,
};

