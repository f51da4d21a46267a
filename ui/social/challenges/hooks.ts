// Live data of the challenges screen, each hook re-rendering only its caller.
import { useEffect, useState } from 'react';
import { watchChallengeBoard, watchMyChallenges, type Challenge, type ChallengeProgress } from '../../cloud/challenges';

/** The student's challenges, newest first; the last list stays when the listener fails. */
export function useMyChallenges(uid: string | null): Challenge[] {
  const [list, setList] = useState<Challenge[]>([]);
  useEffect(() => {
    setList([]);
    return uid ? watchMyChallenges(uid, setList) : undefined;
  }, [uid]);
  return list;
}

/** A challenge's progress documents in document-id order, live. */
export function useChallengeBoard(id: string): ChallengeProgress[] {
  const [board, setBoard] = useState<ChallengeProgress[]>([]);
  useEffect(() => watchChallengeBoard(id, setBoard), [id]);
  return board;
}
