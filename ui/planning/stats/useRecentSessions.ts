import { useEffect, useState } from 'react';
import { readSessionsSince, type SessionRecord } from '../../cloud/sessionReads';
import { windowStartDay } from './figures';

export interface RecentSessions {
  sessions: SessionRecord[];
  /** The read has finished, whether it succeeded or failed. */
  loaded: boolean;
}

const EMPTY: RecentSessions = { sessions: [], loaded: false };

/** The sessions of the last 90 days, read once per opening and per student. */
export function useRecentSessions(uid: string | null): RecentSessions {
  const [state, setState] = useState<RecentSessions>(EMPTY);
  useEffect(() => {
    setState(EMPTY);
    if (!uid) return undefined;
    let live = true;
    readSessionsSince(uid, windowStartDay(new Date())).then(
      (sessions) => live && setState({ sessions, loaded: true }),
      // A failed read shows the panels of a finished read, empty.
      () => live && setState({ sessions: [], loaded: true }),
    );
    return () => {
      live = false;
    };
  }, [uid]);
  return state;
}
