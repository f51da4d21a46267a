// Challenges between students. The crediting entry point is called by
// session recording after the profile counters are committed.
import type { UserProfile } from './types';

/**
 * Credits one saved session to every live challenge the student takes part in.
 * `todayTotal` is the student's `todaySeconds` including this session; `today`
 * is its day key.
 */
export async function creditChallenges(
  _profile: UserProfile,
  _seconds: number,
  _todayTotal: number,
  _today: string,
): Promise<void> {
  // Filled in with the challenges screen.
}
