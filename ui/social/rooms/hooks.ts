// Small live views for the rooms screen, each re-rendering only its own user.
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { nowTicker, type NowTicker, type RoomMember } from '../../cloud/roomPresence';
import { deskStatus, type DeskProblem } from '../../cloud/deskStatus';
import { watchRoomCode, watchRoomMembers } from '../../cloud/rooms';

/** The present members of a room, live. */
export function useRoomMembers(roomId: string | null): RoomMember[] {
  const [members, setMembers] = useState<RoomMember[]>([]);
  useEffect(() => watchRoomMembers(roomId, setMembers), [roomId]);
  return members;
}

/** The join code of a room, live; null for the built-in rooms. */
export function useRoomCode(roomId: string): string | null {
  const [code, setCode] = useState<string | null>(null);
  useEffect(() => {
    setCode(null);
    return watchRoomCode(roomId, setCode);
  }, [roomId]);
  return code;
}

/** What keeps the others from seeing the student's desk in this room, if anything. */
export function useDeskProblem(roomId: string): DeskProblem | null {
  const problem = useSyncExternalStore(deskStatus.subscribe, deskStatus.getSnapshot, deskStatus.getSnapshot);
  return problem && problem.roomId === roomId ? problem : null;
}

/** A ticker of the current time owned by one screen; stops when no one reads it. */
export function useNowTicker(interval: number): NowTicker {
  return useMemo(() => nowTicker(interval), [interval]);
}

/** The ticker's current time; re-renders the caller at each refresh. */
export function useNow(ticker: NowTicker): number {
  return useSyncExternalStore(ticker.subscribe, ticker.getSnapshot, ticker.getSnapshot);
}
