// What a challenge card shows, from the challenge, its board and the clock.
import { CHALLENGE_DAY_MS, type Challenge, type ChallengeProgress, type ChallengeType } from '../../cloud/challenges';
import { countText, durationText } from '../../base/time';
import { byValueDescending } from '../places';

export interface ChallengeKind {
  type: ChallengeType;
  icon: string;
  name: string;
  hint: string;
}

export const CHALLENGE_KINDS: Record<ChallengeType, ChallengeKind> = {
  goal: { type: 'goal', icon: '\u{1F3AF}', name: 'Time Goal', hint: 'Everyone aims for the same hours in a period.' },
  race: { type: 'race', icon: '\u{1F3C1}', name: 'Speed Race', hint: 'First to the goal wins.' },
  ranking: { type: 'ranking', icon: '\u{1F3C6}', name: 'Ranking Battle', hint: 'Most hours before the deadline.' },
  streak: { type: 'streak', icon: '\u{1F525}', name: 'Streak Challenge', hint: 'Study at least 10 min every day.' },
};

/** What a board ranks by: streak days on "streak" challenges, time on the others. */
export function boardMetric(type: ChallengeType, p: ChallengeProgress): number {
  return type === 'streak' ? p.streak : p.seconds;
}

/** The board, largest metric first; ties keep the delivered order. */
export function orderBoard(type: ChallengeType, board: readonly ChallengeProgress[]): ChallengeProgress[] {
  return byValueDescending(board, (p) => boardMetric(type, p));
}

/** The metric at which a bar is full: the goal, the length in days, or the leader's time (at least 1). */
export function barFull(challenge: Pick<Challenge, 'type' | 'goalSeconds' | 'days'>, ordered: readonly ChallengeProgress[]): number {
  switch (challenge.type) {
    case 'goal':
    case 'race':
      return challenge.goalSeconds;
    case 'streak':
      return challenge.days;
    case 'ranking':
      return Math.max(1, ordered[0]?.seconds ?? 0);
  }
}

/** How full a bar is, 0 to 100. */
export function barPercent(metric: number, full: number): number {
  if (!(full > 0)) return metric > 0 ? 100 : 0;
  return Math.min(100, (metric / full) * 100);
}

/** Whole days left, rounded up; 0 once the challenge has ended. */
export function daysLeft(endsAt: number, now: number): number {
  return Math.max(0, Math.ceil((endsAt - now) / CHALLENGE_DAY_MS));
}

/** The leader of a race once the leader has reached the goal, else null. */
export function raceWinner(
  challenge: Pick<Challenge, 'type' | 'goalSeconds'>,
  ordered: readonly ChallengeProgress[],
): ChallengeProgress | null {
  const leader = ordered[0];
  return challenge.type === 'race' && leader && leader.seconds >= challenge.goalSeconds ? leader : null;
}

/** The small line under a card's title. */
export function cardSubline(challenge: Pick<Challenge, 'type' | 'goalSeconds' | 'days'>, left: number): string {
  const parts = [CHALLENGE_KINDS[challenge.type].name];
  if (challenge.type === 'goal' || challenge.type === 'race') parts.push(durationText(challenge.goalSeconds));
  if (challenge.type === 'streak') parts.push(countText(challenge.days, 'day'));
  parts.push(left > 0 ? `${left}d left` : 'ended');
  return parts.join(' \u00b7 ');
}

/** A board row's value: streak days, or the time as duration text. */
export function boardValue(type: ChallengeType, p: ChallengeProgress): string {
  return type === 'streak' ? `\u{1F525} ${p.streak}d` : durationText(p.seconds);
}
